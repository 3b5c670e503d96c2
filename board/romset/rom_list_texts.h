#pragma once
// The compiled-in ROM list: the texts that ParseRomList turns into the set's
// description. The build makes them from a ROM list file (see the README):
// by default the list of the test set it builds, or the file named by the
// CMake option BRMARK_ROM_LIST. They live in the library romlist.

namespace arcrun {

extern const char kRomListProgram[];   // 68000 program files
extern const char kRomListGraphics[];  // graphics files, in groups of four
extern const char kRomListAudio[];     // Z80 program files
extern const char kRomListSamples[];   // QSound sample files
extern const char kRomSetName[];       // "brmark": the set's zip is brmark.zip
extern const char kRomParentName[];    // "brmkp", or empty: no parent set

}  // namespace arcrun
