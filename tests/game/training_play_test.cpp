// A training session played on the test set's stand-in game, the board
// driven frame by frame around the game's hooks as the port drives it:
// Start, the boot script, the select screen, the stage and the fight with
// its readouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/archive.h"
#include "tests/game/session_fixture.h"

namespace arcrun {
namespace {

using testing::RamWord;
using testing::SessionTest;

constexpr uint32_t kMode = 0xFF8009, kP1 = 0xFF8400, kP2 = 0xFF8800;
constexpr uint32_t kCharacter = 0x3E0;  // the test set's confirmed character
constexpr uint16_t kRight = 0x01, kLP = 0x10;

class Play : public SessionTest {
protected:
    void Frame(uint16_t p1, uint16_t p2 = 0) {
        m->inputs[0] = p1;
        m->inputs[1] = p2;
        TheGame().beforeFrame(*m);
        m->RunFrame();
        TheGame().afterFrame(*m);
    }
    // Frames with the given input until the mode is reached; false when it
    // is not within `limit`.
    bool Until(uint8_t mode, int limit, uint16_t p1 = 0) {
        for (int i = 0; i < limit; ++i) {
            if (Byte(kMode) == mode) return true;
            Frame(p1);
        }
        return Byte(kMode) == mode;
    }
    // Start, the whole boot script, and player 1's confirm on the select
    // screen once player 2 has chosen; true when the fight began.
    bool ToTheFight(uint16_t confirm = kLP) {
        Start(*m);
        for (int i = 0; i < 1900; ++i) Frame(0x0300);  // the script replaces every input
        EXPECT_FALSE(session::g_boot);
        EXPECT_FALSE(FastForward());
        if (Byte(kMode) != 0) return false;
        EXPECT_EQ(RamWord(*m, "game_joined"), 3);
        for (int i = 0; i < 600 && !session::g_selectDone; ++i) Frame(0);
        Frame(confirm);
        return Until(4, 5) && Until(10, 400);
    }
    std::vector<std::string> Texts(float x) {
        std::vector<std::string> texts;
        for (const HudLine& l : Hud())
            if (l.x == x) texts.push_back(l.text);
        return texts;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(Play, BootSelectStageAndFight) {
    Features("training_character=14,training_stage=5,training_frame_data");
    ASSERT_TRUE(ToTheFight());
    EXPECT_EQ(Byte(kP2 + 0x3DF), 13);
    EXPECT_EQ(Byte(kP2 + kCharacter), 13);
    EXPECT_EQ(Byte(kP1 + kCharacter), 0);
    EXPECT_EQ(Byte(0xFF8C4F), 4);  // the game's own stage would be 13
    for (int i = 0; i < 200; ++i) {
        Frame(0);
        ASSERT_EQ(Word(0xFF8DCE), 0x9928 - 1) << i;  // held, then one frame of the game's own count
    }

    // Walk into reach and punch once: the damage, the input and the frame data.
    for (int i = 0; i < 16; ++i) Frame(kRight);
    Frame(kLP);
    for (int i = 0; i < 4; ++i) Frame(0);
    EXPECT_TRUE(Has(Texts(0.97f), "12"));
    EXPECT_TRUE(Has(Texts(0.03f), "  1  5 LP"));
    for (int i = 0; i < 30; ++i) Frame(0);
    EXPECT_TRUE(Has(Texts(0.03f), "startup 3  active 2  recovery 10")) << ::testing::PrintToString(Texts(0.03f));
    EXPECT_TRUE(Has(Texts(0.03f), "+4 on hit")) << ::testing::PrintToString(Texts(0.03f));

    // Long after that hit, two punches while player 2 still reels: a combo.
    for (int i = 0; i < 20; ++i) Frame(0);
    for (int i = 0; i < 28; ++i) Frame(kLP);
    for (int i = 0; i < 3; ++i) Frame(0);
    EXPECT_TRUE(Has(Texts(0.97f), "2 hits  24")) << ::testing::PrintToString(Texts(0.97f));
}

TEST_F(Play, HiddenBossByChoiceAndByHand) {
    Features("training_character=17");
    ASSERT_TRUE(ToTheFight());
    EXPECT_EQ(Byte(kP2 + kCharacter), 16);
    EXPECT_EQ(Byte(kP1 + kCharacter), 0);

    // By hand: up with both heavy buttons on the first fighter.
    testing::ResetSession();
    Features("training_character=3");
    ASSERT_TRUE(ToTheFight(0x248));
    EXPECT_EQ(Byte(kP1 + kCharacter), 16);
    EXPECT_EQ(Byte(kP2 + kCharacter), 2);
}

// "Start over" in the fight returns to the fight's first frame: the next
// frame with the same input is the fight's second frame again.
TEST_F(Play, StartOverRepeatsTheFightsSecondFrame) {
    Features("training_character=2");
    ASSERT_TRUE(ToTheFight());
    Frame(0);  // the second fight frame
    std::vector<uint8_t> second;
    Archive a = Archive::ForSaving(second);
    m->Serialize(a);
    for (int i = 0; i < 40; ++i) Frame(kRight);
    StartOver(*m);
    Frame(0);
    std::vector<uint8_t> again;
    Archive b = Archive::ForSaving(again);
    m->Serialize(b);
    EXPECT_TRUE(second == again);
}

}  // namespace
}  // namespace arcrun

namespace arcrun {
namespace {

// The session's part saved mid-fight with a recording under way loads back
// whole, the board's snapshot with it.
TEST_F(Play, SavedMidFightWithARecording) {
    Features("training_character=3,dummy_record");
    ASSERT_TRUE(ToTheFight());
    for (int i = 0; i < 60; ++i) Frame(i % 8 < 4 ? kRight : kLP);
    std::vector<uint8_t> bytes;
    Archive out = Archive::ForSaving(bytes);
    TrainingState(out);
    EXPECT_FALSE(session::g_roundStart.empty());
    testing::ResetSession();
    Archive in = Archive::ForLoading(bytes, 0, 7);
    TrainingState(in);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(in.pos, bytes.size());
    std::vector<uint8_t> again;
    Archive back = Archive::ForSaving(again);
    TrainingState(back);
    EXPECT_TRUE(again == bytes);
}

}  // namespace
}  // namespace arcrun
