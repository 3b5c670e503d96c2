#include "board/archive.h"
#include "board/qsound/qsound.h"

namespace arcrun {

void QSound::Serialize(Archive& ar) {
    ar.Tag(kTagQSound);
    for (Voice& v : voices) {
        ar.Value(v.bank);
        ar.Value(v.address);
        ar.Value(v.phase);
        ar.Value(v.pitch);
        ar.Value(v.loop);
        ar.Value(v.end);
        ar.Value(v.volume);
        ar.Value(v.echo);
    }
    for (uint16_t& p : pans) ar.Value(p);
    ar.Value(echoDelay);
    ar.Value(echoFeedback);
    ar.Value(echoLength);
    ar.Value(echoLast);
    for (int16_t& e : echoLine) ar.Value(e);
    ar.Value(echoPosition);
    ar.Value(data);
    ar.Value(state);
    ar.Value(status);
    ar.Value(startDelay);
    ar.Value(stepCount);
    uint8_t alt = altEchoBase ? 1 : 0;
    ar.Value(alt);
    if (ar.saving) return;
    altEchoBase = alt != 0;
    // The chip never stores these out of range; a body that does is refused
    // and the index is pulled back so the echo line is never overrun.
    if (echoPosition < 0 || echoPosition >= kEchoSize) {
        echoPosition = 0;
        ar.ok = false;
    }
    if (echoLength < 0 || echoLength > kEchoSize) {
        echoLength = 0;
        ar.ok = false;
    }
}

}  // namespace arcrun
