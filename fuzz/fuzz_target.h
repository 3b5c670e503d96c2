#pragma once
// What every fuzz target shares, included once by its one source file:
// Check, the process's scratch folder, and LLVMFuzzerInitialize, which makes
// the folder and then runs the target's own SetUp before the first input.
#include "fuzz/temp_folder.h"

namespace fuzz {

// A promise of the code under test that the input broke: libFuzzer
// reports the trap with the input that made it.
inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The process's scratch folder (temp_folder.h), kept to the end: whatever
// an input is, what the code under test writes goes here.
inline const TempFolder& Folder() {
    static const TempFolder folder;
    return folder;
}

// What the target makes before its first input, beyond the folder; every
// target defines it, empty when there is nothing more.
void SetUp();

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Folder();
    fuzz::SetUp();
    return 0;
}
