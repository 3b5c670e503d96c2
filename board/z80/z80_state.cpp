// The Z80's section of the saved state.
#include "board/archive.h"
#include "board/z80/z80.h"

namespace arcrun {

// Passes registers, interrupt state and the cycle count through the archive after a tag; loading
// and saving share this routine, so its order is the stored layout.
void Z80::Serialize(Archive& a) {
    a.Tag(kTagZ80);
    a.Bytes(regs, sizeof regs);
    a.Value(F);
    a.Bytes(alternate, sizeof alternate);
    a.Value(altF);
    a.Value(IX);
    a.Value(IY);
    a.Value(SP);
    a.Value(PC);
    a.Value(I);
    a.Value(R);
    a.Value(IFF1);
    a.Value(IFF2);
    a.Value(halted);
    a.Value(IM);
    a.Value(irq);
    a.Value(eiDelay);
    a.Value(cycles);
}

}  // namespace arcrun
