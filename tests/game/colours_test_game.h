#pragma once
// The test set's characters described to the colours module, with every
// viewer field, the viewer being the test program's (driven through its
// work-RAM words). Shared by the in-process tests and the test build of the
// game program, so it reads the program's symbols without the test library.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "game/colour_editor.h"
#include "game/colours.h"
#include "game/game.h"
#include "tests/board/program_symbols.h"

namespace arcrun::colours::testing {

// Address of a symbol of the test set's 68000 program; 0 when unknown.
inline uint32_t ProgramSymbol(const std::string& name) { return arcrun::testing::ProgramSymbolAddress(name); }

struct TestViewerState {
    Machine* board = nullptr;  // the board the viewer runs on
    int lineAsked = 0;         // animationForLine answers "not yet" once
};
inline TestViewerState& ViewerState() {
    static TestViewerState s;
    return s;
}

inline uint16_t ViewerWord(const char* name) {
    return ViewerState().board ? ViewerState().board->Read16(ProgramSymbol(name)) : 0;
}
inline void SetViewerWord(Machine& m, const char* name, int value) { m.Write16(ProgramSymbol(name), uint16_t(value)); }

inline int TestCharacterIndex(int id) { return id == 10 ? 0 : id == 20 ? 1 : id == 5 ? 2 : -1; }
inline const int kTestIds[3] = {10, 20, 5};

inline uint32_t TestSetAddressOnBoard(int id, int set) {
    const char* name = id == 10 ? "colours_char0" : id == 20 ? "colours_char1" : "colours_char2";
    return ProgramSymbol(name) + 128u * uint32_t(set);
}
inline std::vector<std::pair<uint32_t, uint32_t>> TestRangesOnBoard() {
    return {{ProgramSymbol("colours_first"), ProgramSymbol("colours_first_end")},
            {ProgramSymbol("colours_second"), ProgramSymbol("colours_second_end")}};
}

// Before each frame, as a game would: the viewer's words follow the
// features, then BeforeFrame and EditorBeforeFrame.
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

// The model viewer's features and the description; beforeFrame is left to
// the caller.
inline void RegisterTestColours() {
    Game& game = TheGame();
    bool modes = false;
    for (const FeatureGroup& g : game.groups) modes = modes || std::string(g.name) == "Alternative modes";
    if (!modes) game.groups.push_back({"Alternative modes", "", "Modes beyond the original arcade game.", true});
    game.features.push_back({"model_character", "Model viewer", "Character", "", kFeatureSession, {}});
    game.features.push_back({"model_background", "Model viewer", "Background", "", kFeatureSession,
                             {"Plain", "Stripes", "Night"}});
    game.features.push_back({"model_size", "Model viewer", "Size", "", kFeatureSession, {"Normal", "Large"}});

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
    d.checkFrom = ProgramSymbol("colours_frame");
    d.checkTo = ProgramSymbol("colours_frame_end");
    d.romLabel = "68000 program ROM 1";
    d.featureText = "Characters' colours from the palettes folder.";
    d.originalNote = "# Copy a file into the palettes folder and change it.\n";
    d.liveAddress = [](Machine& m, int character, int set, int& shown) -> uint32_t {
        if (!m.Read16(ProgramSymbol("viewer_on")) ||
            TestCharacterIndex(character) != int(m.Read16(ProgramSymbol("viewer_character"))) ||
            set != int(m.Read16(ProgramSymbol("viewer_set"))))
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
