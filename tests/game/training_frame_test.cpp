// The training session after each frame, its commands and its saved part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board/archive.h"
#include "tests/game/session_fixture.h"

namespace arcrun {
namespace {

using namespace session;
using testing::SessionTest;

constexpr uint32_t kMode = 0xFF8009, kP1 = 0xFF8400, kP2 = 0xFF8800;

std::vector<uint8_t> Board(Machine& m) {
    std::vector<uint8_t> bytes;
    Archive a = Archive::ForSaving(bytes);
    m.Serialize(a);
    return bytes;
}

class AfterFrame : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Byte(kMode) = 10;
        for (uint32_t b : {kP1, kP2}) {
            SetWord(b + 0x4E, 0);  // no fighter object: no boxes
            SetWord(b + 0x7A, 144);
            Byte(b + 0x51) = 0;
        }
    }
    void Health(int p, int16_t h) { SetWord((p ? kP2 : kP1) + 0x7A, uint16_t(h)); }
};

// Each step: player 2's health and state before the after-frame work, and
// the readout it leaves.
TEST_F(AfterFrame, HitsFromHealthDrops) {
    struct Step {
        int frames;  // quiet frames before this one
        int16_t health;
        uint8_t state;
        uint16_t last, hits, combo;
    };
    const struct {
        const char* name;
        const char* features;
        std::vector<Step> steps;
    } cases[] = {
        {"one hit", "training_mode,training_health", {{0, 130, 14, 14, 1, 14}}},
        {"no aid, no hit", "training_mode", {{0, 130, 14, 0, 0, 0}}},
        {"chained at 40", "training_mode,training_health", {{0, 130, 14, 14, 1, 14}, {39, 118, 14, 12, 2, 26}}},
        {"new combo at 45", "training_mode,training_health", {{0, 130, 14, 14, 1, 14}, {44, 118, 14, 12, 1, 12}}},
        {"new combo in state 8", "training_mode,training_health", {{0, 130, 14, 14, 1, 14}, {39, 118, 8, 12, 1, 12}}},
        {"crouching reaction chains", "training_mode,training_health", {{0, 130, 20, 14, 1, 14}, {10, 120, 20, 10, 2, 24}}},
        // Below 0 is a hit of the whole drop, and the refill after it none.
        {"below zero and back", "training_mode,training_health", {{0, -7, 14, 151, 1, 151}, {0, 144, 0, 151, 1, 151}}},
        {"refill is no hit", "training_mode,training_health", {{0, 100, 14, 44, 1, 44}, {0, 144, 0, 44, 1, 44}}},
    };
    for (const auto& c : cases) {
        SetUp();
        Features(c.features);
        TrainingFrame(*m);  // the fight's first frame: snapshot and round reset
        for (const Step& s : c.steps) {
            for (int i = 0; i < s.frames; ++i) TrainingFrame(*m);
            Health(1, s.health);
            Byte(kP2 + 0x51) = s.state;
            TrainingFrame(*m);
            const auto& r = g_combos.players[1];
            EXPECT_EQ(r.last, s.last) << c.name;
            EXPECT_EQ(r.hits, s.hits) << c.name;
            EXPECT_EQ(r.combo, s.combo) << c.name;
            EXPECT_EQ(g_lastHealth[1], uint16_t(s.health)) << c.name;
        }
        EXPECT_EQ(g_combos.players[0].hits, 0) << c.name;
    }
}

TEST_F(AfterFrame, ReadoutAndInputHistoryOnTheHud) {
    Features("training_mode,training_health,training_combo_readout,training_input_display");
    TrainingFrame(*m);
    Health(1, 132);
    Byte(kP2 + 0x51) = 14;
    m->inputs[0] = 0x0010;
    TrainingFrame(*m);
    std::vector<std::string> texts;
    for (const HudLine& l : Hud()) texts.push_back(l.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(Hud()[0].text, "12");
    EXPECT_FLOAT_EQ(Hud()[0].x, 0.97f);
    EXPECT_FLOAT_EQ(Hud()[0].y, 0.17f);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "  1  5 LP"), texts.end());
}

