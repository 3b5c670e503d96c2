// The test build of the game program with colours: the game's own
// registration, then the test set's characters described to the colours
// module. The linker sends the port's calls of arcrun::RegisterGame here
// (--wrap), so the program is built from the same sources as brmark_app.
//
// Before each frame it asks the test set for its colours scene (player 1:
// Hero's DARK set, player 2: Vex's GOLD set), runs the game's own hook, and
// the colours module and its editor; after each frame the editor's panel. A
// frame that starts at the board's frame 0 follows a reset: the editor ends.
#include "board/machine.h"
#include "game/game.h"
#include "port/colour_editor_panel.h"
#include "tests/game/colours_test_game.h"

extern "C" void __real__ZN6arcrun12RegisterGameEv();

namespace {

using namespace arcrun::colours::testing;

void (*g_gameBefore)(arcrun::Machine&) = nullptr;
void (*g_gameAfter)(arcrun::Machine&) = nullptr;

void Before(arcrun::Machine& m) {
    if (m.frame == 0) arcrun::colours::EndEditor();
    static const uint16_t kPicks[4] = {0, 1, 2, 2};  // character index and set of each player
    for (uint32_t i = 0; i < 4; ++i) m.Write16(ProgramSymbol("colours_pick") + 2 * i, kPicks[i]);
    m.Write16(ProgramSymbol("colours_scene"), 1);
    if (g_gameBefore) g_gameBefore(m);
    TestBeforeFrame(m);
}

void After(arcrun::Machine& m) {
    if (g_gameAfter) g_gameAfter(m);
    arcrun::colours::EditorFrame(m);
}

}  // namespace

extern "C" void __wrap__ZN6arcrun12RegisterGameEv() {
    __real__ZN6arcrun12RegisterGameEv();
    RegisterTestColours();
    arcrun::Game& game = arcrun::TheGame();
    if (game.beforeFrame != Before) g_gameBefore = game.beforeFrame;
    if (game.afterFrame != After) g_gameAfter = game.afterFrame;
    game.beforeFrame = Before;
    game.afterFrame = After;
}
