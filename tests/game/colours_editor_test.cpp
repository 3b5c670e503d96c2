// The colour editor frame by frame, with a stub character viewer.
#include <gtest/gtest.h>

#include "tests/game/colours_fixture.h"

namespace arcrun::colours::testing {
namespace {

namespace fs = std::filesystem;
// Player 1's input bits, joined with | where a test holds two buttons at once. Each test scripts
// the viewer's answers through TheViewer(), then feeds these bits to the editor one frame at a
// time and reads back Editor(), the colours, the feature values or the palette files. The emulated
// machine never runs here: the board only supplies inputs and memory.
constexpr uint16_t kRight = 1, kLeft = 2, kDown = 4, kUp = 8, kLP = 16, kMP = 32, kHP = 64, kLK = 128, kMK = 256,
                   kHK = 512;

uint32_t Live(Machine&, int, int, int& shown) {
    shown = TheViewer().shown;
    return TheViewer().live;
}
void StartViewer(Machine&) { ++TheViewer().started; }
bool ViewerActive() { return TheViewer().active; }
int Viewed() { return TheViewer().viewed; }
// The list has no separate count: -1 for an index outside it marks its end.
int ViewerCharacter(int i) {
    const auto& c = TheViewer().characters;
    return i >= 0 && size_t(i) < c.size() ? c[size_t(i)] : -1;
}
// Adding 4 before the remainder keeps a step back from 0 in range: (0 - 1 + 4) % 4 is 3. The 4
// must match the number of names in Animations.
int NextAnimation(Machine&, int animation, int step) { return (animation + step + 4) % 4; }
std::vector<const char*> Animations() { return {"Idle", "Walk", "Punch", "Kick"}; }
// Each call uses up the next scripted answer, so lineAsked also counts the scripted questions
// asked. Once the script is used up the answer is -1.
int ForLine(Machine&, int) {
    Viewer& v = TheViewer();
    return size_t(v.lineAsked) < v.lineAnswers.size() ? v.lineAnswers[size_t(v.lineAsked++)] : -1;
}

class EditorTest : public ColoursTest {
protected:
    // The functions and features are put in place here because Open calls Start later, and some
    // tests still change the description or the viewer in between.
    void SetUp() override {
        ColoursTest::SetUp();
        Description& d = TheDescription();
        d.liveAddress = Live;
        d.startViewer = StartViewer;
        d.viewerActive = ViewerActive;
        d.viewedCharacter = Viewed;
        d.viewerCharacter = ViewerCharacter;
        d.nextAnimation = NextAnimation;
        d.animationNames = Animations;
        d.animationForLine = ForLine;
        d.backgroundNames = {"Dojo at dusk", "Harbour", "Roof"};
        Game& game = TheGame();
        // No choices are given here: the characters to cycle through come from the viewer's list.
        game.features.push_back({"model_character", "Model viewer", "Character", "", kFeatureSession, {}});
        game.features.push_back({"model_background", "Model viewer", "Background", "", kFeatureSession,
                                 {"Dojo", "Harbour", "Roof"}});
        game.features.push_back({"model_size", "Model viewer", "Size", "", kFeatureSession, {"Small", "Large"}});
    }

