#pragma once
// The translated Z80 code as the sound side's run loop sees it: the
// descriptor the translator generates and the address-indexed lookups built
// from it.
#include <cstdint>
#include <memory>

#include "board/z80/z80.h"

namespace arcrun {

using Z80Routine = void (*)(Z80&);

struct Z80Entry {
    uint16_t address;
    Z80Routine routine;
};

// The Z80 addresses of one block, end exclusive.
struct Z80Range {
    uint16_t start;
    uint16_t end;
};

struct Z80Code {
    const Z80Entry* entries;
    uint64_t entryCount;
    const Z80Range* ranges;
    uint64_t rangeCount;
};

// Generated with the routines.
extern const Z80Code kZ80Code;

// Lookups by Z80 address, in one allocation.
struct Z80Tables {
    Z80Routine routines[65536];  // the block starting there, or null
    uint8_t inside[65536];       // 1 inside some block
};

// Builds the lookups of a descriptor (the run loop keeps those of kZ80Code).
std::unique_ptr<Z80Tables> BuildZ80Tables(const Z80Code& code);

// The run loop and the recording of computed-jump targets over given
// lookups; Z80::Run and Z80::Record use those of kZ80Code.
void RunZ80(Z80& z80, uint64_t target, Z80::Mode mode, const Z80Tables& tables);
void RecordZ80(Z80& z80, uint16_t address, const Z80Tables& tables);

// True when translated Z80 code is compiled in.
bool HasZ80Code();

namespace z80native {
// A translated routine was entered where it has no block: reports and aborts.
[[noreturn]] void NotHere(Z80& z80, uint16_t routine);
}  // namespace z80native

}  // namespace arcrun
