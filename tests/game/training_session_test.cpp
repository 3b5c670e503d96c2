// The training session's work before each frame: the boot script, the
// automatic fighter, the stage, and the fight upkeep.
#include <gtest/gtest.h>

#include "tests/game/session_fixture.h"

namespace arcrun {
namespace {

using namespace session;
using testing::ResetSession;
using testing::SessionTest;

// Plants values in the game's memory and in the session's own state, calls TrainingBeforeFrame
// once per simulated frame, then reads back the input words, memory and counters. The mode byte
// steers which step acts: 0 for the fighter choice, 4 for the stage, 10 for the fight upkeep,
// while a running boot script holds back the rest. Memory and inputs start from marker values such
// as 0x1234, 0x33 or 0x0300, so a step that should stay idle is caught if it writes. Features must
// be set before the first frame of a case, and ResetSession comes before it where counters would
// carry over.
constexpr uint32_t kMode = 0xFF8009, kP1 = 0xFF8400, kP2 = 0xFF8800;
// Input bits. The marker input 0x0300 used below shares none of them, so a frame's input can be
// told apart as passed through, released or pressed.
constexpr uint16_t kRight = 0x01, kLeft = 0x02, kDown = 0x04, kUp = 0x08, kConfirm = 0x10;

// Each case plants the frame number and runs a single frame, so the edges of every press are
// checked without playing 1,900 frames. A press lasts four frames: 1200 to 1203 give 0x800, and
// 1204 gives 0 again.
TEST_F(SessionTest, BootScriptReplacesBothInputsFrameByFrame) {
    const struct {
        int32_t n;
        uint16_t input;
        bool stillBooting;
    } cases[] = {{0, 0, true},           {1199, 0, true},      {1200, 0x800, true}, {1203, 0x800, true},
                 {1204, 0, true},        {1229, 0, true},      {1230, 0x400, true}, {1233, 0x400, true},
                 {1234, 0, true},        {1500, 0x400, true},  {1503, 0x400, true}, {1504, 0, true},
                 {1898, 0, true},        {1899, 0, false}};
    for (bool training : {false, true}) {
        Features(training ? "training_mode" : "");
        for (const auto& c : cases) {
            g_boot = true;
            g_bootFrames = c.n;
            SetFastForward(true);
            Byte(kMode) = 10;
            SetWord(0xFF8DCE, 0x1234);
            m->inputs[0] = 0x0013;
            m->inputs[1] = 0x0240;
            TrainingBeforeFrame(*m);
            EXPECT_EQ(m->inputs[0], c.input) << c.n;
            EXPECT_EQ(m->inputs[1], c.input) << c.n;
            EXPECT_EQ(g_bootFrames, c.n + 1) << c.n;
            EXPECT_EQ(g_boot, c.stillBooting) << c.n;
            EXPECT_EQ(FastForward(), c.stillBooting) << c.n;
            // Nothing else runs while the script runs, even in a fight.
            EXPECT_EQ(Word(0xFF8DCE), 0x1234) << c.n;
        }
        // The frame after the script runs the rest of the steps.
        m->inputs[0] = 0x0013;
        // Relies on the last case, 1899, having ended the script, and on mode 10 and the 0x1234
        // marker still being in place. Player 1's input now passes through, and the marker changes
        // only with training on.
        TrainingBeforeFrame(*m);
        EXPECT_EQ(m->inputs[0], 0x0013);
        EXPECT_EQ(Word(0xFF8DCE), training ? 0x9928 : 0x1234);
    }
}

// The expected presses follow the grid spelled out as kGrid in the next test: two rows of eight,
// with columns that wrap. Cursor 0 is in column 0 and target 10 in column 6, so two steps left
// beat six steps right.
TEST_F(SessionTest, PressTowardsTheTarget) {
    const struct {
        int cursor, target;
        uint16_t press;
    } cases[] = {
        {0, 13, kRight},  // four to the right and four to the left: right
        {0, 9, kLeft},    // one to the left by wrapping
        {0, 8, kDown},    // rows first
        {4, 8, kLeft},
        {9, 0, kRight},   // from column 7 round to column 0
        {0, 3, kRight},
        {0, 10, kLeft},
        {15, 1, kUp},
        {13, 13, kConfirm},
        {16, 0, 0},       // off the grid
        {200, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectPress(c.cursor, c.target), c.press) << c.cursor << " " << c.target;
}

// The automatic choice on a select screen whose cursor the test moves as
// the game would: 200 counted frames of waiting, then each press held four
// frames and released sixteen, the rows first.
TEST_F(SessionTest, AutomaticFighterWalksAndConfirms) {
    // Character numbers in screen order, eight to a row. They are not sequential, so a cursor
    // value has to be looked up here before its row and column are known.
    constexpr int kGrid[16] = {0, 1, 2, 3, 13, 14, 10, 9, 4, 5, 6, 7, 12, 15, 11, 8};
    // Stands in for the game's cursor. The lookup has no end check, so the cursor must be one of
    // the grid's numbers; it starts at 0 and afterwards only takes values returned from here.
    // Adding 7 modulo 8 steps left without going negative, and with two rows up and down both
    // switch to the other one.
    auto move = [&](int cursor, uint16_t press) {
        int i = 0;
        while (kGrid[i] != cursor) ++i;
        const int row = i / 8, column = i % 8;
        if (press == kRight) return kGrid[row * 8 + (column + 1) % 8];
        if (press == kLeft) return kGrid[row * 8 + (column + 7) % 8];
        if (press == kUp || press == kDown) return kGrid[(1 - row) * 8 + column];
        return cursor;
    };
    // Choices count from 1 and characters from 0: choice 14 is character 13, four columns from the
    // start either way, so the tie gives four rights and a confirm.
    const struct {
        int choice;
        std::vector<uint16_t> presses;
    } cases[] = {
        {14, {kRight, kRight, kRight, kRight, kConfirm}},
        {10, {kLeft, kConfirm}},
        {9, {kDown, kLeft, kConfirm}},
        {17, {kConfirm}},  // the hidden boss: its bytes, then character 0
        {1, {kConfirm}},
    };
    for (const auto& c : cases) {
        // Each choice needs the frame count back at its start, since the first press is expected
        // on exactly the 200th call.
        ResetSession();
        Features("training_mode,training_character=" + std::to_string(c.choice));
        Byte(kMode) = 0;
        Byte(0xFF8BDF) = 0;
        Byte(0xFF8BFF) = Byte(0xFF8C0B) = 0;
        std::vector<uint16_t> seen;
        uint16_t last = 0;
        int firstPress = 0;
        // 400 frames leave room for the longest case: five presses 20 frames apart start at 200
        // and the last at 280.
        for (int frame = 1; frame <= 400; ++frame) {
            m->inputs[1] = 0x0300;  // the player's own input, overwritten while choosing
            TrainingBeforeFrame(*m);
            if (frame < 200) {
                EXPECT_EQ(m->inputs[1], 0x0300) << frame;
                continue;
            }
            if (c.choice == 17) {
                EXPECT_EQ(Byte(0xFF8BFF), 10) << frame;
                EXPECT_EQ(Byte(0xFF8C0B), 1) << frame;
                Byte(0xFF8BFF) = Byte(0xFF8C0B) = 0;  // written again on every counted frame
            }
            const uint16_t input = m->inputs[1];
            // Until the choice is done, the player's input must never show through. Once it is
            // done, 0x0300 is accepted again, but anything else must still be a release or the
            // current press.
            if (!g_selectDone || input != 0x0300) {
                EXPECT_TRUE(input == 0 || input == g_selectPulse) << frame;
            }
            // Counts a press only on its first frame, after a release, so four held frames give
            // one entry and one cursor step. The cursor therefore moves while the press is still
            // held, and the input must not change because of it.
            if (input != 0 && input != 0x0300 && last == 0) {
                if (seen.empty()) firstPress = frame;
                seen.push_back(input);
                Byte(0xFF8BDF) = uint8_t(move(Byte(0xFF8BDF), input));
            }
            // The player's own input counts as a release here, as it is no press of the automatic
            // choice.
            last = input == 0x0300 ? 0 : input;
        }
        EXPECT_EQ(firstPress, 200) << c.choice;
        EXPECT_EQ(seen, c.presses) << c.choice;
        EXPECT_TRUE(g_selectDone) << c.choice;
        EXPECT_EQ(Byte(0xFF8BDF), c.choice == 17 ? 0 : c.choice - 1) << c.choice;
    }
}

TEST_F(SessionTest, AutomaticChoiceWaitsOutsideTheSelectScreen) {
    const struct {
        const char* features;
        uint8_t mode;
        int32_t counted;  // g_afterBootFrames after 250 frames
        bool pressed;
    } cases[] = {
        {"training_mode,training_character=3", 0, 250, true},
        {"training_mode,training_character=3", 4, 250, false},  // counts, but never presses
        {"training_mode", 0, 0, false},                         // no automatic choice: no count
        {"training_character=3", 0, 0, false},                  // training off
    };
    for (const auto& c : cases) {
        ResetSession();
        Features(c.features);
        Byte(kMode) = c.mode;
        Byte(0xFF8BDF) = 5;
        bool pressed = false;
        // 250 frames pass the 200-frame wait and stop inside the third press cycle, 240 to 259,
        // where the cycle count is expected to be nonzero.
        for (int i = 0; i < 250; ++i) {
            m->inputs[1] = 0x0300;
            TrainingBeforeFrame(*m);
            pressed |= m->inputs[1] != 0x0300;
        }
        EXPECT_EQ(g_afterBootFrames, c.counted) << c.features << " mode " << int(c.mode);
        EXPECT_EQ(pressed, c.pressed) << c.features << " mode " << int(c.mode);
        EXPECT_EQ(g_selectCycle != 0, c.pressed) << c.features;
    }
    // A cursor off the grid leaves the input and the cycle alone.
    ResetSession();
    Features("training_mode,training_character=3");
    Byte(kMode) = 0;
    Byte(0xFF8BDF) = 16;
    // Puts the count well past the 200-frame wait, so only the cursor being off the grid can hold
    // the press back.
    g_afterBootFrames = 500;
    m->inputs[1] = 0x0300;
    TrainingBeforeFrame(*m);
    EXPECT_EQ(m->inputs[1], 0x0300);
    EXPECT_EQ(g_selectCycle, 0);
}

// Stages count from 1 in the setting and from 0 in memory: 5 writes 4 and 16 writes 15, while 0
// means no choice and leaves the 0x33 markers. A written stage goes to two bytes and clears a
// third.
TEST_F(SessionTest, StageWrittenOnlyOnTheStageScreen) {
    const struct {
        const char* features;
        uint8_t mode;
        uint8_t stage;
    } cases[] = {
        {"training_mode,training_stage=5", 4, 4},  {"training_mode,training_stage=5", 0, 0x33},
        {"training_mode,training_stage=16", 4, 15}, {"training_mode,training_stage=0", 4, 0x33},
        {"training_mode,training_stage=1", 4, 0},   {"training_stage=5", 4, 0x33},
    };
    for (const auto& c : cases) {
        Features(c.features);
        Byte(kMode) = c.mode;
        Byte(0xFF8C4F) = Byte(0xFFE18B) = Byte(0xFF8C51) = 0x33;
        TrainingBeforeFrame(*m);
        EXPECT_EQ(Byte(0xFF8C4F), c.stage) << c.features << " mode " << int(c.mode);
        EXPECT_EQ(Byte(0xFFE18B), c.stage) << c.features;
        EXPECT_EQ(Byte(0xFF8C51), c.stage == 0x33 ? 0x33 : 0) << c.features;
    }
}

// Health is kept as the game reads it, signed: a fighter taken below 0 is
// refilled like one at 0.
TEST_F(SessionTest, HealthRefill) {
    // States 14, 20 and 8 set the delay to 10; the others count it down, and the refill to 144
    // comes when it reaches 0. Health of 1 or less is refilled at once whatever the state or
    // delay, and clears the knockout byte; 2 still waits. Health above 144, such as 200, is not
    // lowered.
    const struct {
        uint8_t state;
        int16_t health;
        int32_t delay;
        int16_t healthAfter;
        int32_t delayAfter;
        bool knockoutCleared;
    } cases[] = {
        {14, 60, 0, 60, 10, false},   {20, 60, 3, 60, 10, false},  {14, 1, 0, 144, 10, true},
        {14, -7, 0, 144, 10, true},   {8, 0, 0, 144, 10, true},    {0, 60, 10, 60, 9, false},
        {0, 60, 1, 144, 0, false},    {0, 143, 0, 144, 0, false},  {0, 144, 3, 144, 2, false},
        {0, 1, 5, 144, 4, true},      {2, -7, 5, 144, 4, true},    {0, -7, 0, 144, 0, true},
        {6, 0, 0, 144, 0, true},      {0, 2, 2, 2, 1, false},      {0, 200, 0, 200, 0, false},
    };
    for (const auto& c : cases) {
        for (int p = 0; p < 2; ++p) {
            ResetSession();
            Features("training_mode,training_health");
            Byte(kMode) = 10;
            const uint32_t me = p ? kP2 : kP1, other = p ? kP1 : kP2;
            Byte(me + 0x51) = c.state;
            // All three health words are planted and checked together, because a refill has to
            // bring each of them to 144.
            for (uint32_t o : {0x78u, 0x7Au, 0x20Au}) SetWord(me + o, uint16_t(c.health));
            // The other fighter is at full health and in state 0, so a cleared knockout byte can
            // only come from the fighter under test.
            SetWord(other + 0x7A, 144);
            Byte(other + 0x51) = 0;
            g_healDelay[p] = c.delay;
            Byte(0xFF82F2) = 1;
            TrainingBeforeFrame(*m);
            for (uint32_t o : {0x78u, 0x7Au, 0x20Au})
                EXPECT_EQ(int16_t(Word(me + o)), c.healthAfter) << int(c.state) << " " << c.health << " p" << p;
            EXPECT_EQ(g_healDelay[p], c.delayAfter) << int(c.state) << " " << c.health;
            EXPECT_EQ(Byte(0xFF82F2), c.knockoutCleared ? 0 : 1) << int(c.state) << " " << c.health;
        }
    }
    // Without the aid nothing is written.
    ResetSession();
    Features("training_mode");
    Byte(kMode) = 10;
    Byte(kP1 + 0x51) = 0;
    // 0xFFF9 is -7 as a signed word, a value the aid would have refilled at once.
    SetWord(kP1 + 0x7A, 0xFFF9);
    TrainingBeforeFrame(*m);
    EXPECT_EQ(Word(kP1 + 0x7A), 0xFFF9);
}

TEST_F(SessionTest, ReelingFighterRefilledOnTheTenthFrameAfter) {
    Features("training_mode,training_health");
    Byte(kMode) = 10;
    SetWord(kP2 + 0x7A, 144);
    SetWord(kP1 + 0x7A, 60);
    Byte(kP1 + 0x51) = 14;
    // The delay is set to 10 again on each of these frames rather than added up, so five reeling
    // frames still leave 10.
    for (int i = 0; i < 5; ++i) TrainingBeforeFrame(*m);
    Byte(kP1 + 0x51) = 0;
    // The delay falls from 10 to 9 on the first frame and reaches 0 on the tenth, which is the
    // frame that refills.
    for (int frame = 1; frame <= 10; ++frame) {
        TrainingBeforeFrame(*m);
        EXPECT_EQ(Word(kP1 + 0x7A), frame < 10 ? 60 : 144) << frame;
    }
}

TEST_F(SessionTest, FightUpkeepAndStances) {
    // Dizziness and meter are upheld for both fighters, but a stance touches only player 2's
    // input, replacing the whole word. The last row shows that the aids do nothing unless
    // training_mode is on too.
    const struct {
        const char* features;
        uint16_t dizzy;
        uint8_t meter;
        uint16_t p2;  // player 2's input word after a frame
    } cases[] = {
        {"training_mode", 77, 5, 0x0300},
        {"training_mode,training_no_dizzy", 0, 5, 0x0300},
        {"training_mode,training_full_meter", 77, 48, 0x0300},
        {"training_mode,training_dummy=1", 77, 5, 0},
        {"training_mode,training_dummy=2", 77, 5, kDown},
        {"training_dummy=2,training_no_dizzy", 77, 5, 0x0300},  // training off
    };
    for (const auto& c : cases) {
        ResetSession();
        Features(c.features);
        Byte(kMode) = 10;
        for (uint32_t b : {kP1, kP2}) {
            SetWord(b + 0xAA, 77);
            Byte(b + 0x302) = 5;
        }
        m->inputs[1] = 0x0300;
        TrainingBeforeFrame(*m);
        for (uint32_t b : {kP1, kP2}) {
            EXPECT_EQ(Word(b + 0xAA), c.dizzy) << c.features;
            EXPECT_EQ(Byte(b + 0x302), c.meter) << c.features;
        }
        EXPECT_EQ(m->inputs[1], c.p2) << c.features;
    }
}

TEST_F(SessionTest, JumpStanceUpFiveFramesInNinety) {
    Features("training_mode,training_dummy=3");
    Byte(kMode) = 10;
    for (int32_t counter = 1; counter <= 200; ++counter) {
        m->inputs[1] = 0x0010;
        TrainingBeforeFrame(*m);
        // The counter is raised before it is tested, so it is 1 on the first frame and the first
        // jump is up for only four frames, 1 to 4. Later ones get all five: 90 to 94, then 180 to
        // 184.
        const bool up = counter % 90 <= 4;
        EXPECT_EQ(m->inputs[1], up ? kUp : 0) << counter;
        EXPECT_EQ(g_dummyFrames, counter);
    }
    // Another mode leaves the counter; only Start and Start over reset it.
    Byte(kMode) = 8;
    TrainingBeforeFrame(*m);
    EXPECT_EQ(g_dummyFrames, 200);
}

}  // namespace
}  // namespace arcrun