    void Open() {
        Start();
        BeforeFrame(Board());  // the game's colours are saved before any frame
        Run("colours_edit");
        ASSERT_TRUE(Editor().active);
        Frame(0);  // takes the viewed character
    }
    // One editor step without running the board. The editor has to clear the input word, or the
    // same buttons would also steer the game behind it.
    void Frame(uint16_t input) {
        Board().inputs[0] = input;
        EditorBeforeFrame(Board());
        EXPECT_EQ(Board().inputs[0], 0) << "player 1 reached the game";
    }
    // Takes two frames, which the tests that count frames rely on. The released frame ends the
    // hold, so the next Press acts at once instead of counting towards a repeat.
    void Press(uint16_t input) {
        Frame(input);
        Frame(0);
    }
    // Moves down only and relies on the wrap from row 12 to row 0; a row outside 0 to 12 would
    // loop for ever. Rows passed on the way are really visited, so leaving one has its usual
    // effects.
    void GoToRow(int row) {
        while (Editor().row != row) Press(kDown);
    }
    uint16_t Edited() const { return Colour(Editor().character, Editor().set, Editor().line, Editor().colour); }
};

TEST_F(EditorTest, HeldDirectionsRepeat) {
    Open();
    GoToRow(7);  // red
    // Red is the top four bits of the 12-bit colour, so 0x301 starts at level 3 with room to climb
    // to 15.
    SetColour(10, 0, 0, 1, 0x301);
    std::vector<int> levels;
    for (int f = 0; f < 80; ++f) {
        Frame(kRight);
        levels.push_back(Edited() >> 8);
    }
    // Level 4 at once, 5 twenty frames later, then one every four frames, up to 15.
    for (int f = 0; f < 80; ++f) {
        // Frame 24 gives 1 + 1 + 4 / 4 = 3 steps, so level 6. Level 15 is reached at frame 60, and
        // the last 20 frames show that a held direction stops there and does not wrap.
        const int acts = 1 + (f >= 20 ? 1 + (f - 20) / 4 : 0);
        EXPECT_EQ(levels[size_t(f)], std::min(15, 3 + acts)) << "frame " << f;
    }
    // Ends the hold on right before the row repeat is timed.
    Frame(0);
    GoToRow(0);
    // Other rows repeat every eight frames.
    std::vector<int> rows;
    for (int f = 0; f < 37; ++f) {
        Frame(kDown);
        rows.push_back(Editor().row);
    }
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[19], 1);
    EXPECT_EQ(rows[20], 2);
    EXPECT_EQ(rows[27], 2);
    EXPECT_EQ(rows[28], 3);
    EXPECT_EQ(rows[35], 3);
    EXPECT_EQ(rows[36], 4);
}

TEST_F(EditorTest, WrapsAndBothDirections) {
    Open();
    GoToRow(0);
    Press(kUp);
    EXPECT_EQ(Editor().row, 12);
    Press(kDown);
    EXPECT_EQ(Editor().row, 0);
    Press(kUp | kDown);  // up wins
    EXPECT_EQ(Editor().row, 12);
    GoToRow(6);
    // Starts at colour 1, so fifteen presses go once round the fifteen colours 0 to 14 and end
    // where they began.
    std::vector<int> colours;
    for (int i = 0; i < 15; ++i) {
        Press(kRight | kLeft);  // right wins
        colours.push_back(Editor().colour);
    }
    EXPECT_EQ(colours, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1}));
    Press(kLeft);
    Press(kLeft);
    EXPECT_EQ(Editor().colour, 14);  // never 15
    GoToRow(4);
    Press(kLeft);
    EXPECT_EQ(Editor().set, 2);
    GoToRow(5);
    Press(kLeft);
    EXPECT_EQ(Editor().line, 3);
    GoToRow(1);
    Press(kLeft);
    EXPECT_EQ(FeatureValue("model_background"), 2);
    EXPECT_EQ(ChoiceName("model_background", TheDescription().backgroundNames), "Roof");
    GoToRow(2);
    Press(kRight);
    Press(kRight);
    // With two sizes, two steps right come back to the first.
    EXPECT_EQ(FeatureValue("model_size"), 0);
    GoToRow(3);
    Press(kLeft);
    EXPECT_EQ(FeatureValue("colours_animation"), 3);
    GoToRow(0);
    Press(kLeft);
    EXPECT_EQ(FeatureValue("model_character"), 2);
}

TEST_F(EditorTest, CopyPasteAndGameColour) {
    Open();
    const uint16_t game = Edited();
    SetColour(10, 0, 0, 1, 0x5A5);
    Press(kMP | kHP);  // nothing copied: HP acts in the same frame
    EXPECT_EQ(Edited(), game);
    SetColour(10, 0, 0, 1, 0x5A5);
    Press(kLP);
    EXPECT_EQ(Editor().message, "Copied");
    // Moves from colour 1 to colour 2, so the paste below lands on another colour than the one
    // copied.
    Press(kRight);
    Press(kHP);
    EXPECT_EQ(Edited(), GameColour(10, 0, 0, 2));
    Press(kMP | kHP);  // paste wins
    EXPECT_EQ(Edited(), 0x5A5);
    EXPECT_EQ(Editor().sinceChange, 2);  // the change's frame and the release
}

