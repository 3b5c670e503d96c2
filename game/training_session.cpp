/*
 * Runs a practice session by steering the board from outside, through its input words and its RAM.
 * Start resets the board and arms a timed boot script; from then on TrainingBeforeFrame prepares
 * inputs and memory for each board frame, and TrainingFrame reads the result afterwards to feed
 * the trackers and publish the HUD. The two share the session globals, and the byte at kMode
 * decides which work applies, with 10 taken as a fight. The first frame of a fight is kept as a
 * snapshot, which StartOver loads back.
 */
#include "game/training_session.h"

#include <climits>
#include <cstdio>

#include "board/archive.h"
#include "board/machine.h"
#include "game/game.h"

namespace arcrun {

namespace session {

bool g_boot = false;
int32_t g_bootFrames = 0;
// Phase of the jumping dummy. It advances only in a fight with the jump choice set; Start and
// StartOver zero it, RoundReset does not.
int32_t g_dummyFrames = 0;
// What the previous TrainingFrame saw. The change from false to true marks a new fight and
// triggers the snapshot.
bool g_wasFighting = false;
uint16_t g_lastHealth[2] = {144, 144};
int32_t g_healDelay[2] = {0, 0};
int32_t g_afterBootFrames = 0;
// 0 means ready to choose a new press; 1 to 19 count through the hold and release of the current
// one.
int32_t g_selectCycle = 0;
uint16_t g_selectPulse = 0;
// Set once the confirming press has been let go, and kept until the next Start, so the second
// player's controls are then left alone.
bool g_selectDone = false;
fight::InputHistory g_inputs{};
fight::Combos g_combos = [] {
    fight::Combos c{};
    c.Reset();
    return c;
}();
fight::Dummy g_dummy{};
fight::Frames g_frames{};
// Empty means there is no round to go back to, and StartOver then does nothing.
std::vector<uint8_t> g_roundStart;

namespace {

constexpr uint32_t kMode = 0xFF8009;
constexpr uint32_t kStage = 0xFF8C4F;
constexpr uint32_t kStageZero = 0xFF8C51;
constexpr uint32_t kStageCopy = 0xFFE18B;
constexpr uint32_t kClock = 0xFF8DCE;
constexpr uint32_t kKnockout = 0xFF82F2;
constexpr uint32_t kCursor2 = 0xFF8BDF;
constexpr uint32_t kBossA2 = 0xFF8BFF;
constexpr uint32_t kBossB2 = 0xFF8C0B;
constexpr uint32_t kProjectiles = 0xFF97A2;
constexpr uint16_t kFullHealth = 144;

constexpr uint16_t kCoin = 0x0800, kStart = 0x0400;
constexpr uint16_t kRight = 0x01, kLeft = 0x02, kDown = 0x04, kUp = 0x08, kConfirm = 0x10;

// The select screen's two rows of character numbers.
constexpr int kGrid[2][8] = {{0, 1, 2, 3, 13, 14, 10, 9}, {4, 5, 6, 7, 12, 15, 11, 8}};

uint8_t Byte(uint32_t a) { return *Ram(a); }
void SetByte(uint32_t a, uint8_t v) { *Ram(a) = v; }
// The high byte comes first, as the 68000 stores words: bytes 0x01 and 0x2C read as 300.
uint16_t Word(uint32_t a) { return uint16_t(*Ram(a) << 8 | *Ram(a + 1)); }
void SetWord(uint32_t a, uint16_t v) {
    *Ram(a) = uint8_t(v >> 8);
    *Ram(a + 1) = uint8_t(v);
}

bool Reeling(uint8_t state) { return state == 8 || state == 14 || state == 20; }

// When the character has no cell, row and column are left at 2 and 8, outside the grid, so they
// may be used only after a true result.
bool Place(int character, int& row, int& column) {
    for (row = 0; row < 2; ++row)
        for (column = 0; column < 8; ++column)
            if (kGrid[row][column] == character) return true;
    return false;
}

// Counters that a long session must not run past their type's end.
void CountUp(int32_t& n) {
    // Holding at the maximum also keeps the count non-negative, which loading a saved state
    // demands of these counters.
    if (n < INT32_MAX) ++n;
}

void Refill(uint32_t base) {
    SetWord(base + 0x78, kFullHealth);
    SetWord(base + 0x7A, kFullHealth);
    SetWord(base + 0x20A, kFullHealth);
}

void ClearHud() {
    SetHud({});
    SetBoxes({});
}

void AutomaticFighter(Machine& m) {
    const int choice = FeatureValue("training_character");
    if (choice < 1 || choice > 17) return;
    CountUp(g_afterBootFrames);
    // The count is raised before this test, so the 200th call is the first that can act.
    if (g_afterBootFrames <= 199 || Byte(kMode) != 0) return;
    int target = choice - 1;
    // The boss has no cell on the grid, so the cursor is sent to character 0 while these two bytes
    // are set. They are written before the g_selectDone check and so continue after the pick, as
    // long as the mode is 0.
    if (target == 16) {
        SetByte(kBossA2, 10);
        SetByte(kBossB2, 1);
        target = 0;
    }
    if (g_selectDone) return;
    // A press lasts four frames: the one that chose it and cycles 1 to 3. Cycles 4 to 18 release
    // it, and the call that wraps 19 to 0 goes straight on to the next choice, so presses start 19
    // frames apart.
    if (g_selectCycle != 0) {
        m.inputs[1] = g_selectCycle <= 3 ? g_selectPulse : 0;
        if (g_selectCycle >= 4 && g_selectPulse == kConfirm) g_selectDone = true;
        g_selectCycle = (g_selectCycle + 1) % kSelectSteps;
    }
    if (g_selectCycle == 0) {
        // The cursor is read afresh for each press, so a move that did not register is simply
        // tried again. With the cursor off the grid the cycle stays 0 and the next frame asks
        // again.
        const uint16_t press = SelectPress(Byte(kCursor2), target);
        if (press == 0) return;
        g_selectPulse = press;
        m.inputs[1] = press;
        g_selectCycle = 1;
    }
}

// Lets damage show before it is healed. Reeling keeps the wait at 10; a fighter left at 120 is
// refilled on the tenth frame after it stops reeling. At 1 or below there is no waiting, and the
// knockout byte is cleared as well.
void KeepHealth(int p) {
    const uint32_t base = kPlayer[p];
    int32_t& delay = g_healDelay[p];
    // Signed: a fighter taken below 0 is as empty as one at 0.
    const int16_t health = int16_t(Word(base + 0x7A));
    if (Reeling(Byte(base + 0x51))) {
        delay = kHealWait;
        if (health <= 1) {
            Refill(base);
            SetByte(kKnockout, 0);
        }
        return;
    }
    if (delay > 0) --delay;
    if (health > 143) return;
    if (delay == 0 || health <= 1) Refill(base);
    // Tests the health read before the refill; reading it again here would find 144 and leave the
    // knockout byte set.
    if (health <= 1) SetByte(kKnockout, 0);
}

void FightUpkeep(Machine& m) {
    SetWord(kClock, 0x9928);
    if (FeatureOn("training_health")) {
        KeepHealth(0);
        KeepHealth(1);
    }
    if (FeatureOn("training_no_dizzy"))
        for (uint32_t base : kPlayer) SetWord(base + 0xAA, 0);
    if (FeatureOn("training_full_meter"))
        for (uint32_t base : kPlayer) SetByte(base + 0x302, 48);
    switch (FeatureValue("training_dummy")) {
    case 1:
        m.inputs[1] = 0;
        break;
    case 2:
        m.inputs[1] = kDown;
        break;
    case 3:
        // Up is held while the remainder is 0 to 4. From zero that means counts 1 to 4, then 90 to
        // 94, and so on every 90 frames.
        CountUp(g_dummyFrames);
        m.inputs[1] = g_dummyFrames % 90 <= 4 ? kUp : 0;
        break;
    default:
        break;
    }
    // Built from trackers last updated after the previous board frame. The dummy runs after the
    // switch above, so what it leaves in the two words is what the board receives.
    fight::DummyView view{};
    view.fighting = 1;
    view.kind = g_frames.players[1].kind;
    view.facingLeft = Word(kPlayer[1] + 0x54) >= Word(kPlayer[0] + 0x54) ? 1 : 0;
    view.framesSinceHit = g_combos.players[1].framesSinceHit;
    unsigned short p1 = m.inputs[0], p2 = m.inputs[1];
    g_dummy.BeforeFrame(p1, p2, view);
    m.inputs[0] = p1;
    m.inputs[1] = p2;
}

// The whole board into or out of a byte vector; false when a load broke off.
bool Snapshot(Machine& m, std::vector<uint8_t>& bytes, bool saving) {
    Archive archive = saving ? Archive::ForSaving(bytes) : Archive::ForLoading(bytes, 0, 0);
    m.Serialize(archive);
    return archive.ok;
}

}  // namespace

// Moves between rows first, then along the row. From character 0 to 5 it gives down, then right
// from 4; from 0 to 9 it gives left, one step round the edge instead of seven.
uint16_t SelectPress(int cursor, int target) {
    if (cursor == target) return kConfirm;
    int cursorRow, cursorColumn, targetRow, targetColumn;
    if (!Place(cursor, cursorRow, cursorColumn) || !Place(target, targetRow, targetColumn)) return 0;
    if (cursorRow != targetRow) return targetRow == 0 ? kUp : kDown;
    // Non-negative remainders: column 0 to column 7 is one step left.
    const int right = ((targetColumn - cursorColumn) % 8 + 8) % 8;
    const int left = ((cursorColumn - targetColumn) % 8 + 8) % 8;
    return left < right ? kLeft : kRight;
}

// Leaves the snapshot, the boot script and the character choice alone, so it can run in the middle
// of a session.
void RoundReset() {
    g_combos.Reset();
    g_inputs = fight::InputHistory{};
    g_frames.Reset();
    g_dummy.Afresh();
    g_lastHealth[0] = g_lastHealth[1] = kFullHealth;
    g_healDelay[0] = g_healDelay[1] = 0;
}

}  // namespace session

using namespace session;

bool TrainingActive() { return FeatureOn("training_mode"); }

void TrainingBeforeFrame(Machine& m) {
    // Comes before the check that training is on, so a script once begun runs to its end and turns
    // fast-forward off again.
    if (g_boot) {
        const int32_t n = g_bootFrames;
        CountUp(g_bootFrames);
        if (n >= 1200 && n <= 1203) {
            m.inputs[0] = m.inputs[1] = kCoin;
            return;
        }
        const bool start = (n >= 1230 && n <= 1233) || (n >= 1500 && n <= 1503);
        m.inputs[0] = m.inputs[1] = start ? kStart : 0;
        // n is the count before this call, so the script ends on n = 1899 with g_bootFrames at
        // 1900, the highest value a loaded state may hold.
        if (n + 1 >= kBootLength) {
            g_boot = false;
            SetFastForward(false);
        }
        return;
    }
    if (!TrainingActive()) return;
    AutomaticFighter(m);
    const int stage = FeatureValue("training_stage") - 1;
    const uint8_t mode = Byte(kMode);
    if (stage >= 0 && mode == 4) {
        SetByte(kStage, uint8_t(stage));
        SetByte(kStageZero, 0);
        SetByte(kStageCopy, uint8_t(stage));
    }
    if (mode != 10) return;
    FightUpkeep(m);
}

void TrainingFrame(Machine& m) {
    if (!TrainingActive() || g_boot || Byte(kMode) != 10) {
        g_wasFighting = false;
        ClearHud();
        return;
    }
    if (!g_wasFighting) {
        // The snapshot holds the board after the fight's first frame. Emptying the vector first
        // keeps an earlier round's bytes out of it.
        g_roundStart.clear();
        Snapshot(m, g_roundStart, true);
        RoundReset();
    }
    g_wasFighting = true;
    std::vector<HudLine> lines;
    std::vector<HudBox> boxes;
    bool attack[2] = {false, false};

    const bool hitboxes = FeatureOn("training_hitboxes");
    const bool data = FeatureOn("training_frame_data");
    const bool meter = FeatureOn("training_frame_meter");
    const int wide = FeatureValue("display_shape") > 2 ? 64 : 0;
    // The frame data and meter need to know whether an attack box is out, so boxes are gathered
    // for them even when none are drawn.
    if (hitboxes || data || meter) {
        for (int p = 0; p < 2; ++p) {
            std::vector<HudBox> own;
            AddPlayerBoxes(kPlayer[p] + 0x4E, wide, own, attack[p], false);
            if (hitboxes) boxes.insert(boxes.end(), own.begin(), own.end());
        }
        if (hitboxes) {
            for (uint32_t i = 0; i < 8; ++i) {
                const uint32_t slot = kProjectiles + 0xC0 * i;
                if (Word(slot) != 0x0101) continue;
                bool ignored = false;
                AddPlayerBoxes(slot, wide, boxes, ignored, true);
            }
        }
    }
    for (int p = 0; p < 2; ++p) {
        const uint8_t s = Byte(kPlayer[p] + 0x51);
        fight::StepView view{};
        view.stun = Reeling(s) ? 1 : 0;
        view.free = s == 0 || s == 2 ? 1 : 0;
        // A reeling fighter has both stun and attacking set, since any state but 0 and 2 counts as
        // attacking here.
        view.attacking = s != 0 && s != 2 ? 1 : 0;
        view.attackBox = attack[p] ? 1 : 0;
        g_frames.Step(p, view);
    }
    g_combos.Frame();
    const bool health = FeatureOn("training_health");
    const bool readout = FeatureOn("training_combo_readout");
    for (int p = 0; p < 2; ++p) {
        // Signed on both sides: a refill after a fall below 0 is no hit.
        const int16_t h = int16_t(Word(kPlayer[p] + 0x7A));
        const int16_t last = int16_t(g_lastHealth[p]);
        // A drop from 144 to 130 is entered as a hit of 14, but only while training_health is on.
        if (health && h < last) {
            const uint8_t s = Byte(kPlayer[p] + 0x51);
            const bool chained = g_combos.players[p].framesSinceHit <= 44 && (s == 14 || s == 20);
            g_combos.Hit(p, unsigned(last - h), 0, chained);
            g_frames.Contact(p, false);
        }
        // Stored even when no hit is counted, so switching training_health on later does not
        // report old damage as a new hit.
        g_lastHealth[p] = uint16_t(h);
        if (readout) g_combos.Hud(p, lines, 0.17f, false, std::string(), false);
    }
    if (FeatureOn("training_input_display")) {
        const uint16_t x1 = Word(kPlayer[0] + 0x54), x2 = Word(kPlayer[1] + 0x54);
        g_inputs.Push(0, m.inputs[0], x2 < x1);
        g_inputs.Push(1, m.inputs[1], x2 >= x1);
        g_inputs.Hud(0, lines, 0.3f, 0.062f);
        g_inputs.Hud(1, lines, 0.3f, 0.062f);
    }
    g_frames.Hud(data, meter, lines, boxes, 0.7f, 193, 384, FeatureValue("display_shape") > 2 ? 64 : 0);
    g_dummy.Hud(lines, 0.17f);
    // Handed over last, because the frame data and the dummy still add to these lists just above.
    SetBoxes(std::move(boxes));
    SetHud(std::move(lines));
}

// Clears the old snapshot along with the counters, so StartOver cannot bring back an earlier
// session's round during the boot.
void Start(Machine& m) {
    for (const char* key : {"training_mode", "training_health", "training_no_dizzy", "training_input_display",
                            "training_combo_readout"})
        SetFeature(key, true);
    g_boot = true;
    g_dummyFrames = g_bootFrames = g_selectCycle = g_afterBootFrames = 0;
    g_selectPulse = 0;
    g_wasFighting = false;
    g_selectDone = false;
    RoundReset();
    g_roundStart.clear();
    ClearHud();
    m.Reset();
    SetFastForward(true);
}

// g_wasFighting is left as it is: used during a fight, the same snapshot serves again, while used
// outside one, the next fight frame takes a new snapshot.
void StartOver(Machine& m) {
    if (!TrainingActive() || g_roundStart.empty()) return;
    // The board as it stands, to go back to when the snapshot breaks off
    // part way: a half-loaded board would run on garbage.
    std::vector<uint8_t> kept;
    Snapshot(m, kept, true);
    if (!Snapshot(m, g_roundStart, false)) {
        Snapshot(m, kept, false);
        g_roundStart.clear();
        std::fprintf(stderr, "training: the round's snapshot is damaged; it was dropped\n");
        return;
    }
    g_dummyFrames = 0;
    RoundReset();
    ClearHud();
}

}  // namespace arcrun
