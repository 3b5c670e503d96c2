// Frame data: move measurement, advantage and the meter.
#include "game/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace arcrun::fight {
namespace {

// The values go by field order, so a field added in the middle of StepView would silently change
// what these mean. kHitBox is kMove with the last one, the attack box, set.
constexpr StepView kFree{0, 1, 0, 0, 0, 0};
constexpr StepView kMove{0, 0, 0, 1, 0, 0};
constexpr StepView kHitBox{0, 0, 0, 1, 0, 1};
constexpr StepView kStun{1, 0, 0, 0, 0, 0};

Frames Fresh() {
    Frames f{};
    f.Reset();
    return f;
}

// One frame of both players.
void Both(Frames& f, const StepView& p1, const StepView& p2) {
    f.Step(0, p1);
    f.Step(1, p2);
}

// A move of `length` frames by player 1 whose attack box shows on the
// frames listed (1-based), then a free frame.
void Move(Frames& f, int length, std::vector<int> active, int frozenOn = 0) {
    for (int i = 1; i <= length; ++i) {
        StepView v = kMove;
        for (int a : active) v.attackBox |= a == i;
        v.frozen = i == frozenOn;
        Both(f, v, kFree);
    }
    // The free frame ends the move; the measurement is taken on it, not on the move's last frame.
    Both(f, kFree, kFree);
}

TEST(Frames, MovesMeasured) {
    struct Case {
        int length;
        std::vector<int> active;
        int frozenOn;
        // Startup includes the first active frame: with the box on frames 3 and 4 of 14, startup
        // is 3, active 2 and recovery 14 - 4 = 10. Recovery counts from the last active frame, so
        // the gap in the second case, frames 4 and 5, is in none of the three numbers.
        unsigned startup, activeCount, recovery;
    } cases[] = {
        {14, {3, 4}, 0, 3, 2, 10},
        {14, {3, 6, 7}, 0, 3, 3, 7},  // a gap between active frames
        {5, {1}, 0, 1, 1, 4},
        // The frame after a frozen one is not counted, so the move's 15
        // frames count as 14 and the box on frame 4 is ignored.
        {15, {3, 4}, 3, 3, 1, 11},
    };
    for (const Case& c : cases) {
        Frames f = Fresh();
        Both(f, kFree, kFree);
        Move(f, c.length, c.active, c.frozenOn);
        const Frames::PlayerState& p = f.players[0];
        EXPECT_EQ(p.startup, c.startup) << c.length;
        EXPECT_EQ(p.active, c.activeCount) << c.length;
        EXPECT_EQ(p.recovery, c.recovery) << c.length;
        EXPECT_EQ(p.doneFrame, f.frame);
        EXPECT_EQ(p.kind, 0);
    }
    Frames f = Fresh();
    f.Step(0, kMove);
    f.Step(0, kFree);  // no active frame: not measured
    // doneFrame stays 0 as long as no move has been measured.
    EXPECT_EQ(f.players[0].doneFrame, 0u);
}

TEST(Frames, FrozenFrameKeepsItsKindOnTheNextFrame) {
    Frames f = Fresh();
    Both(f, kMove, kFree);
    StepView frozen = kHitBox;
    frozen.frozen = 1;
    Both(f, frozen, kFree);
    EXPECT_EQ(f.players[0].kind, uint8_t(FrameKind::Active));
    Both(f, kMove, kFree);  // not counted: still active, though no box
    EXPECT_EQ(f.players[0].kind, uint8_t(FrameKind::Active));
    // Three frames were stepped but two counted: the first and the frozen one. The frame after a
    // freeze is passed over, and the next one, without a box, is recovery.
    EXPECT_EQ(f.players[0].frames, 2);
    Both(f, kMove, kFree);
    EXPECT_EQ(f.players[0].kind, uint8_t(FrameKind::Recovery));
}

TEST(Frames, KindsOfStunAndBusy) {
    Frames f = Fresh();
    StepView other = kStun;
    other.stun = 2;
    Both(f, kStun, other);
    EXPECT_EQ(f.players[0].kind, uint8_t(FrameKind::Hit));
    EXPECT_EQ(f.players[1].kind, uint8_t(FrameKind::Other));
    // The first argument is the player who was struck, the second whether it was guarded. It turns
    // the same stun view from Hit into Guard on the next step.
    f.Contact(0, true);
    Both(f, kStun, kFree);
    EXPECT_EQ(f.players[0].kind, uint8_t(FrameKind::Guard));
    StepView busy{0, 0, 0, 0, 1, 0};
    Both(f, kFree, busy);
    EXPECT_EQ(f.players[1].kind, uint8_t(FrameKind::Busy));
    EXPECT_EQ(f.advantage.player, -1);  // the guard victim's attacker (player 2) was not free
}

// Player 1 hits player 2 on the attack's 3rd frame; the attacker is free
// `attackerFree` frames after the contact and the victim `victimFree`.
Frames Contact(int attackerFree, int victimFree) {
    Frames f = Fresh();
    Both(f, kFree, kFree);
    Both(f, kMove, kFree);
    Both(f, kMove, kFree);
    Both(f, kHitBox, kStun);
    f.Contact(1, false);
    // With 12 and 16 the attacker is free from i = 12 and the victim from i = 16, so the advantage
    // is 16 - 12 = +4. The loop runs to 17, one frame past the later of the two. With 18 and 16
    // the attacker is the later one, which gives -2.
    for (int i = 1; i < std::max(attackerFree, victimFree) + 2; ++i)
        Both(f, i >= attackerFree ? kFree : kMove, i >= victimFree ? kFree : kStun);
    return f;
}

TEST(Frames, AdvantageAfterAContact) {
    struct Case {
        int attackerFree, victimFree;
        int player, frames;
        const char* line;
    } cases[] = {
        {12, 16, 0, 4, "+4 on hit"},
        {18, 16, 0, -2, "-2 on hit"},
    };
    for (const Case& c : cases) {
        Frames f = Contact(c.attackerFree, c.victimFree);
        EXPECT_EQ(f.advantage.player, c.player);
        EXPECT_EQ(f.advantage.frames, c.frames);
        EXPECT_EQ(f.advantage.guard, 0);
        std::vector<HudLine> lines;
        std::vector<HudBox> boxes;
        f.Hud(true, false, lines, boxes, 0.7f, 193, 384, 0);
        // The measured move may add a line of its own, so only the first line is certain to be the
        // advantage.
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(lines[0].align, -1);
        EXPECT_TRUE(boxes.empty());
    }
    // The advantage stays 300 frames (the move's line, measured 4 frames
    // before it, is gone by then).
    Frames f = Contact(12, 16);
    // The advantage is set at i = 16 and Contact steps one frame more, so after 298 frames its age
    // is 299, the last on which it shows. The next frame makes it 300.
    for (int i = 0; i < 298; ++i) Both(f, kFree, kFree);
    std::vector<HudLine> lines;
    std::vector<HudBox> boxes;
    f.Hud(true, false, lines, boxes, 0.7f, 193, 384, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "+4 on hit");
    Both(f, kFree, kFree);
    lines.clear();
    f.Hud(true, false, lines, boxes, 0.7f, 193, 384, 0);
    EXPECT_TRUE(lines.empty());
}

TEST(Frames, MeasuredMoveLine) {
    Frames f = Fresh();
    Move(f, 14, {3, 4});
    std::vector<HudLine> lines;
    std::vector<HudBox> boxes;
    f.Hud(true, false, lines, boxes, 0.7f, 193, 384, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "startup 3  active 2  recovery 10");
    // The move's line keeps its place 0.065 below the given height even when no advantage is
    // shown.
    EXPECT_FLOAT_EQ(lines[0].y, 0.7f + 0.065f);
}

TEST(Frames, MeterKeepsTheLast60BusyFramesAndRestartsAfter30Idle) {
    Frames f = Fresh();
    // 10 active and 60 recovery frames make 70; the meter keeps the latest 60, all of them
    // recovery for player 1.
    for (int i = 0; i < 70; ++i) Both(f, i < 10 ? kHitBox : kMove, kFree);
    EXPECT_EQ(f.meterLength, 60);
    EXPECT_EQ(f.meter[0][0], uint8_t(FrameKind::Recovery));  // the 10 active frames dropped
    EXPECT_EQ(f.meter[1][59], uint8_t(FrameKind::Free));

    struct Case {
        int gap;
        int length;
    } cases[] = {{29, 4}, {30, 1}};
    for (const Case& c : cases) {
        Frames g = Fresh();
        for (int i = 0; i < 3; ++i) Both(g, kMove, kFree);
        for (int i = 0; i < c.gap; ++i) Both(g, kFree, kFree);
        // A column is added when either player is busy, and idle frames add none. After 29 idle
        // frames the 3 old columns stay and this one makes 4; after 30 the meter starts again with
        // 1.
        Both(g, kFree, kMove);
        EXPECT_EQ(g.meterLength, c.length) << c.gap;
        EXPECT_EQ(g.meter[1][c.length - 1], uint8_t(FrameKind::Startup));
    }
}

TEST(Frames, MeterBoxesCentredOnTheGamesColumns) {
    Frames f = Fresh();
    Both(f, kHitBox, kStun);
    Both(f, kMove, kFree);
    for (int wide : {0, 64}) {
        std::vector<HudLine> lines;
        std::vector<HudBox> boxes;
        f.Hud(false, true, lines, boxes, 0.7f, 193, 384, wide);
        EXPECT_TRUE(lines.empty());
        ASSERT_EQ(boxes.size(), 5u);
        // 60 columns at a pitch of 6 take 360 of the 384 pixels, which leaves 12 on each side;
        // wide moves everything right by that much. The background reaches 2 pixels past the
        // boxes: 359 + 4 = 363 wide, and 5 + 1 + 5 + 4 = 15 high for the two rows.
        const int x0 = 12 + wide;
        const HudBox& bg = boxes[0];
        EXPECT_EQ(std::vector<int>({bg.x, bg.y, bg.w, bg.h, bg.r, bg.g, bg.b, bg.a}),
                  std::vector<int>({x0 - 2, 191, 363, 15, 10, 12, 18, 200}));
        const HudBox& active = boxes[1];  // player 1, column 0
        EXPECT_EQ(std::vector<int>({active.x, active.y, active.w, active.h, active.r, active.g, active.b, active.a}),
                  std::vector<int>({x0, 193, 5, 5, 240, 60, 60, 255}));
        EXPECT_EQ(boxes[2].x, x0 + 6);  // recovery
        EXPECT_EQ(boxes[2].b, 250);
        // The boxes come row by row after the background: two columns for player 1, then two for
        // player 2, whose row is 6 pixels lower.
        const HudBox& hit = boxes[3];  // player 2's row
        EXPECT_EQ(std::vector<int>({hit.x, hit.y, hit.r, hit.g, hit.b}), std::vector<int>({x0, 199, 250, 210, 60}));
        EXPECT_EQ(boxes[4].r, 40);  // free
    }
}

TEST(Frames, ClassifyCountsTheMoveWithoutTheFrameNumber) {
    Frames f = Fresh();
    EXPECT_EQ(f.Classify(0, kMove), int(FrameKind::Startup));
    EXPECT_EQ(f.Classify(0, kHitBox), int(FrameKind::Active));
    EXPECT_EQ(f.Classify(0, kFree), int(FrameKind::Free));
    // Classify advances the move's own count, so the box on its second frame gives startup 2. The
    // frame number, the meter and the stored kind stay untouched.
    EXPECT_EQ(f.players[0].startup, 2);
    EXPECT_EQ(f.frame, 0u);
    EXPECT_EQ(f.meterLength, 0);
    EXPECT_EQ(f.players[0].kind, 0);
}

}  // namespace
}  // namespace arcrun::fight