// The first LK only asks and the second one acts, provided the cursor stayed on the row. The undo
// copy outlives a reset of the set and is used up by one HK.
TEST_F(EditorTest, RandomColoursAskTwiceAndUndoSurvivesReset) {
    Open();
    GoToRow(10);
    uint16_t before[4][16];
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 16; ++k) before[l][k] = Colour(10, 0, l, k);
    Press(kLK);
    EXPECT_EQ(Editor().message, "Again: random colours");
    EXPECT_FALSE(Editor().canUndo);
    Press(kDown);
    Press(kUp);
    Press(kLK);  // leaving the row forgot the first request
    EXPECT_FALSE(Editor().canUndo);
    Press(kLK);
    ASSERT_TRUE(Editor().canUndo);
    EXPECT_EQ(Editor().message, "Random: HK undoes it");
    int changed = 0;
    for (int l = 0; l < 4; ++l) {
        // Colour 15 is left out of the count because the randomiser must not touch it, which the
        // next check confirms.
        for (int k = 0; k < 15; ++k) changed += Colour(10, 0, l, k) != before[l][k];
        EXPECT_EQ(Colour(10, 0, l, 15), before[l][15]);
    }
    EXPECT_GT(changed, 40);  // 60 random 12-bit colours barely ever repeat the game's
    Run("colours_reset_set");
    EXPECT_EQ(Colour(10, 0, 2, 3), GameColour(10, 0, 2, 3));
    // After the reset the set equals the colours in before again, so without this edit the
    // comparison below would pass even if HK did nothing.
    SetColour(10, 0, 2, 3, 0x777);
    Press(kHK);
    EXPECT_EQ(Editor().message, "Random colours undone");
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 16; ++k) EXPECT_EQ(Colour(10, 0, l, k), before[l][k]);
    EXPECT_FALSE(Editor().canUndo);
}

// Entry 0 of the Load row is no saved set, and the saved ones follow from 1. Left and right try a
// set on the character, LP keeps it, and MK pressed twice deletes its file.
TEST_F(EditorTest, LoadRowTriesLoadsAndDeletes) {
    Open();
    PutFile("library/Hero/Hero 1.txt", "#111\n");
    PutFile("library/Hero/Hero 2.txt", "#222 #333\n");
    GoToRow(12);
    ASSERT_EQ(Editor().savedSets, (std::vector<std::string>{"Hero 1", "Hero 2"}));
    const uint16_t own0 = Colour(10, 0, 0, 0), own1 = Colour(10, 0, 0, 1);
    // Left from entry 0 wraps to the last set, Hero 2.
    Press(kLeft);
    EXPECT_EQ(Colour(10, 0, 0, 1), 0x333);
    Press(kLeft);
    EXPECT_EQ(Colour(10, 0, 0, 0), 0x111);
    // Hero 1 gives only colour 0. Colour 1 is the character's own again and not Hero 2's 0x333, so
    // each try starts from the own colours and not from the previous try.
    EXPECT_EQ(Colour(10, 0, 0, 1), own1);
    Press(kLeft);
    EXPECT_EQ(Editor().loadIndex, 0);
    EXPECT_FALSE(Editor().previewing);
    EXPECT_EQ(Colour(10, 0, 0, 0), own0);
    Press(kRight);
    Press(kLP);
    EXPECT_EQ(Editor().message, "Loaded 1");
    EXPECT_EQ(Colour(10, 0, 0, 0), 0x111);
    // Loading left the cursor on entry 1, so this tries Hero 2, the set that is then deleted.
    Press(kRight);
    Press(kMK);
    EXPECT_EQ(Editor().message, "MK again: delete");
    Press(kMK);
    EXPECT_EQ(Editor().message, "Deleted 2");
    EXPECT_EQ(Editor().savedSets, (std::vector<std::string>{"Hero 1"}));
    EXPECT_EQ(Colour(10, 0, 0, 0), 0x111);  // the loaded set stays, the try was put back
    EXPECT_FALSE(fs::exists(Palettes() / "library" / "Hero" / "Hero 2.txt"));
    // Up leaves the row and puts a tried set back.
    Press(kRight);
    EXPECT_TRUE(Editor().previewing);
    Press(kUp);
    EXPECT_EQ(Editor().message, "Put back");
    EXPECT_EQ(Colour(10, 0, 0, 0), 0x111);
}

TEST_F(EditorTest, SaveSetAndEmptyLibrary) {
    Open();
    GoToRow(12);
    Press(kRight);
    EXPECT_EQ(Editor().message, "None saved yet");
    // Row 11 lies above row 12, so this goes down through the wrap and all the other rows.
    GoToRow(11);
    Press(kRight);
    EXPECT_EQ(Editor().message, "Saved as 1");
    EXPECT_TRUE(fs::exists(Palettes() / "library" / "Hero" / "Hero 1.txt"));
}

