// The training tools on the test set's stand-in fight, chosen at boot by
// holding both start buttons: boxes from the running program's tables,
// frame data from its states and health, the dummy working player 2.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "board/machine.h"
#include "game/frames.h"
#include "game/training.h"
#include "tests/board/test_program.h"

namespace arcrun {
namespace {

using testing::RamWord;
using testing::TestSet;

// Bases of the two fighters' RAM blocks. The drawable object starts 0x4E into a block, so 0x51,
// 0x54 and 0x60 here are 3, 6 and 0x12 from the object.
constexpr uint32_t kFighter[2] = {0xFF8400, 0xFF8800};
// Start of eight projectile slots, 0xC0 bytes apart.
constexpr uint32_t kSlots = 0xFF97A2;
constexpr uint16_t kRight = 0x01, kLeft = 0x02, kDown = 0x04, kUp = 0x08, kLP = 0x10, kHP = 0x40, kHK = 0x200;

struct Box {
    int x, y, w, h, r, g, b;
    bool operator==(const Box&) const = default;
};

class Fight : public ::testing::Test {
protected:
    // Outlives TearDown, which clears the readers' RAM and program pointers before this machine is
    // destroyed.
    std::unique_ptr<Machine> m = std::make_unique<Machine>(TestSet());

    void SetUp() override {
        m->inputs[0] = m->inputs[1] = 0x0400;  // both starts held through the boot
        // Gives the boot at most five frames to reach the fight; the assertion below catches a
        // boot that did not.
        for (int i = 0; i < 5 && RamWord(*m, "fight_on") == 0; ++i) m->RunFrame();
        m->inputs[0] = m->inputs[1] = 0;
        // The box reader works through these global pointers, so they must point at this machine
        // before a test calls Read.
        SetRam(m->workRam.data());
        SetProgram(const_cast<uint8_t*>(m->m68k.program), m->m68k.programSize);
        ASSERT_EQ(RamWord(*m, "fight_on"), 1);
        m->RunFrame();
    }
    void TearDown() override {
        // A fault raised anywhere in the scripted play fails the test here, even if its own checks
        // passed.
        EXPECT_EQ(RamWord(*m, "fault_vector"), 0);
        SetRam(nullptr);
        SetProgram(nullptr, 0);
    }

    uint8_t Byte(uint32_t a) { return m->Read8(a); }
    uint16_t Word(uint32_t a) { return m->Read16(a); }
    // Big-endian: the high word sits at the lower address.
    uint32_t Long(uint32_t a) { return uint32_t(Word(a)) << 16 | Word(a + 2); }
    int State(int p) { return Byte(kFighter[p] + 0x51); }
    int X(int p) { return int16_t(Word(kFighter[p] + 0x54)); }
    // The program keeps health at several offsets; 0x7A is the copy used to detect hits.
    uint16_t Health(int p, uint32_t offset = 0x7A) { return Word(kFighter[p] + offset); }

