// The translated Z80 code's descriptor. No routines are compiled in: the
// sound program is interpreted.
#include "runtime/recomp_z80.h"

namespace arcrun {

const Z80Code kZ80Code = {nullptr, 0, nullptr, 0};

}  // namespace arcrun
