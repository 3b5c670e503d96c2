#pragma once
// A ROM list from texts a test knows to be well formed: a refusal fails the
// test with the parser's message.
#include <gtest/gtest.h>

#include <string>

#include "board/romset/romset.h"

namespace arcrun {

inline RomList ParsedList(const char* program, const char* graphics, const char* audio, const char* samples,
                          const char* name, const char* parent) {
    RomList list;
    std::string error;
    if (!ParseRomList(program, graphics, audio, samples, name, parent, list, error)) ADD_FAILURE() << error;
    return list;
}

}  // namespace arcrun
