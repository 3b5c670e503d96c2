#pragma once
// List texts the build makes from tests/board/romset/data/fixture.romlist.

namespace arcrun::fixture {

extern const char kRomListProgram[];
extern const char kRomListGraphics[];
extern const char kRomListAudio[];
extern const char kRomListSamples[];
extern const char kRomSetName[];
extern const char kRomParentName[];

}  // namespace arcrun::fixture
