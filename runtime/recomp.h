#pragma once
// The translated 68000 code as the run loop sees it: the descriptor the
// translator generates, and the address-indexed lookups built from it.
#include <cstdint>
#include <vector>

#include "board/m68k/m68k.h"

namespace arcrun {

using NativeRoutine = void (*)(M68K&);

struct NativeEntry {
    uint32_t address;
    NativeRoutine routine;
};

// One block's guest addresses, end exclusive.
struct NativeRange {
    uint32_t start;
    uint32_t end;
};

struct NativeCode {
    const NativeEntry* entries;
    uint64_t entryCount;
    const NativeRange* ranges;
    uint64_t rangeCount;
    const uint32_t* hooks;
    uint64_t hookCount;
};

// Generated with the routines.
extern const NativeCode kNativeCode;

struct NativeTables {
    std::vector<NativeRoutine> routines;  // by address / 2: the block starting there
    std::vector<uint8_t> inside;          // by address / 2: inside some block
    uint32_t limit = 0;                   // one past the highest address covered

    NativeRoutine Routine(uint32_t address) const {
        return address < limit && !(address & 1) ? routines[address / 2] : nullptr;
    }
    bool InsideWithoutEntry(uint32_t address) const {
        return address < limit && !(address & 1) && inside[address / 2] && !routines[address / 2];
    }
};

// Builds the lookups from a descriptor.
NativeTables BuildTables(const NativeCode& code);

// The lookups of kNativeCode, built on first use and kept until exit.
const NativeTables& GetTables();

// True when translated code is compiled in.
bool HasNativeCode();

namespace native {
// A translated routine was entered where it has no block: reports and aborts.
[[noreturn]] void NotHere(M68K& m68k, uint32_t routineAddress);
}  // namespace native

}  // namespace arcrun
