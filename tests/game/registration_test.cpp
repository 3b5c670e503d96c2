// The game's registration: its records and hooks, the hidden-boss pick, the
// wide-picture switches and the wall guide lines.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/game/session_fixture.h"

namespace arcrun {
namespace {

using testing::SessionTest;

// The hooks read this mode byte through work RAM, so a test picks the situation by writing it
// before calling beforeFrame.
constexpr uint32_t kMode = 0xFF8009;

// SetUp has already run RegisterGame, so this compares the real registration with the hand-written
// table in the fixture. Inserting or moving a feature shifts every later index and must be matched
// in that table.
TEST_F(SessionTest, RegistryRecordsInOrder) {
    const Game& game = TheGame();
    EXPECT_EQ(game.soundTable, 0x9006u);
    EXPECT_EQ(game.soundCount, 64u);
    // The registry the other tests build by hand is this one.
    ASSERT_EQ(game.features.size(), 17u);
    // The table has 26 rows, but only the first 17 are compared, because that is what RegisterGame
    // adds.
    for (size_t i = 0; i < game.features.size(); ++i) {
        const auto& row = fixture::kRegistry[i];
        EXPECT_STREQ(game.features[i].key, row.key) << i;
        EXPECT_STREQ(game.features[i].section, row.section) << i;
        EXPECT_EQ(game.features[i].flags, row.flags) << row.key;
    }
    // Choice counts include the entry for value 0, so 17 choices give the values 0 to 16. A null
    // last entry marks a feature without choices, where back() must not be called.
    const struct {
        const char* key;
        size_t choices;
        const char* last;
    } choices[] = {{"training_stage", 17, "Garrow"},
                   {"training_character", 18, "Vorn"},
                   {"training_dummy", 4, "Jump"},
                   {"dummy_slot", 3, "3"},
                   {"wall_helper", 0, nullptr}};
    for (const auto& c : choices) {
        const Feature* f = nullptr;
        for (const Feature& g : game.features)
            if (std::strcmp(g.key, c.key) == 0) f = &g;
        // Stops the test before the pointer is used if the key was not found.
        ASSERT_NE(f, nullptr) << c.key;
        ASSERT_EQ(f->choices.size(), c.choices) << c.key;
        if (c.last) {
            EXPECT_STREQ(f->choices.back(), c.last) << c.key;
        }
    }
    ASSERT_EQ(game.groups.size(), 2u);
    EXPECT_STREQ(game.groups[0].name, "Alternative modes");
    EXPECT_TRUE(game.groups[0].rootLink);
    EXPECT_STREQ(game.groups[1].parent, "Alternative modes");
    EXPECT_FALSE(game.groups[1].rootLink);
    ASSERT_EQ(game.commands.size(), 2u);
    EXPECT_STREQ(game.commands[0].label, "Start");
    EXPECT_EQ(game.commands[0].hotkey, 0u);
    EXPECT_EQ(game.commands[0].run, &Start);
    EXPECT_STREQ(game.commands[1].label, "Start over");
    EXPECT_EQ(game.commands[1].hotkey, 1u);
    EXPECT_EQ(game.commands[1].run, &StartOver);
    EXPECT_EQ(game.serialize, &TrainingState);
    EXPECT_EQ(game.aidsActive, &TrainingActive);
    EXPECT_EQ(game.runAheadOff, &TrainingActive);
}

TEST_F(SessionTest, TrainingAidsReadOffWithoutTheSession) {
    // The list sets both aids, yet they read as off because training_mode is not in it.
    // wall_helper is no training aid and keeps its value.
    Features("training_hitboxes,dummy_slot=2,wall_helper");
    EXPECT_FALSE(FeatureOn("training_hitboxes"));
    EXPECT_EQ(FeatureValue("dummy_slot"), 0);
    EXPECT_TRUE(FeatureOn("wall_helper"));
    EXPECT_FALSE(TheGame().runAheadOff());
    Features("training_mode,training_hitboxes,dummy_slot=2");
    EXPECT_TRUE(FeatureOn("training_hitboxes"));
    EXPECT_EQ(FeatureValue("dummy_slot"), 2);
    EXPECT_TRUE(TheGame().runAheadOff());
    // Both rows are exclusive, so switching on the second one turns the first off.
    SetFeature("dummy_replay", true);
    SetFeature("dummy_record", true);
    EXPECT_FALSE(FeatureOn("dummy_replay"));
}

TEST_F(SessionTest, PictureWidthFollowsTheShapeOnly) {
    // Indexed by display_shape: shapes 0 to 2 keep 384 pixels, while 3 and 4 add 64 on each side
    // for 512.
    const int widths[] = {384, 384, 384, 512, 512};
    for (int shape = 0; shape < 5; ++shape) {
        for (uint8_t mode : {0, 10}) {
            Features("display_shape=" + std::to_string(shape));
            Byte(kMode) = mode;
            EXPECT_EQ(TheGame().pictureWidth(), widths[shape]) << shape;
        }
    }
}

TEST_F(SessionTest, HiddenBossPick) {
    // The pick needs bits 0x200, 0x040 and 0x008 together, which make 0x248. Extra bits do no
    // harm, as 0x3FF shows, while 0x048, 0x240 and 0x208 each lack one of the three. A cursor of
    // 3, or a mode of 4 or 10, blocks the pick even with the right input.
    const struct {
        int player;
        uint8_t cursor, mode;
        uint16_t input;
        bool picked;
    } cases[] = {
        {0, 0, 0, 0x248, true},  {1, 0, 0, 0x248, true},  {0, 0, 0, 0x3FF, true},  {0, 0, 0, 0x048, false},
        {0, 0, 0, 0x240, false}, {0, 0, 0, 0x208, false}, {0, 3, 0, 0x248, false}, {0, 0, 4, 0x248, false},
        {1, 0, 10, 0x248, false},
    };
    // Runs every case twice, through the registered hook and by calling the function itself, so a
    // hook that stopped calling it would show up.
    for (bool own : {false, true}) {
        for (const auto& c : cases) {
            const uint32_t base = c.player ? 0xFF8800 : 0xFF8400;
            Byte(kMode) = c.mode;
            // Clears both players' bytes, since a pick left by the previous case would otherwise
            // pass for a new one.
            for (uint32_t b : {0xFF8400u, 0xFF8800u}) {
                Byte(b + 0x3DF) = 0;
                Byte(b + 0x3FF) = Byte(b + 0x40B) = 0;
            }
            Byte(base + 0x3DF) = c.cursor;
            m->inputs[0] = m->inputs[1] = 0;
            m->inputs[c.player] = c.input;
            if (own)
                EasySelectVorn(*m);
            else
                TheGame().beforeFrame(*m);
            EXPECT_EQ(Byte(base + 0x3FF), c.picked ? 10 : 0) << c.player << " " << c.input;
            EXPECT_EQ(Byte(base + 0x40B), c.picked ? 1 : 0) << c.player << " " << c.input;
            const uint32_t other = c.player ? 0xFF8400 : 0xFF8800;
            // A pick must write only to the player who held the input.
            EXPECT_EQ(Byte(other + 0x3FF), 0);
        }
    }
}

TEST_F(SessionTest, WidePictureSwitches) {
    // wide; clip edge, layer, origin, step; clip, square, margin holes,
    // holes, edges.
    using Expect = std::array<int, 10>;
    // The values for an ordinary 384-pixel picture, in the same order as the array read back from
    // Video below. A new switch has to be added at the same position in both.
    constexpr Expect kPlain{0, 384, 1, 0, 1, 0, 0, 0, 0, 0};
    // The 64-pixel margins appear only for shapes 3 and 4 in modes 8, 10 and 12. Stage 1 brings
    // its own clip values (237, 2, 265, 8) even where the picture is not wide, as the rows with
    // shape 0 and with mode 0 show. Shape 3 turns on margin clipping on some stages, and shape 4
    // mirrors holes or edges instead.
    const struct {
        int shape;
        uint8_t mode, stage;
        Expect e;
    } cases[] = {
        {3, 0, 3, kPlain},
        {3, 4, 3, kPlain},
        {3, 8, 3, {64, 384, 1, 0, 1, 1, 0, 1, 0, 0}},
        {3, 10, 1, {64, 237, 2, 265, 8, 1, 0, 0, 0, 0}},
        {3, 12, 12, {64, 384, 1, 0, 1, 1, 1, 0, 0, 0}},
        {3, 10, 15, {64, 384, 1, 0, 1, 0, 0, 0, 0, 0}},
        {4, 10, 1, {64, 237, 2, 265, 8, 0, 0, 0, 0, 0}},
        {4, 8, 12, {64, 384, 1, 0, 1, 0, 0, 0, 1, 1}},
        {4, 12, 15, {64, 384, 1, 0, 1, 0, 0, 0, 1, 0}},
        {4, 10, 3, {64, 384, 1, 0, 1, 0, 0, 0, 1, 0}},
        {0, 10, 1, {0, 237, 2, 265, 8, 0, 0, 0, 0, 0}},
        {1, 10, 12, kPlain},
        {2, 12, 3, kPlain},
        {4, 0, 1, {0, 237, 2, 265, 8, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Features("display_shape=" + std::to_string(c.shape));
        Byte(kMode) = c.mode;
        Byte(0xFF8C4F) = c.stage;
        // Both health words stay above 0, so the flash check has no cause to switch on in the
        // shape 3 fights.
        SetWord(0xFF8478, 100);
        SetWord(0xFF8878, 100);
        Video& v = m->video;
        // Set to 1 beforehand, so reading 0 afterwards proves that the hook writes them each time.
        v.fadeMargins = v.blankMargins = v.flashCheck = 1;
        TheGame().beforeFrame(*m);
        const Expect got{v.wide,      v.clipEdge,      v.clipLayer,         v.clipOrigin,  v.clipStep,
                         v.clipMargins, v.squareMargins, v.mirrorMarginHoles, v.mirrorHoles, v.mirrorEdges};
        EXPECT_EQ(got, c.e) << "shape " << c.shape << " mode " << int(c.mode) << " stage " << int(c.stage);
        EXPECT_EQ(v.fadeMargins, 0);
        EXPECT_EQ(v.blankMargins, 0);
        EXPECT_EQ(v.flashCheck, 0);
    }
}

// The flash check watches only the fight itself in "Wide (safe)", once a
// fighter's health word is 0 or below.
TEST_F(SessionTest, FlashCheck) {
    // Either fighter is enough to start the check, and health 1 is still too high. Modes 8 and 12,
    // and shapes other than 3, keep it off even at health 0.
    const struct {
        int shape;
        uint8_t mode;
        int16_t p1, p2;
        uint8_t check;
    } cases[] = {
        {3, 10, 100, 0, 1}, {3, 10, 100, -5, 1}, {3, 10, 0, 100, 1}, {3, 10, 1, 1, 0},
        {3, 8, 0, 0, 0},    {3, 12, 0, 0, 0},    {4, 10, 0, 0, 0},   {2, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Features("display_shape=" + std::to_string(c.shape));
        Byte(kMode) = c.mode;
        // The health word is signed: -5 is stored as 0xFFFB, which would read as 65531 and never
        // count as defeated if taken as unsigned.
        SetWord(0xFF8478, uint16_t(c.p1));
        SetWord(0xFF8878, uint16_t(c.p2));
        TheGame().beforeFrame(*m);
        EXPECT_EQ(m->video.flashCheck, c.check) << c.shape << " " << int(c.mode) << " " << c.p1 << " " << c.p2;
    }
}

TEST_F(SessionTest, WallGuideLines) {
    // The lines need the feature, a wide shape and a mode that shows margins; leaving out one of
    // them gives an empty list.
    const struct {
        const char* features;
        uint8_t mode;
        size_t boxes;
    } cases[] = {
        {"wall_helper,display_shape=3", 10, 36}, {"wall_helper,display_shape=4", 8, 36},
        {"wall_helper,display_shape=3", 12, 36}, {"wall_helper,display_shape=3", 0, 0},
        {"wall_helper,display_shape=2", 10, 0},  {"display_shape=3", 10, 0},
    };
    for (const auto& c : cases) {
        Features(c.features);
        Byte(kMode) = c.mode;
        TheGame().beforeFrame(*m);
        TheGame().afterFrame(*m);
        ASSERT_EQ(Boxes().size(), c.boxes) << c.features << " mode " << int(c.mode);
    }
    // The last case above left the list empty, so a wide fight is set up again before the records
    // are examined.
    Features("wall_helper,display_shape=3");
    Byte(kMode) = 10;
    TheGame().beforeFrame(*m);
    TheGame().afterFrame(*m);
    for (size_t i = 0; i < 36; ++i) {
        const HudBox& b = Boxes()[i];
        // Lines come in pairs on the first and last column of the 384-pixel picture inside the
        // margins: 64 and 64 + 383 = 447. Pairs are 12 rows apart, so the last one, i = 35, is at
        // x 447 and y 8 + 12 * 17 = 212.
        EXPECT_EQ(b.x, i % 2 ? 447 : 64) << i;
        EXPECT_EQ(b.y, 8 + 12 * int(i / 2)) << i;
        EXPECT_EQ(b.w, 1);
        EXPECT_EQ(b.h, 6);
        EXPECT_EQ(b.r, 80);
        EXPECT_EQ(b.g, 220);
        EXPECT_EQ(b.b, 255);
        EXPECT_EQ(b.a, 95);
    }
    // With training on, the guide lines follow the training's boxes: the
    // test set's fight, chosen at boot by holding both start buttons.
    Features("wall_helper,display_shape=3,training_mode,training_hitboxes");
    // The session is put back before the board, because the boot that follows has to start
    // training from the beginning.
    testing::ResetSession();
    m->Reset();
    m->inputs[0] = m->inputs[1] = 0x0400;
    for (int i = 0; i < 6; ++i) m->RunFrame();
    m->inputs[0] = m->inputs[1] = 0;
    // Without reaching the fight there would be no training boxes, and the checks below would not
    // mean anything.
    ASSERT_EQ(Byte(kMode), 10);
    TheGame().beforeFrame(*m);
    m->RunFrame();
    TheGame().afterFrame(*m);
    const size_t total = Boxes().size();
    ASSERT_GT(total, 36u);
    // The guide lines are the last 36 records, so total - 36 is the first of them and total - 37
    // is the last training box, told apart by its alpha.
    EXPECT_EQ(Boxes()[total - 36].x, 64);
    EXPECT_EQ(Boxes()[total - 36].a, 95);
    EXPECT_NE(Boxes()[total - 37].a, 95);
}

}  // namespace
}  // namespace arcrun
