// The colours module over the test set's program: its characters' palettes
// in bmk.p01 and the routine that copies the players' sets into palette RAM
// every frame, so a colour file shows on the board.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board/machine.h"
#include "tests/board/test_program.h"
#include "tests/game/colours_fixture.h"
#include "tests/game/colours_registration.h"
#include "tests/game/colours_test_game.h"

namespace arcrun::colours::testing {
namespace {

using arcrun::testing::Symbol;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr uint32_t kPlayerGroups = 0x920000 + 24 * 32;  // four groups per player

class ColoursBoardTest : public ColoursTest {
protected:
    void SetUp() override {
        ColoursTest::SetUp();
        set_ = arcrun::testing::TestSet();
        board_ = std::make_unique<Machine>(set_);
        for (int i = 0; i < 3; ++i) board_->RunFrame();  // past the boot, which clears work RAM
        SetProgram(set_.program.data(), uint32_t(set_.program.size()));
        Description& d = TheDescription();
        d.setAddress = TestSetAddressOnBoard;
        d.colourRanges = TestRangesOnBoard;
        d.romFile = "bmk.p01";
        d.romBase = 0;
        d.romSize = 0x20000;
        d.checkFrom = Symbol("colours_frame");
        d.checkTo = Symbol("colours_frame_end");
        d.romLabel = "68000 program ROM 1";
    }
    void Pick(int p1Character, int p1Set, int p2Character, int p2Set) {
        const uint32_t pick = Symbol("colours_pick");
        board_->Write16(pick, uint16_t(p1Character));
        board_->Write16(pick + 2, uint16_t(p1Set));
        board_->Write16(pick + 4, uint16_t(p2Character));
        board_->Write16(pick + 6, uint16_t(p2Set));
        board_->Write16(Symbol("colours_on"), 1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            BeforeFrame(*board_);
            board_->RunFrame();
        }
    }
    // Colour k of line l of a player's set as palette RAM holds it.
    uint16_t Shown(int player, int line, int k) {
        return board_->Read16(kPlayerGroups + 128u * uint32_t(player) + 32u * uint32_t(line) + 2u * uint32_t(k));
    }
    std::string SetFile() const {
        std::ifstream in(std::string(BRMARK_ROMSET_DIR) + "/brmark/bmk.p01", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    RomSet set_;
    std::unique_ptr<Machine> board_;
};

TEST_F(ColoursBoardTest, ProgramHoldsTheDescribedPalettes) {
    Start();
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s)
            for (int l = 0; l < 4; ++l)
                for (int k = 0; k < 16; ++k) ASSERT_EQ(Colour(kIds[c], s, l, k), GameRgb(c, s, l, k));
    Pick(1, 1, 0, 2);
    Frames(3);
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(Shown(0, l, k), Brightness(l, k) << 12 | GameRgb(1, 1, l, k));
            EXPECT_EQ(Shown(1, l, k), Brightness(l, k) << 12 | GameRgb(0, 2, l, k));
        }
}

TEST_F(ColoursBoardTest, ColourFileShowsOnTheBoardAndSwitchesOff) {
    Start();
    PutFile("Rook.txt", "[DARK]\n#F00 #00FF00\n-\n- - #00F\n[gold]\n#FFF\n");
    Pick(1, 1, 0, 1);
    CaptureStderr();
    Frames(3);
    EXPECT_EQ(GetCapturedStderr(), "custom colours: 2 sets for 1 character from " + Palettes().string() + "\n");
    EXPECT_EQ(Shown(0, 0, 0), 0x0F00);  // brightness 0 kept
    EXPECT_EQ(Shown(0, 0, 1), 0x80F0);  // brightness 8 kept
    EXPECT_EQ(Shown(0, 0, 2), 0xF000 | GameRgb(1, 1, 0, 2));
    EXPECT_EQ(Shown(0, 2, 2), 0x800F);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Shown(1, 0, k), Brightness(0, k) << 12 | GameRgb(0, 1, 0, k));
    // The instruction view is never changed: the routine still runs as built.
    EXPECT_EQ(set_.programFetch, arcrun::testing::TestSet().programFetch);