// Equal x: player 1 counts as facing right, player 2 as facing left.
TEST_F(AfterFrame, FacingFromThePositions) {
    const struct {
        uint16_t x1, x2;
        uint8_t left1, left2;
    } cases[] = {{300, 300, 0, 1}, {300, 400, 0, 1}, {400, 300, 1, 0}, {0x8000, 10, 1, 0}};
    for (const auto& c : cases) {
        SetUp();
        Features("training_mode,training_input_display");
        SetWord(kP1 + 0x54, c.x1);
        SetWord(kP2 + 0x54, c.x2);
        TrainingFrame(*m);
        EXPECT_EQ(g_inputs.rows[0][0].facingLeft, c.left1) << c.x1 << " " << c.x2;
        EXPECT_EQ(g_inputs.rows[1][0].facingLeft, c.left2) << c.x1 << " " << c.x2;
    }
}

TEST_F(AfterFrame, SnapshotOnTheFirstFightFrameOnly) {
    Features("training_mode");
    Byte(kMode) = 8;
    TrainingFrame(*m);
    EXPECT_TRUE(g_roundStart.empty());
    EXPECT_FALSE(g_wasFighting);
    Byte(kMode) = 10;
    g_combos.Hit(0, 5, 0, false);
    TrainingFrame(*m);
    EXPECT_TRUE(g_wasFighting);
    ASSERT_FALSE(g_roundStart.empty());
    EXPECT_EQ(g_roundStart, Board(*m));
    EXPECT_EQ(g_combos.players[0].hits, 0);  // the round reset
    const std::vector<uint8_t> first = g_roundStart;
    ++Byte(0xFF0100);
    TrainingFrame(*m);
    EXPECT_EQ(g_roundStart, first);  // kept through the fight
    // Leaving the fight clears the flag and the HUD; the next fight takes a new one.
    SetHud({HudLine{0, 0, 0, "stale"}});
    Byte(kMode) = 12;
    TrainingFrame(*m);
    EXPECT_FALSE(g_wasFighting);
    EXPECT_TRUE(Hud().empty());
    Byte(kMode) = 10;
    TrainingFrame(*m);
    EXPECT_NE(g_roundStart, first);
    // The boot script and training off keep the HUD empty too.
    for (bool boot : {true, false}) {
        g_boot = boot;
        Features(boot ? "training_mode,training_input_display" : "training_input_display");
        TrainingFrame(*m);
        EXPECT_TRUE(Hud().empty());
        EXPECT_FALSE(g_wasFighting);
    }
}

TEST_F(SessionTest, StartResetsTheSessionAndTheBoard) {
    Features("training_stage=5,training_hitboxes,training_dummy=3");
    for (int i = 0; i < 3; ++i) m->RunFrame();
    g_dummyFrames = g_bootFrames = g_selectCycle = g_afterBootFrames = 9;
    g_selectDone = g_wasFighting = true;
    g_roundStart.assign(10, 1);
    g_combos.Hit(1, 5, 0, false);
    SetHud({HudLine{0, 0, 0, "x"}});
    Start(*m);
    EXPECT_EQ(m->frame, 0u);
    EXPECT_TRUE(g_boot);
    EXPECT_TRUE(FastForward());
    EXPECT_EQ(g_bootFrames + g_dummyFrames + g_selectCycle + g_afterBootFrames, 0);
    EXPECT_FALSE(g_selectDone || g_wasFighting);
    EXPECT_TRUE(g_roundStart.empty());
    EXPECT_EQ(g_combos.players[1].hits, 0);
    EXPECT_TRUE(Hud().empty());
    for (const char* on : {"training_mode", "training_health", "training_no_dizzy", "training_input_display",
                           "training_combo_readout", "training_hitboxes"})
        EXPECT_TRUE(FeatureOn(on)) << on;
    EXPECT_EQ(FeatureValue("training_stage"), 5);
    EXPECT_EQ(FeatureValue("training_dummy"), 3);
    EXPECT_FALSE(FeatureOn("training_frame_data"));
}

