/*
 * Connects this game to the registry: RegisterGame adds its feature and sets the hooks that run
 * around each frame. Before a frame the training code runs, then the button check in mode 0, then
 * the video settings are worked out from RAM and the display shape. After it, the training code
 * runs again and the guide lines join the published boxes.
 */
#include "game/registration.h"

#include "board/machine.h"
#include "game/game.h"
#include "game/training_session.h"

namespace arcrun {

namespace {

constexpr uint32_t kMode = 0xFF8009;
constexpr uint32_t kStage = 0xFF8C4F;
constexpr uint32_t kPlayerRecord[2] = {0xFF8400, 0xFF8800};
// Up with heavy punch and heavy kick.
constexpr uint16_t kBossButtons = 0x248;

bool FightScreen(uint8_t mode) { return mode == 8 || mode == 10 || mode == 12; }

// Joins two big-endian bytes and keeps the sign: FF FE reads as -2, which the test for zero or
// below in WidePicture relies on.
int16_t SignedWord(uint32_t a) { return int16_t(*Ram(a) << 8 | *Ram(a + 1)); }

void BossPick(const Machine& m) {
    for (int p = 0; p < 2; ++p) {
        const uint32_t base = kPlayerRecord[p];
        // All the bits of the mask must be held, and others do not matter: 0x24C passes, 0x240
        // does not.
        if (*Ram(base + 0x3DF) == 0 && (m.inputs[p] & kBossButtons) == kBossButtons) {
            *Ram(base + 0x3FF) = 10;
            *Ram(base + 0x40B) = 1;
        }
    }
}

// How the video fills the widened picture, from scratch every frame.
void WidePicture(Video& v) {
    const uint8_t mode = *Ram(kMode);
    const bool fight = FightScreen(mode);
    const int shape = FeatureValue("display_shape");
    const int stage = *Ram(kStage);
    const bool safe = fight && shape == 3, experimental = fight && shape == 4;
    // 64 columns on each side of 384 make the 512 of GamePictureWidth. That width depends on the
    // shape alone, so it stays 512 outside fights, where wide is 0.
    v.wide = fight && shape > 2 ? 64 : 0;
    if (stage == 1) {
        v.clipEdge = 237, v.clipLayer = 2, v.clipOrigin = 265, v.clipStep = 8;
    } else {
        v.clipEdge = 384, v.clipLayer = 1, v.clipOrigin = 0, v.clipStep = 1;
    }
    v.fadeMargins = 0;
    v.blankMargins = 0;
    // With shape 3, stage 1 gets clipping only, stage 12 clipping and square margins, stage 15
    // none of the three, and other stages clipping with mirrored holes.
    v.clipMargins = safe && stage != 15 ? 1 : 0;
    v.squareMargins = safe && stage == 12 ? 1 : 0;
    v.mirrorMarginHoles = safe && stage != 1 && stage != 12 && stage != 15 ? 1 : 0;
    v.mirrorHoles = experimental && stage != 1 ? 1 : 0;
    v.mirrorEdges = experimental && stage == 12 ? 1 : 0;
    v.flashCheck = mode == 10 && shape == 3 && (SignedWord(0xFF8478) <= 0 || SignedWord(0xFF8878) <= 0) ? 1 : 0;
}

// Two faint dashed lines on the first and last column of the game's own
// playfield in a wide fight.
void GuideLines(const Machine& m) {
    if (!FeatureOn("wall_helper") || m.video.wide == 0 || !FightScreen(*Ram(kMode))) return;
    // SetBoxes replaces the whole list, so the lines are added to a copy of what is already
    // published. The 18 heights from 8 to 212, two dashes each, make the 36 reserved.
    std::vector<HudBox> boxes = Boxes();
    boxes.reserve(boxes.size() + 36);
    for (int y = 8; y <= 212; y += 12) {
        for (int x : {64, 447}) boxes.push_back(HudBox{x, y, 1, 6, 80, 220, 255, 95});
    }
    SetBoxes(std::move(boxes));
}

}  // namespace

int GamePictureWidth() { return FeatureValue("display_shape") > 2 ? 512 : 384; }

void GameBeforeFrame(Machine& m) {
    TrainingBeforeFrame(m);
    if (*Ram(kMode) == 0) BossPick(m);
    WidePicture(m.video);
}

void GameAfterFrame(Machine& m) {
    // Has to come before GuideLines: a list of boxes published afterwards would wipe the lines
    // out.
    TrainingFrame(m);
    GuideLines(m);
}

void EasySelectVorn(Machine& m) {
    if (*Ram(kMode) == 0) BossPick(m);
}

void RegisterGame() {
    Game& game = TheGame();
    // Where the sound program's command table lies and how many codes it
    // has, for the custom soundtrack's music scan.
    game.soundTable = 0x9006;
    game.soundCount = 64;
    // Runs before the slots are set, so the assignments below win over any made in it.
    RegisterTraining();
    game.features.push_back(Feature{
        "wall_helper", "Display", "Wall helper",
        "Show the original 4:3 playfield limits as two faint dashed lines in wide fights. Useful for wall moves.", 0,
        {}});
    // The same test gates both, so training aids take effect just when running ahead is off.
    game.aidsActive = TrainingActive;
    game.runAheadOff = TrainingActive;
    game.beforeFrame = GameBeforeFrame;
    game.afterFrame = GameAfterFrame;
    game.serialize = TrainingState;
    game.pictureWidth = GamePictureWidth;
}

}  // namespace arcrun
