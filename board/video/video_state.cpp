#include "board/video/video.h"

namespace arcrun {

// lastObject is taken as stored; the object drawing bounds it.
void Video::Serialize(Archive& ar) {
    ar.Tag(kTagVideo);
    ar.Bytes(palette, sizeof(palette));
    ar.Bytes(objects, sizeof(objects));
    ar.Bytes(&latchedPriority, sizeof(latchedPriority));
    ar.Bytes(&lastObject, sizeof(lastObject));
}

}  // namespace arcrun