    // The boxes the program's plain list for the object's current frame
    // says it shows.
    std::vector<Box> Expected(uint32_t object, bool projectile) {
        const int sx = int16_t(Word(object + 6)) - int(Word(0xFF8ED4));
        const int sy = 239 - int16_t(Word(object + 0x0A)) + int(Word(0xFF8ED8));
        const bool mirrored = Byte(object + 0x12) == 1;
        // Two steps: the object points at its current frame's record, whose first long is the
        // address of the box list.
        uint32_t list = Long(Long(object + 0x1A));
        std::vector<Box> out;
        // Entries are five bytes: kind, signed centre offsets, then half width and half height. A
        // kind of 0xFF ends the list.
        for (uint8_t kind; (kind = Byte(list)) != 0xFF; list += 5) {
            int dx = int8_t(Byte(list + 1));
            const int dy = int8_t(Byte(list + 2)), hw = Byte(list + 3), hh = Byte(list + 4);
            // Only the centre needs mirroring, since the box extends equally to both sides of it.
            if (mirrored) dx = -dx;
            // From centre to corner and size: with sx 100, dx 10 and hw 16 the box starts at x 94
            // and is 32 wide.
            Box b{sx + dx - hw, sy - dy - hh, 2 * hw, 2 * hh, 0, 0, 0};
            static constexpr uint8_t kFighterColours[3][3] = {{50, 220, 90}, {65, 145, 255}, {255, 60, 60}};
            const uint8_t* c = projectile ? (kind == 2 ? (const uint8_t*)"\xFF\x8C\x14" : (const uint8_t*)"\x32\xE6\xE6")
                                          : kFighterColours[kind];
            b.r = c[0], b.g = c[1], b.b = c[2];
            out.push_back(b);
        }
        return out;
    }
    std::vector<Box> Read(uint32_t object, bool projectile, bool& attack) {
        std::vector<HudBox> boxes;
        // The reader reports through attack whether it met an attack box. Opacity is checked below
        // because Box has no field for it.
        AddPlayerBoxes(object, 0, boxes, attack, projectile);
        std::vector<Box> out;
        for (const HudBox& b : boxes) {
            EXPECT_EQ(b.a, 48);
            out.push_back({b.x, b.y, b.w, b.h, b.r, b.g, b.b});
        }
        return out;
    }
};

// A scripted fight, each frame checked: every box the reader finds is one
// the program's tables give, and the frame data fed as the training session
// feeds it reads the light punch as the program plays it.
TEST_F(Fight, BoxesAndFrameDataFollowTheProgram) {
    fight::Frames frames{};
    frames.Reset();
    // Taken before the first scripted frame, so that frame cannot mistake the starting health for
    // a drop.
    uint16_t lastHealth[2] = {Health(0), Health(1)};
    std::set<int> facings[2], cameraX, cameraY;
    int projectileFrames = 0, decoyChecked = 0;
    std::vector<bool> punchAttack;

    auto frame = [&](uint16_t p1, uint16_t p2) {
        m->inputs[0] = p1;
        m->inputs[1] = p2;
        m->RunFrame();
        bool attack[2] = {false, false};
        for (int p = 0; p < 2; ++p) {
            const uint32_t object = kFighter[p] + 0x4E;
            ASSERT_EQ(Read(object, false, attack[p]), Expected(object, false)) << "frame " << m->frame;
            facings[p].insert(Byte(object + 0x12));
        }
        for (int i = 0; i < 8; ++i) {
            const uint32_t slot = kSlots + 0xC0 * uint32_t(i);
            // Only the exact header 0x0101 is compared as a projectile. Slot 7 under 0x0102 is
            // counted, so the end of the test can tell that such a slot was met.
            if (Word(slot) != 0x0101) {
                decoyChecked += i == 7 && Word(slot) == 0x0102;
                continue;
            }
            bool ignored = false;
            ASSERT_EQ(Read(slot, true, ignored), Expected(slot, true)) << "frame " << m->frame;
            ++projectileFrames;
        }
        cameraX.insert(Word(0xFF8ED4));
        cameraY.insert(Word(0xFF8ED8));
        if (State(0) == 6) punchAttack.push_back(attack[0]);
        for (int p = 0; p < 2; ++p) {
            const int s = State(p);
            // States 0 and 2 count as free to act; 8, 14 and 20 are passed as the reeling states.
            const uint8_t free = s == 0 || s == 2;
            frames.Step(p, fight::StepView{uint8_t(s == 8 || s == 14 || s == 20), free, 0, uint8_t(!free), 0,
                                           uint8_t(attack[p])});
        }
        // A hit is inferred from falling health, and reported only after both players have been
        // stepped for this frame. A rise is no contact.
        for (int p = 0; p < 2; ++p) {
            if (Health(p) < lastHealth[p]) frames.Contact(p, false);
            lastHealth[p] = Health(p);
        }
    };
    auto run = [&](int n, uint16_t p1, uint16_t p2 = 0) {
        // A failed ASSERT inside the lambda leaves only the lambda, so the loop itself must look
        // for the failure to stop the script.
        for (int i = 0; i < n && !HasFatalFailure(); ++i) frame(p1, p2);
    };

    run(5, 0);
    run(20, kRight);  // 300 -> 340, the camera follows
    run(1, kLP);
    run(20, 0);
    ASSERT_FALSE(HasFatalFailure());
    // Fourteen frames in state 6: two without an attack box, two with, ten without. Startup
    // includes the first active frame, hence 3, 2 and 10 below.
    EXPECT_EQ(punchAttack, (std::vector<bool>{false, false, true, true, false, false, false, false, false, false,
                                              false, false, false, false}));
    EXPECT_EQ(frames.players[0].startup, 3);
    EXPECT_EQ(frames.players[0].active, 2);
    EXPECT_EQ(frames.players[0].recovery, 10);
    EXPECT_EQ(frames.advantage.player, 0);
    EXPECT_EQ(frames.advantage.frames, 4);
    EXPECT_EQ(frames.advantage.guard, 0);
    for (uint32_t copy : {0x78u, 0x7Au, 0x20Au}) EXPECT_EQ(Health(1, copy), 144 - 12) << copy;

    run(10, 0, kDown);  // a crouching victim reels in state 20
    std::set<int> states;
    for (int i = 0; i < 20 && !HasFatalFailure(); ++i) {
        frame(i == 0 ? kLP : 0, kDown);
        states.insert(State(1));
    }
    EXPECT_TRUE(states.count(20));
    // The script's only up press; cameraY must take more than ten values by the end.
    run(1, kUp);
    run(45, 0);
    run(100, kLeft);  // 340 -> 140
    run(1, 0, kHP);  // a projectile from slot 0 towards player 1
    run(60, 0);
    EXPECT_EQ(Health(0), 144 - 10);
    run(150, kRight);  // past player 2: both facings turn
    run(1, kHK);
    // Forgets the crouching reaction, so state 8 can only come from the heavy kick.
    states.clear();
    for (int i = 0; i < 40 && !HasFatalFailure(); ++i) {
        frame(0, 0);
        states.insert(State(1));
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(states.count(8));
    EXPECT_GT(X(0), X(1));
    // Both facings must have occurred for both players, otherwise the mirrored branch of Expected
    // went untested for one of them.
    EXPECT_EQ(facings[0], (std::set<int>{0, 1}));
    EXPECT_EQ(facings[1], (std::set<int>{0, 1}));
    EXPECT_GT(cameraX.size(), 50u);
    EXPECT_GT(cameraY.size(), 10u);
    // These counts keep the test from passing with no projectile or decoy ever met.
    EXPECT_GT(projectileFrames, 30);
    EXPECT_GT(decoyChecked, 0);
}

// Player 1 works the dummy and records a walk and a punch while player 2
// faces left; replayed facing right, player 2 walks right and punches.
TEST_F(Fight, RecordedWalkAndPunchReplaysOnPlayer2Mirrored) {
    fight::Dummy dummy{};
    fight::DummySettings settings;
    settings.record = true;
    auto frame = [&](uint16_t p1) {
        // Rebuilt from the positions before the frame runs; equal x counts as player 2 facing
        // left.
        const fight::DummyView view{1, 0, uint8_t(X(1) >= X(0)), 0, 0, fight::Combos::kLongAgo, 0, 0};
        uint16_t a = p1, b = 0;
        // Step rewrites both words in place: while recording, player 1's buttons move to b and
        // leave a, so the machine must be given a and b, not p1.
        dummy.Step(a, b, view, settings);
        m->inputs[0] = a;
        m->inputs[1] = b;
        m->RunFrame();
    };
    for (int i = 0; i < 10; ++i) frame(kLeft);
    frame(kLP);
    EXPECT_EQ(State(1), 6);
    for (int i = 0; i < 15; ++i) frame(0);
    // Player 1 has not moved, so the walk reached player 2 alone: ten frames at 2 each, 400 to
    // 380.
    EXPECT_EQ(X(0), 300);
    EXPECT_EQ(X(1), 380);

    settings.record = false;
    frame(0);  // stops the recording: the trailing neutral frames go
    // Ten walking frames and one punch remain; the fifteen neutral ones after them were trimmed.
    EXPECT_EQ(dummy.slots[0].size(), 11u);
    // Drives the machine directly, so the dummy sees none of this. Player 1 covers 120 in 60
    // frames, from 300 to past player 2 at 380.
    for (int i = 0; i < 60; ++i) {
        m->inputs[0] = kRight;
        m->inputs[1] = 0;
        m->RunFrame();
    }
    ASSERT_GT(X(0), X(1));
    ASSERT_EQ(Byte(kFighter[1] + 0x4E + 0x12), 0);  // player 2 faces right now

    settings.replay = true;
    const int start = X(1);
    // The ten stored lefts come out as rights, because player 2 now faces the other way: 20 to the
    // right.
    for (int i = 0; i < 10; ++i) frame(0);
    EXPECT_EQ(X(1), start + 20);
    EXPECT_EQ(State(1), 0);
    // The eleventh entry is the punch, which has no direction to mirror.
    frame(0);
    EXPECT_EQ(State(1), 6);
}

}  // namespace
}  // namespace arcrun
