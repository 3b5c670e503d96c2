// The 68000 instruction interpreter.
#include "board/m68k.h"

namespace arcrun {

uint8_t M68K::SubtractBcd(uint32_t source, uint32_t destination) {
    const int32_t s = int32_t(source & 0xFF), d = int32_t(destination & 0xFF);
    int32_t r = d - s - X;
    // A low-digit borrow skips the six unused codes: 0x10 - 0x01 gives 0x0F, then 0x09.
    if ((d & 0xF) - (s & 0xF) < int32_t(X)) r -= 6;
    if (r < 0) {
        X = C = 1;
        r -= 0x60;
    } else {
        X = C = 0;
    }
    // Z is only ever cleared, so it can cover several bytes.
    Z = Z && (r & 0xFF) == 0;
    N = (r >> 7) & 1;
    return uint8_t(r);
}

}  // namespace arcrun