TEST_F(SessionTest, StartOverReturnsToTheSnapshot) {
    for (int i = 0; i < 3; ++i) m->RunFrame();
    // No snapshot, or training off: nothing happens.
    Features("training_mode");
    const std::vector<uint8_t> before = Board(*m);
    StartOver(*m);
    EXPECT_EQ(Board(*m), before);
    g_roundStart = before;
    Features("");
    m->RunFrame();
    const std::vector<uint8_t> later = Board(*m);
    StartOver(*m);
    EXPECT_EQ(Board(*m), later);

    // With a snapshot: the board as it was, the snapshot kept for another go.
    Features("training_mode");
    g_dummyFrames = 50;
    g_combos.Hit(1, 5, 0, false);
    StartOver(*m);
    EXPECT_EQ(Board(*m), before);
    EXPECT_EQ(g_roundStart, before);
    EXPECT_EQ(g_dummyFrames, 0);
    EXPECT_EQ(g_combos.players[1].hits, 0);

    // A damaged snapshot leaves the board whole and is dropped.
    for (size_t cut : {size_t(3), before.size() / 2, before.size() - 1}) {
        m->RunFrame();
        const std::vector<uint8_t> now = Board(*m);
        g_roundStart.assign(before.begin(), before.begin() + std::ptrdiff_t(cut));
        g_dummyFrames = 50;
        StartOver(*m);
        EXPECT_EQ(Board(*m), now) << cut;
        EXPECT_TRUE(g_roundStart.empty()) << cut;
        EXPECT_EQ(g_dummyFrames, 50) << cut;
    }
}

// --- the saved part --------------------------------------------------------

std::vector<uint8_t> Saved() {
    std::vector<uint8_t> bytes;
    Archive a = Archive::ForSaving(bytes);
    TrainingState(a);
    return bytes;
}

bool Load(std::vector<uint8_t> bytes) {
    Archive a = Archive::ForLoading(bytes, 0, 7);
    TrainingState(a);
    return a.ok;
}

// Distinct values in every variable.
void Fill(int k) {
    g_boot = true;
    g_bootFrames = 1000 + k;
    g_dummyFrames = 70 + k;
    g_wasFighting = true;
    g_lastHealth[0] = uint16_t(100 + k);
    g_lastHealth[1] = 0xFFF9;
    g_healDelay[0] = 3;
    g_healDelay[1] = 10;
    g_afterBootFrames = 250 + k;
    g_selectCycle = 7;
    g_selectPulse = uint16_t(0x10 + k);
    g_selectDone = true;
    g_inputs.Push(0, uint16_t(0x11 + k), false);
    g_combos.Hit(1, unsigned(20 + k), 0, false);
    g_dummy.slots[1].assign(3, uint16_t(k));
    g_frames.frame = uint32_t(500 + k);
    g_roundStart.assign(64 + size_t(k), uint8_t(k));
}

constexpr size_t kPulseAt = 34, kDoneAt = 36, kInputsAt = 37;

TEST(TrainingState, LayoutAndRoundTrip) {
    testing::ResetSession();
    Fill(1);
    const std::vector<uint8_t> saved = Saved();
    EXPECT_EQ(Saved(), saved);  // twice, nothing run between: the same bytes
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "RTMB");
    EXPECT_EQ(saved[4], 1);
    EXPECT_EQ(saved[5] | saved[6] << 8, 1001);
    EXPECT_EQ(saved[kPulseAt], 0x11);
    EXPECT_EQ(saved[kDoneAt], 1);
    EXPECT_EQ(saved[kInputsAt], 0x12);
    uint64_t length = 0;
    std::memcpy(&length, saved.data() + saved.size() - 65 - 8, 8);
    EXPECT_EQ(length, 65u);

    testing::ResetSession();
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Saved(), saved);

    // No snapshot saved: loading it empties the one in memory.
    testing::ResetSession();
    const std::vector<uint8_t> empty = Saved();
    Fill(2);
    ASSERT_TRUE(Load(empty));
    EXPECT_TRUE(g_roundStart.empty());
    testing::ResetSession();
}

TEST(TrainingState, DamagedStreams) {
    testing::ResetSession();
    Fill(1);
    const std::vector<uint8_t> saved = Saved();

    // A bad tag: every field still loads, the snapshot does not.
    std::vector<uint8_t> bad = saved;
    bad[0] = 'X';
    testing::ResetSession();
    Fill(3);
    EXPECT_FALSE(Load(bad));
    EXPECT_EQ(g_bootFrames, 1001);
    EXPECT_EQ(g_selectPulse, 0x11);
    EXPECT_EQ(g_combos.players[1].last, 21);
    EXPECT_EQ(g_roundStart.size(), 67u);

    // The stream ends after field 11: fields 2 to 11 load, the rest keep theirs.
    testing::ResetSession();
    Fill(3);
    EXPECT_FALSE(Load(std::vector<uint8_t>(saved.begin(), saved.begin() + kInputsAt)));
    EXPECT_EQ(g_bootFrames, 1001);
    EXPECT_EQ(g_selectPulse, 0x11);
    EXPECT_EQ(g_inputs.rows[0][0].input, 0x14);
    EXPECT_EQ(g_combos.players[1].last, 23);
    EXPECT_EQ(g_roundStart.size(), 67u);

    // Every shorter stream fails and leaves the snapshot alone.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        testing::ResetSession();
        Fill(3);
        EXPECT_FALSE(Load(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(cut)))) << cut;
        EXPECT_EQ(g_roundStart.size(), 67u) << cut;
    }
    testing::ResetSession();
}

