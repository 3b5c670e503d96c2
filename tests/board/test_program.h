#pragma once
// The test ROM set, loaded once per test program, and the addresses of its
// 68000 program's variables, read from the symbol list the build writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "tests/board/parsed_list.h"
#include "tests/board/program_symbols.h"
#include "tests/romset/romset_list.h"

namespace arcrun::testing {

inline const RomSet& TestSet() {
    static const RomSet set = [] {
        RomSet s;
        const RomList list =
            ParsedList(testset::kRomListProgram, testset::kRomListGraphics, testset::kRomListAudio,
                         testset::kRomListSamples, testset::kRomSetName, testset::kRomParentName);
        std::string error;
        if (!LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark.zip", list, s, error))
            ADD_FAILURE() << error;
        return s;
    }();
    return set;
}

// Address of a symbol of the test set's 68000 program; 0 when unknown.
inline uint32_t Symbol(const std::string& name) {
    bool known = false;
    const uint32_t address = ProgramSymbolAddress(name, &known);
    EXPECT_TRUE(known) << "no symbol " << name;
    return address;
}

// A big-endian word of the program's work RAM, by symbol and word index.
inline uint16_t RamWord(Machine& m, const std::string& name, uint32_t index = 0) {
    const uint32_t address = Symbol(name) + 2 * index;
    return m.Read16(address);
}

}  // namespace arcrun::testing
