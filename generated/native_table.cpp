// The translated 68000 code's descriptor. No routines are compiled in: the
// run loop interprets everything.
#include "runtime/recomp.h"

namespace arcrun {

const NativeCode kNativeCode = {nullptr, 0, nullptr, 0, nullptr, 0};

}  // namespace arcrun