TEST_F(EditorTest, AutosaveFortyFourFramesAfterTheLastChange) {
    Open();
    GoToRow(8);
    Press(kRight);  // change in the first of these two frames
    for (int f = 0; f < 30; ++f) Frame(0);
    Press(kRight);  // a later change restarts the wait
    EXPECT_FALSE(fs::exists(Palettes() / "Hero.txt"));
    // The release inside Press was the first frame after the change, and these 42 make 43. Had the
    // second press not restarted the wait, the first change would have been saved during this
    // loop.
    for (int f = 2; f < 44; ++f) Frame(0);
    EXPECT_FALSE(fs::exists(Palettes() / "Hero.txt"));
    EXPECT_GE(Editor().sinceChange, 0);
    Frame(0);  // the 44th frame after the change
    EXPECT_TRUE(fs::exists(Palettes() / "Hero.txt"));
    EXPECT_EQ(Editor().message, "Saved Hero");
    EXPECT_EQ(Editor().sinceChange, -1);
    const std::string text = brmark_test::ReadBytes(Palettes() / "Hero.txt");
    EXPECT_NE(text.find("\n[LIGHT]\n"), std::string::npos);
    EXPECT_NE(text.find("\n-\n-\n-\n"), std::string::npos);  // lines 1 to 3 are the game's
}

// With a plain file where the folder should be, neither saving a set nor the autosave may replace
// or alter that file.
TEST_F(EditorTest, PalettesPathThatIsAFile) {
    fs::remove_all(Palettes());
    brmark_test::PutBytes(Palettes(), "not a folder");
    Open();
    GoToRow(11);
    Press(kRight);
    EXPECT_EQ(Editor().message, "Not saved: no folder");
    GoToRow(8);
    Press(kRight);
    for (int f = 0; f < 45; ++f) Frame(0);
    EXPECT_EQ(Editor().message, "Not saved: no folder");
    EXPECT_EQ(brmark_test::ReadBytes(Palettes()), "not a folder");
}

TEST_F(EditorTest, LiveWriteKeepsBrightnessAndFlashes) {
    Open();
    // Brightness 11 with black in every word: a write that loses the top four bits shows, and so
    // does a write to a line that should be left alone.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 16; ++k) Board().Write16(0xFF8000 + 32 * i + 2 * k, 0xB000);
    TheViewer().shown = 2;
    GoToRow(6);
    Press(kRight);  // colour 2: flash 48 then counts down
    // flash after this frame is 46: 46 / 6 = 7, odd: inverted.
    EXPECT_EQ(Board().Read16(0xFF8000 + 4), 0xB000 | (Colour(10, 0, 0, 2) ^ 0xFFF));
    EXPECT_EQ(Board().Read16(0xFF8000 + 32 + 6), 0xB000 | Colour(10, 0, 1, 3));
    EXPECT_EQ(Board().Read16(0xFF8000 + 64), 0xB000);  // line 2 is not shown
    // Longer than the 46 frames of flash left, so the selected colour is back to its plain value.
    for (int f = 0; f < 50; ++f) Frame(0);
    EXPECT_EQ(Board().Read16(0xFF8000 + 4), 0xB000 | Colour(10, 0, 0, 2));
    TheViewer().live = 0;  // not on screen: nothing written
    Board().Write16(0xFF8000, 0x1234);
    Frame(0);
    EXPECT_EQ(Board().Read16(0xFF8000), 0x1234);
}

// An answer of -2 means not yet and keeps the request open, so the two frames of one Press ask
// twice. The 3 then becomes the animation and clears the request to -1.
TEST_F(EditorTest, LineRequestAsksAgainAfterNotYet) {
    TheViewer().lineAnswers = {-2, 3};
    Open();
    GoToRow(5);
    Press(kRight);
    EXPECT_EQ(TheViewer().lineAsked, 2);
    EXPECT_EQ(FeatureValue("colours_animation"), 3);
    EXPECT_EQ(Editor().lineRequest, -1);
    const std::vector<std::string> names(AnimationNames().begin(), AnimationNames().end());
    // Entry 0 reads Standing in place of the viewer's Idle; the other names are the viewer's own.
    EXPECT_EQ(names, (std::vector<std::string>{"Standing", "Walk", "Punch", "Kick"}));
}

