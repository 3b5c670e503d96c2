#pragma once
// The list texts of the test set the build makes (library romset_list), the
// same names as board/romset/rom_list_texts.h. Tests use these rather than the
// compiled-in list, which a build with a player's list file replaces.

namespace arcrun::testset {

extern const char kRomListProgram[];
extern const char kRomListGraphics[];
extern const char kRomListAudio[];
extern const char kRomListSamples[];
extern const char kRomSetName[];
extern const char kRomParentName[];

}  // namespace arcrun::testset
