#pragma once
// A game registration with colours, for in-process tests: this program's
// game rows and the test set's characters (colours_test_game.h); the hook
// runs the colours module before each frame as a game would; a reset ends
// the editor.
#include "tests/game/colours_test_game.h"
#include "tests/game/registry_fixture.h"

namespace arcrun::colours::testing {

// What the port does on a reset of the board.
inline void TestReset(Machine&) { EndEditor(); }

inline void RegisterTestGame() {
    fixture::RegisterGameRows();
    RegisterTestColours();
    TheGame().beforeFrame = TestBeforeFrame;
}

}  // namespace arcrun::colours::testing
