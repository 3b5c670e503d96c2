#pragma once
// A ROM set whose 68000 only spins, so that tests of the sound side see the
// Z80 program (or the driver) alone.
#include <utility>
#include <vector>

#include "board/romset/romset.h"

namespace arcrun::testing {

inline RomSet SpinningSet(std::vector<uint8_t> audio) {
    RomSet set;
    set.program.assign(0x1000, 0);
    set.program[0] = 0x01;  // stack 0x01000000, PC 0x000100: BRA.S to itself
    set.program[6] = 0x01;
    set.program[0x100] = 0x60;
    set.program[0x101] = 0xFE;
    set.programFetch = set.program;
    set.audio = std::move(audio);
    return set;
}

}  // namespace arcrun::testing