    SetFeature("custom_colours", false);
    Frames(2);
    EXPECT_EQ(Shown(0, 0, 0), GameRgb(1, 1, 0, 0));
    EXPECT_EQ(Shown(0, 0, 1), 0x8000 | GameRgb(1, 1, 0, 1));
    EXPECT_EQ(set_.program, arcrun::testing::TestSet().program);
}

TEST_F(ColoursBoardTest, PatchedProgramRomTakesColoursOnly) {
    Start();
    const uint32_t colour = Symbol("colours_char2") + 128 + 2;  // character 2, set 1, colour 1
    const uint32_t code = 0x0200;
    const struct {
        const char* what;
        std::vector<uint32_t> changed;
        unsigned taken;
        std::string err;
    } cases[] = {
        {"one colour and one code word", {colour, code}, 1,
         ": 1 word changed outside the characters' colours (the first at 000200) left as the game's\n"},
        {"the colouring routine changed", {colour, Symbol("colours_frame") + 2}, 0,
         ": not this set's bmk.p01 (68000 program ROM 1), changed or not; left alone\n"},
    };
    const std::vector<uint8_t> game = set_.program;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_.program = game;
        std::string bytes = SetFile();
        ASSERT_EQ(bytes.size(), 0x20000u);
        for (uint32_t a : c.changed) bytes[(a + 1) ^ 1] = char(bytes[(a + 1) ^ 1] ^ 0x03);  // the word's low byte
        PutFile("bmk.p01", bytes);
        CaptureStderr();
        EXPECT_EQ(LoadRomFile(Palettes().string()), c.taken);
        EXPECT_EQ(GetCapturedStderr(), c.err.empty() ? "" : (Palettes() / "bmk.p01").string() + c.err);
        EXPECT_EQ(Colour(5, 1, 0, 1), c.taken ? GameRgb(2, 1, 0, 1) ^ 0x03 : GameRgb(2, 1, 0, 1));
        EXPECT_EQ(set_.program[code + 1], game[code + 1]);
    }
    // Through the per-frame step: the summary line counts the one colour.
    set_.program = game;
    std::string bytes = SetFile();
    bytes[(colour + 1) ^ 1] = char(bytes[(colour + 1) ^ 1] ^ 0x03);
    PutFile("bmk.p01", bytes);
    Pick(2, 1, 2, 0);
    CaptureStderr();
    Frames(2);
    EXPECT_EQ(GetCapturedStderr(), "custom colours: 1 colour from " + Palettes().string() + "/bmk.p01\n");
    EXPECT_EQ(Shown(0, 0, 1) & 0xFFF, GameRgb(2, 1, 0, 1) ^ 0x03);
}

TEST_F(ColoursBoardTest, GameColoursWrittenAndCopiedBackChangeNothing) {
    Start();
    Pick(0, 0, 2, 2);
    Frames(2);
    std::vector<uint16_t> before;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 64; ++i) before.push_back(Shown(p, i / 16, i % 16));
    CaptureStderr();
    WriteGameColours(*board_);
    GetCapturedStderr();
    for (const char* n : {"Hero.txt", "Rook.txt", "Vex.txt"})
        std::filesystem::copy_file(Palettes() / "original" / n, Palettes() / n);
    Run("colours_reload");
    Frames(2);
    std::vector<uint16_t> after;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 64; ++i) after.push_back(Shown(p, i / 16, i % 16));
    EXPECT_EQ(after, before);
    EXPECT_EQ(set_.program, arcrun::testing::TestSet().program);
}

// The editor through the test registration's hooks, on the test program's
// viewer: red +3 shows at once in the viewer's colours and lands in the
// colour file 44 frames after the last change; a reset ends and saves.
TEST_F(ColoursBoardTest, EditorOnTheBoardViewer) {
    ResetModule();
    ResetSharedState();
    RegisterTestGame();
    LoadFeatures((folder_ / "settings.ini").string(), "");
    Machine& m = *board_;
    auto frame = [&](uint16_t input) {
        m.inputs[0] = input;
        TheGame().beforeFrame(m);
        m.RunFrame();
    };
    auto press = [&](uint16_t input) {
        frame(input);
        frame(0);
    };
    frame(0);
    for (const Command& c : TheGame().commands)
        if (std::string(c.key) == "colours_edit") c.run(m);
    EXPECT_TRUE(FeatureOn("custom_colours"));  // starting the editor switches it on
    frame(0);
    frame(0);
    ASSERT_EQ(Editor().character, 10);
    const uint32_t live = 0x920000 + 16 * 32;
    EXPECT_EQ(m.Read16(live + 2), 0x8001);  // the viewer shows Hero's LIGHT set
    press(4);                                // down to Red
    for (int i = 0; i < 3; ++i) press(1);    // red +3
    EXPECT_EQ(Colour(10, 0, 0, 1), 0x301);
    EXPECT_EQ(m.Read16(live + 2), 0x8301);  // shown at once, brightness kept
    for (int i = 0; i < 42; ++i) frame(0);  // the release was the first frame after the change
    EXPECT_FALSE(std::filesystem::exists(Palettes() / "Hero.txt"));
    frame(0);
    std::string expected = "\n[LIGHT]\n";
    for (int k = 0; k < 16; ++k) expected += (k ? " " : "") + WrittenColour(k == 1 ? 0x301 : GameRgb(0, 0, 0, k));
    expected += "\n-\n-\n-\n";
    const std::string text = brmark_test::ReadBytes(Palettes() / "Hero.txt");
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // The Character row moves the viewer to Rook: the editor follows it.
    for (int i = 0; i < 7; ++i) press(8);  // up to Character
    ASSERT_EQ(Editor().row, 0);
    press(1);
    frame(0);
    EXPECT_EQ(ViewerWord("viewer_character"), 1);
    EXPECT_EQ(Editor().character, 20);
    EXPECT_EQ(ChoiceName("model_background", TheDescription().backgroundNames), "Plain field");

    // Line 1 asks the viewer for an animation: "not yet" once, then 1.
    for (int i = 0; i < 5; ++i) press(4);  // down to Line
    press(1);
    EXPECT_EQ(FeatureValue("colours_animation"), 1);
    frame(0);  // the registration hands it to the viewer before the next frame
    EXPECT_EQ(ViewerWord("viewer_animation"), 1);

    // A change, then a reset before the autosave: the reset saves it.
    press(4);
    press(4);  // Red
    press(2);
    press(1);
    press(1);
    TestReset(m);
    EXPECT_FALSE(Editor().active);
    EXPECT_NE(brmark_test::ReadBytes(Palettes() / "Rook.txt").find("\n[LIGHT]\n-\n"), std::string::npos);
}

}  // namespace
}  // namespace arcrun::colours::testing