// A value no session can hold is refused like a field that does not fit:
// the variable keeps its value, the load fails, later fields still load.
TEST(TrainingState, OutOfRangeFields) {
    struct Patch {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const Patch patches[] = {
        {"boot flag 2", 4, {2}},
        {"boot frames 1901", 5, {0x6D, 0x07, 0, 0}},
        {"boot frames -1", 5, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"boot frames huge", 5, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"fighting flag 0x80", 13, {0x80}},
        {"heal delay 11", 18, {11, 0, 0, 0}},
        {"heal delay -1", 22, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"select cycle 20", 30, {20, 0, 0, 0}},
        {"select done 3", kDoneAt, {3}},
    };
    testing::ResetSession();
    Fill(1);
    const std::vector<uint8_t> saved = Saved();
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = saved;
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + std::ptrdiff_t(p.at));
        testing::ResetSession();
        EXPECT_FALSE(Load(bytes)) << p.name;
        EXPECT_FALSE(g_boot && p.at == 4) << p.name;
        EXPECT_EQ(g_bootFrames, p.at == 5 ? 0 : 1001) << p.name;
        // The two delays are one field: either out of range refuses both.
        const bool delay = p.at == 18 || p.at == 22;
        EXPECT_EQ(g_healDelay[0], delay ? 0 : 3) << p.name;
        EXPECT_EQ(g_healDelay[1], delay ? 0 : 10) << p.name;
        EXPECT_EQ(g_selectCycle, p.at == 30 ? 0 : 7) << p.name;
        EXPECT_EQ(g_selectDone, p.at != kDoneAt) << p.name;
        EXPECT_EQ(g_selectPulse, 0x11) << p.name;
        EXPECT_EQ(g_combos.players[1].last, 21) << p.name;
        EXPECT_TRUE(g_roundStart.empty()) << p.name;
    }
    testing::ResetSession();
}

}  // namespace
}  // namespace arcrun

namespace arcrun {
namespace {

// On the test set's fight (both starts held through the boot): fighters'
// boxes only while drawn, projectiles only by their exact header, and the
// frame data seeing attack boxes that are not drawn.
TEST_F(SessionTest, BoxesOfFightersAndProjectiles) {
    m->inputs[0] = m->inputs[1] = 0x0400;
    for (int i = 0; i < 6; ++i) m->RunFrame();
    ASSERT_EQ(Byte(0xFF8009), 10);
    auto frame = [&](uint16_t p1) {
        m->inputs[0] = p1;
        m->inputs[1] = 0;
        TheGame().beforeFrame(*m);
        m->RunFrame();
        TheGame().afterFrame(*m);
        size_t drawn = 0;  // boxes of fighters and projectiles are the see-through ones
        for (const HudBox& b : Boxes()) drawn += b.a == 48;
        return drawn;
    };
    Features("training_mode,training_hitboxes");
    // Standing: four boxes each; slot 7 holds boxes under the header 0x0102.
    ASSERT_EQ(Word(0xFF97A2 + 7 * 0xC0), 0x0102);
    EXPECT_EQ(frame(0), 8u);
    // Heavy punch throws a projectile on its fourth frame: two boxes more.
    size_t most = 0;
    for (int i = 0; i < 8; ++i) most = std::max(most, frame(i == 0 ? 0x40 : 0));
    EXPECT_EQ(Word(0xFF97A2), 0x0101);
    EXPECT_EQ(most, 10u);

    // Not drawn, yet the frame data sees the punch's attack box.
    for (int i = 0; i < 60; ++i) frame(0);
    Features("training_mode,training_frame_meter");
    testing::ResetSession();
    size_t drawn = 0;
    for (int i = 0; i < 30; ++i) drawn += frame(i == 0 ? 0x10 : 0);
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(g_frames.players[0].startup, 3);
    EXPECT_EQ(g_frames.players[0].active, 2);
    EXPECT_FALSE(Boxes().empty());  // the meter's cells
}

}  // namespace
}  // namespace arcrun
