#pragma once
// A game registration with colours, for tests: this program's game rows, the
// model viewer's features and a description of the test set's characters
// with every viewer field, the viewer being the test program's (driven
// through its work-RAM words). The hooks run the colours module as a game
// would: before each frame the viewer's words follow the features, then
// BeforeFrame and EditorBeforeFrame; a reset ends the editor.
#include <string>
#include <vector>

#include "board/machine.h"
#include "game/colour_editor.h"
#include "game/colours.h"
#include "game/game.h"
#include "tests/board/test_program.h"
#include "tests/game/registry_fixture.h"

namespace arcrun::colours::testing {

struct TestViewerState {
    Machine* board = nullptr;  // the board the viewer runs on
    int lineAsked = 0;         // animationForLine answers "not yet" once
};
inline TestViewerState& ViewerState() {
    static TestViewerState s;
    return s;
}

inline uint16_t ViewerWord(const char* name) {
    return ViewerState().board ? ViewerState().board->Read16(arcrun::testing::Symbol(name)) : 0;
}
inline void SetViewerWord(Machine& m, const char* name, int value) {
    m.Write16(arcrun::testing::Symbol(name), uint16_t(value));
}

inline int TestCharacterIndex(int id) { return id == 10 ? 0 : id == 20 ? 1 : id == 5 ? 2 : -1; }
inline const int kTestIds[3] = {10, 20, 5};

inline uint32_t TestSetAddressOnBoard(int id, int set) {
    const char* name = id == 10 ? "colours_char0" : id == 20 ? "colours_char1" : "colours_char2";
    return arcrun::testing::Symbol(name) + 128u * uint32_t(set);
}
inline std::vector<std::pair<uint32_t, uint32_t>> TestRangesOnBoard() {
    return {{arcrun::testing::Symbol("colours_first"), arcrun::testing::Symbol("colours_first_end")},
            {arcrun::testing::Symbol("colours_second"), arcrun::testing::Symbol("colours_second_end")}};
}

inline void TestBeforeFrame(Machine& m) {
    ViewerState().board = &m;
    if (ViewerWord("viewer_on")) {
        SetViewerWord(m, "viewer_character", FeatureValue("model_character"));
        SetViewerWord(m, "viewer_set", Editor().set);
        SetViewerWord(m, "viewer_background", FeatureValue("model_background"));
        SetViewerWord(m, "viewer_size", FeatureValue("model_size"));
        const char* animation = EditorAnimation();
        SetViewerWord(m, "viewer_animation", animation ? FeatureValue(animation) : 0);
    }
    BeforeFrame(m);
    EditorBeforeFrame(m);
}

// What the port does on a reset of the board.
inline void TestReset(Machine&) { EndEditor(); }

inline void RegisterTestGame() {
    fixture::RegisterGameRows();
    Game& game = TheGame();
    game.features.push_back({"model_character", "Model viewer", "Character", "", kFeatureSession, {}});
    game.features.push_back({"model_background", "Model viewer", "Background", "", kFeatureSession,
                             {"Plain", "Stripes", "Night"}});
    game.features.push_back({"model_size", "Model viewer", "Size", "", kFeatureSession, {"Normal", "Large"}});
    game.beforeFrame = TestBeforeFrame;

    Description& d = TheDescription();
    d = Description{};
    d.characters = {{10, "Hero", nullptr}, {20, "Rook", nullptr}, {5, "Vex", "Vexa"}};
    d.setNames = {"LIGHT", "DARK", "GOLD"};
    d.lines = 4;
    d.lineNames = {"Body", "Cape"};
    d.setAddress = TestSetAddressOnBoard;
    d.colourRanges = TestRangesOnBoard;
    d.romFile = "bmk.p01";
    d.romBase = 0;
    d.romSize = 0x20000;
    d.checkFrom = arcrun::testing::Symbol("colours_frame");
    d.checkTo = arcrun::testing::Symbol("colours_frame_end");
    d.romLabel = "68000 program ROM 1";
    d.featureText = "Characters' colours from the palettes folder.";
    d.originalNote = "# Copy a file into the palettes folder and change it.\n";
    d.liveAddress = [](Machine& m, int character, int set, int& shown) -> uint32_t {
        if (!m.Read16(arcrun::testing::Symbol("viewer_on")) ||
            TestCharacterIndex(character) != int(m.Read16(arcrun::testing::Symbol("viewer_character"))) ||
            set != int(m.Read16(arcrun::testing::Symbol("viewer_set"))))
            return 0;
        shown = 4;
        return 0x920000 + 16 * 32;
    };
    d.startViewer = [](Machine& m) {
        ViewerState().board = &m;
        SetViewerWord(m, "viewer_on", 1);
    };
    d.viewerActive = [] { return ViewerWord("viewer_on") != 0; };
    d.viewedCharacter = [] {
        const int i = ViewerWord("viewer_character");
        return i < 3 ? kTestIds[i] : -1;
    };
    d.viewerCharacter = [](int index) { return index >= 0 && index < 3 ? kTestIds[index] : -1; };
    d.nextAnimation = [](Machine&, int animation, int step) { return (animation + step + 3) % 3; };
    d.animationNames = [] { return std::vector<const char*>{"Idle", "Wave", "Spin"}; };
    d.animationForLine = [](Machine&, int line) {
        if (ViewerState().lineAsked++ == 0) return -2;
        return line == 1 ? 1 : -1;
    };
    d.backgroundNames = {"Plain field", "Stripes", "Night sky"};
    Register(d);
}

}  // namespace arcrun::colours::testing
