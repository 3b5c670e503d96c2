// The recording dummy fed frame by frame with given feature values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/training.h"

namespace arcrun::fight {
namespace {

constexpr unsigned short kRight = 0x01, kLeft = 0x02, kDown = 0x04, kUp = 0x08, kLP = 0x10;

struct DummyRig {
    Dummy dummy{};
    DummySettings settings;
    DummyView view{1, 0, 1, 0, 0, Combos::kLongAgo, 0, 0};

    // One frame; returns player 2's word after the dummy.
    unsigned short Frame(unsigned short p1 = 0, unsigned short p2 = 0) {
        dummy.Step(p1, p2, view, settings);
        last1 = p1;
        return p2;
    }
    std::string Hud() const {
        std::vector<HudLine> lines;
        dummy.Hud(lines, 0.17f);
        return lines.empty() ? "" : lines[0].text;
    }
    unsigned short last1 = 0;
};

TEST(Dummy, RecordingFacingRightReplaysMirroredFacingLeft) {
    DummyRig r;
    r.settings.record = true;
    r.view.facingLeft = 0;
    const unsigned short moves[] = {0, kRight, kRight | kLP, kLeft | kDown, 0};
    for (unsigned short m : moves) {
        EXPECT_EQ(r.Frame(uint16_t(m | 0x0400), 0x0800), 0x0800 | m);  // player 1's bits work player 2
        EXPECT_EQ(r.last1, 0x0400);  // ...and are taken from player 1
    }
    EXPECT_EQ(r.Hud(), "REC 1  0.1 s");
    r.settings.record = false;
    r.settings.replay = true;
    r.view.facingLeft = 1;
    // Neutral at both ends was trimmed; towards player 1 stays towards player 1.
    EXPECT_EQ(r.Frame(0, 0x0400), 0x0400 | kLeft);
    EXPECT_EQ(r.Hud(), "PLAY 1  0.0 / 0.1 s");
    EXPECT_EQ(r.Frame(), kLeft | kLP);
    EXPECT_EQ(r.Frame(), kRight | kDown);
    r.view.facingLeft = 0;
    for (int i = 0; i < 60; ++i) ASSERT_EQ(r.Frame(kUp, kUp), 0) << i;  // the pause after a loop
    EXPECT_EQ(r.Frame(), kRight);  // facing right again: as recorded
}

TEST(Dummy, NeutralRecordingIsEmptyAndReplaysNothing) {
    DummyRig r;
    r.settings.record = true;
    for (int i = 0; i < 30; ++i) r.Frame();
    r.settings.record = false;
    r.settings.replay = true;
    EXPECT_EQ(r.Frame(0, uint16_t(0x0400 | kUp)), 0x0400);  // no input, own high bits kept
    EXPECT_TRUE(r.dummy.slots[0].empty());
    EXPECT_EQ(r.Hud(), "nothing recorded");
    r.settings.guard = 1;  // guard rules still apply
    r.view.attacked = 1;
    EXPECT_EQ(r.Frame(), kRight | kDown);  // facing left: back is right
}

TEST(Dummy, RecordingStopsStoringAt1200Frames) {
    DummyRig r;
    r.settings.record = true;
    for (int i = 0; i < 1201; ++i) r.Frame(kLP);
    EXPECT_EQ(r.dummy.slots[0].size(), 1200u);
    EXPECT_EQ(r.Frame(kUp), kUp);  // player 1 keeps working the dummy
    EXPECT_EQ(r.Hud(), "REC 1  20.0 s");
}

TEST(Dummy, SlotChangedWhileRecordingGoesToTheNewSlotUnemptied) {
    DummyRig r;
    r.dummy.slots[1] = {kUp, 0};
    r.dummy.slots[2] = {kDown};
    r.settings.record = true;
    r.Frame(kLP);
    r.settings.slot = 1;
    r.Frame(0);
    r.Frame(kRight);
    r.Frame(0);
    EXPECT_EQ(r.Hud(), "REC 2  0.1 s");
    r.settings.record = false;
    r.Frame();
    EXPECT_EQ(r.dummy.slots[0], std::vector<unsigned short>{kLP});
    EXPECT_EQ(r.dummy.slots[1], (std::vector<unsigned short>{kUp, 0, 0, kRight}));  // trimmed at the end only
    EXPECT_EQ(r.dummy.slots[2], std::vector<unsigned short>{kDown});
}

TEST(Dummy, AnySlotDrawsOnlyAmongRecordedSlots) {
    DummyRig r;
    r.settings.replayAny = true;
    r.settings.slot = 2;
    const uint32_t seed = r.dummy.rng;
    r.Frame();
    EXPECT_EQ(r.dummy.rng, seed);  // nothing recorded: no number drawn
    EXPECT_EQ(r.dummy.replaySlot, 2);
    EXPECT_EQ(r.Hud(), "nothing recorded");

    DummyRig s;
    s.dummy.slots[0] = {kLP};
    s.dummy.slots[2] = {kUp};
    s.settings.replayAny = true;
    // The first draws from the start seed: 0xE124B63A % 2 = 0, 0x8B9A74AB % 2 = 1.
    EXPECT_EQ(s.Frame(), kLP);
    for (int i = 0; i < 60; ++i) s.Frame();
    EXPECT_EQ(s.Frame(), kUp);
}

TEST(Dummy, GeneratorIsXorshiftFromItsSeed) {
    Dummy d{};
    const unsigned expected[] = {0xE124B63A, 0x8B9A74AB, 0x64E1B3AC, 0x00174626, 0xF2ADBBAF, 0xFED75123};
    for (unsigned e : expected) EXPECT_EQ(d.Random(), e);
}

TEST(Dummy, ThreeEntryLoopPausesSixtyFrames) {
    DummyRig r;
    r.dummy.slots[0] = {kLeft, kLP, kDown};
    r.settings.replay = true;
    EXPECT_EQ(r.Frame(), kLeft);
    EXPECT_EQ(r.Frame(), kLP);
    EXPECT_EQ(r.Hud(), "PLAY 1  0.0 / 0.1 s");
    EXPECT_EQ(r.Frame(), kDown);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(r.Frame(0, kUp), 0) << i;
        ASSERT_EQ(r.Hud(), "PLAY 1  0.0 / 0.1 s");
    }
    EXPECT_EQ(r.Frame(), kLeft);
    EXPECT_EQ(r.dummy.position, 1u);
}

TEST(Dummy, PositionPastTheSlotEndEndsTheLoop) {
    DummyRig r;
    r.dummy.slots[0] = {kLeft, kLP, kDown};
    r.settings.replay = true;
    r.Frame();
    r.dummy.slots[0] = {kUp};  // recorded again, shorter, under the replay
    r.dummy.position = 2;
    EXPECT_EQ(r.Frame(), 0);
    EXPECT_EQ(r.dummy.position, 0u);
    EXPECT_EQ(r.dummy.pause, 60);

    DummyRig a;  // an answer whose slot emptied under it
    a.dummy.slots[0] = {kLP, kLP};
    a.settings.reversal = 2;
    a.view.kind = 4;
    a.Frame();
    a.view.kind = 0;
    EXPECT_EQ(a.Frame(), kLP);
    a.dummy.slots[0].clear();
    EXPECT_EQ(a.Frame(0, kUp), 0);  // no entry read; the answer is over
    EXPECT_EQ(a.dummy.reversal, 0);
    EXPECT_EQ(a.dummy.pause, 60);
}

TEST(Dummy, AnswersAfterHitStunWithAndWithoutTheCoin) {
    struct Case {
        int reversal;
        bool random;
        uint8_t before;  // kind before the free frame
        uint32_t seed;
        bool answers;
    } cases[] = {
        {2, false, 4, 0x2545F491, true},
        {2, false, 7, 0x2545F491, true},
        {2, false, 5, 0x2545F491, false},  // after guarding needs bit 0
        {1, false, 5, 0x2545F491, true},
        {1, false, 4, 0x2545F491, false},
        {0, false, 4, 0x2545F491, false},
        {2, true, 4, 0x2545F491, false},   // first draw 0xE124B63A: bit 8 clear
        {2, true, 4, 0x8B9A74AB, true},    // next draw 0x64E1B3AC: bit 8 set
    };
    for (const Case& c : cases) {
        DummyRig r;
        r.dummy.rng = c.seed;
        r.dummy.slots[0] = {kRight | kLP, kDown};
        r.settings.reversal = c.reversal;
        r.settings.reversalRandom = c.random;
        r.settings.crouch = false;
        r.view.kind = c.before;
        r.Frame(0, kUp);
        r.view.kind = 0;
        const unsigned short first = r.Frame(0, kUp);
        if (!c.answers) {
            EXPECT_EQ(first, kUp) << c.reversal << c.random << int(c.before);
            continue;
        }
        EXPECT_EQ(first, kRight | kLP) << c.reversal << int(c.before);  // played once, facing left as stored
        EXPECT_EQ(r.Frame(0, kUp), kDown);
        EXPECT_EQ(r.dummy.pause, 60);
        EXPECT_EQ(r.Frame(0, kUp), kUp);  // back to its own input
    }
}

TEST(Dummy, StancesCrouchOverJumpOverStand) {
    struct Case {
        bool stand, crouch, jump;
        unsigned short out;
    } cases[] = {
        {false, false, false, kRight},  // its own input
        {true, false, false, 0},
        {true, false, true, kUp},
        {true, true, true, kDown},
        {false, true, true, kDown},
    };
    for (const Case& c : cases) {
        DummyRig r;
        r.settings.stand = c.stand;
        r.settings.crouch = c.crouch;
        r.settings.jump = c.jump;
        EXPECT_EQ(r.Frame(kLP, uint16_t(0x0800 | kRight)), 0x0800 | c.out);
        EXPECT_EQ(r.last1, kLP);  // player 1 untouched outside recording
    }
}

TEST(Dummy, GuardAfterAHitHoldsItsDecisionForTheAttack) {
    DummyRig r;
    r.settings.guard = 2;
    r.view.attacked = 1;
    r.view.framesSinceHit = 89;
    EXPECT_EQ(r.Frame(), kRight | kDown);
    r.view.framesSinceHit = 200;  // decided for this attack already
    r.view.guardStanding = 1;
    EXPECT_EQ(r.Frame(), kRight);
    r.view.attacked = 0;
    r.Frame();
    r.view.attacked = 1;  // a new attack, long after the hit
    EXPECT_EQ(r.Frame(0, kUp), kUp);
    r.view.kind = 5;  // not guarding, yet in guard stun: keeps guarding
    EXPECT_EQ(r.Frame(0, kUp), kRight);
}

TEST(Dummy, AfreshKeepsRecordingsAndModes) {
    DummyRig r;
    r.dummy.slots[0] = {kLeft, kLP};
    r.settings.replay = true;
    r.Frame();
    r.dummy.stateFrames = 5;
    r.dummy.guardDecided = 1;
    const uint32_t rng = r.dummy.rng;
    r.dummy.Afresh();
    EXPECT_EQ(r.dummy.position, 0u);
    EXPECT_EQ(r.dummy.stateFrames, 0);
    EXPECT_EQ(r.dummy.guardDecided, 0);
    EXPECT_EQ(r.dummy.replaying, 1);
    EXPECT_EQ(r.dummy.rng, rng);
    EXPECT_EQ(r.dummy.slots[0].size(), 2u);
    EXPECT_EQ(r.Frame(), kLeft);  // from the start again
}

}  // namespace
}  // namespace arcrun::fight