TEST_F(EditorTest, ChangeOfCharacterWhileTryingPutsTheOwnColoursBack) {
    Open();
    PutFile("library/Hero/Hero 1.txt", "#111 #111\n");
    GoToRow(12);
    const uint16_t heroOwn = Colour(10, 0, 0, 0);
    Press(kRight);
    ASSERT_EQ(Colour(10, 0, 0, 0), 0x111);
    // The viewer changes character while Hero still wears the tried set. The editor must put the
    // colours back on Hero before it follows, and leaving the Load row afterwards must not write
    // them to Rook.
    TheViewer().viewed = 20;
    Frame(0);
    EXPECT_EQ(Editor().character, 20);
    EXPECT_EQ(Colour(10, 0, 0, 0), heroOwn);  // the try is not kept for Hero
    Press(kUp);
    // Colour takes a character's id, here 20, while GameRgb takes its place in the fixture's list,
    // here 1.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Colour(20, 0, 0, k), GameRgb(1, 0, 0, k));  // Rook untouched
    EXPECT_FALSE(fs::exists(Palettes() / "Hero.txt"));
}

// Empty lists leave nothing to wrap around, so the steps must do nothing, not even take a
// remainder by zero.
TEST_F(EditorTest, RowsWithNothingToCycleDoNothing) {
    TheViewer().characters.clear();
    TheDescription().setNames.clear();
    Open();
    GoToRow(0);
    Press(kRight);
    EXPECT_EQ(FeatureValue("model_character"), 0);
    GoToRow(4);
    Press(kLeft);
    EXPECT_EQ(Editor().set, 0);
}

// Ending the editor saves a waiting change at once, without the 44 frames, whether EndEditor is
// called or the viewer stops.
TEST_F(EditorTest, ViewerStoppingOrResetEndsAndSaves) {
    Open();
    EXPECT_EQ(TheViewer().started, 1);
    EXPECT_EQ(EditorShift(), 72);
    EXPECT_STREQ(EditorAnimation(), "colours_animation");
    GoToRow(9);
    Press(kRight);
    SetFeature("custom_colours", false);
    BeforeFrame(Board());  // the editor keeps the feature on
    EXPECT_TRUE(FeatureOn("custom_colours"));
    EndEditor();
    EXPECT_FALSE(Editor().active);
    EXPECT_TRUE(fs::exists(Palettes() / "Hero.txt"));
    EXPECT_EQ(EditorShift(), 0);

    Run("colours_edit");
    Frame(0);
    GoToRow(9);
    Press(kRight);
    Press(kRight);
    TheViewer().active = false;
    BeforeFrame(Board());
    EXPECT_FALSE(Editor().active);
    // Blue is the lowest four bits. One step in the first session and two in this one add 3, which
    // shows that colours carry over from one session to the next.
    EXPECT_NE(brmark_test::ReadBytes(Palettes() / "Hero.txt").find(WrittenColour(GameRgb(0, 0, 0, 1) + 3)),
              std::string::npos);
}

TEST_F(EditorTest, ResetCharacterAndInactiveCommands) {
    Run("colours_random");  // not registered yet: no effect
    Open();
    // One edit in set 2 and one in set 0, the set being edited: the character reset has to reach
    // both.
    SetColour(10, 2, 3, 4, 0x999);
    SetColour(10, 0, 0, 0, 0x999);
    Run("colours_reset_character");
    EXPECT_EQ(Colour(10, 2, 3, 4), GameColour(10, 2, 3, 4));
    EXPECT_EQ(Colour(10, 0, 0, 0), GameColour(10, 0, 0, 0));
    EndEditor();
    SetColour(10, 0, 0, 0, 0x999);
    Run("colours_reset_set");  // not editing: nothing
    EXPECT_EQ(Colour(10, 0, 0, 0), 0x999);
}

// Runs without the fixture, so ResetModule has to clear whatever an earlier test left in the
// editor.
TEST(EditorText, SayAndShortName) {
    ResetModule();
    Say("A message of thirty characters");
    EXPECT_EQ(Editor().message, "A message of thirty..");
    EXPECT_EQ(Editor().messageFrames, 120);
    // Thirteen characters and two dots fill the limit of 15 exactly.
    EXPECT_EQ(ShortName("Some other saved set", 15), "Some other sa..");
    // The name in front of the number is dropped only for the character being edited, as in the
    // message Loaded 1.
    EXPECT_EQ(ShortName("Hero 12", 15), "Hero 12");  // no edited character
}

}  // namespace
}  // namespace arcrun::colours::testing
