#include "board/z80/z80.h"

namespace arcrun {

// The defaults note that they ran, so the processor can skip them from then
// on without changing any result.
uint8_t Z80Bus::In(uint16_t) {
    defaultIn = 1;
    return 0xFF;
}

void Z80Bus::Out(uint16_t, uint8_t) { defaultOut = 1; }

}  // namespace arcrun
