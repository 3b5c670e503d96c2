/*
 * Checks the drawing of the HUD's boxes and text panels down to single pixels. Tests hand lists to
 * SetBoxes and SetHud, which keep them outside the test; DrawHud then paints them into a Picture,
 * while HudPanels returns the text panels alone. Expected colours and places are worked out by
 * hand for single boxes and panels, and one CRC covers a whole scene. The lists must be set before
 * the drawing call, and the fixture empties them after each test.
 */
#include "port/menu/hud.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "tests/port/picture.h"

namespace {

using arcrun::HudBox;
using arcrun::HudLine;
using testpic::Picture;

// Pixels hold red in the low byte, then green, blue and alpha, so this panel background is red
// 0x14, green 0x16 and blue 0x1E, opaque.
constexpr uint32_t kPanel = 0xFF1E1614u;

// Publishes a HUD for one test and clears it afterwards, so tests do not see
// each other's lists.
class Hud : public ::testing::Test {
protected:
    // GoogleTest runs this even when a fatal assertion has ended the test body early, so the lists
    // are emptied after a failure too.
    void TearDown() override {
        arcrun::SetBoxes({});
        arcrun::SetHud({});
    }
};

// A translucent box has its inside blended and its outermost pixels drawn opaque as a frame; a box
// one pixel wide is blended with no frame. Probes look at corners and edges, and the count of
// changed pixels catches strays that no probe looks at.
TEST_F(Hud, BoxesBlendFrameAndClip) {
    constexpr uint32_t bg = 0xFF404040u;
    struct Probe {
        int x, y;
        uint32_t want;
    };
    struct Case {
        const char* name;
        HudBox box;
        std::vector<Probe> probes;
        int changed;  // pixels that differ from the background
    };
    // (200 x 48 + 64 x 207) / 255 = 89, (100 x 48 + 64 x 207) / 255 = 70, 64 x 207 / 255 = 51
    constexpr uint32_t blended48 = 0xFF334659u, opaque = 0xFF0064C8u;
    // The frame follows the box's own edges, not those of its visible part. The box at x -3 covers
    // columns -3 to 6, so column 0 is blended, column 6 is frame, and 7 columns x 5 rows = 35
    // pixels change. The box at 16,12 would end at column 25 and row 21, so the picture's corner
    // 19,15 counts as inside and is blended.
    const Case cases[] = {
        {"alpha 48: blended inside, opaque frame",
         {5, 5, 10, 8, 200, 100, 0, 48},
         {{6, 6, blended48}, {13, 11, blended48}, {5, 5, opaque}, {14, 12, opaque}, {5, 9, opaque},
          {14, 9, opaque}, {9, 5, opaque}, {9, 12, opaque}, {4, 5, bg}, {15, 5, bg}, {5, 13, bg}, {5, 4, bg}},
         80},
        {"one pixel wide: blended, no frame",
         {7, 0, 1, 16, 200, 100, 0, 48},
         {{7, 0, blended48}, {7, 15, blended48}, {6, 0, bg}, {8, 0, bg}},
         16},
        {"opaque: filled, no frame",
         {2, 2, 4, 3, 200, 100, 0, 255},
         {{2, 2, opaque}, {5, 4, opaque}, {3, 3, opaque}, {6, 2, bg}, {2, 5, bg}},
         12},
        {"x -3: left edge outside, right edge at column 6",
         {-3, 2, 10, 5, 200, 100, 0, 48},
         {{0, 3, blended48}, {5, 5, blended48}, {6, 3, opaque}, {0, 2, opaque}, {6, 6, opaque}, {7, 3, bg}},
         35},
        {"bottom-right corner: frame clipped to the picture",
         {16, 12, 10, 10, 200, 100, 0, 48},
         {{16, 12, opaque}, {19, 12, opaque}, {16, 15, opaque}, {19, 15, blended48}, {17, 13, blended48}},
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count needs a fresh background for each case, and SetBoxes must replace the earlier
        // list: a leftover box would raise the count.
        Picture p(20, 16, bg);
        arcrun::SetBoxes({c.box});
        port::DrawHud(p.pixels.data(), p.width, p.height);
        for (const Probe& pr : c.probes) EXPECT_EQ(p.At(pr.x, pr.y), pr.want) << pr.x << "," << pr.y;
        int changed = 0;
        for (uint32_t px : p.pixels) changed += px != bg;
        EXPECT_EQ(changed, c.changed);
    }

    // Alpha 0 without a frame (one pixel high) changes only the top byte.
    Picture clear(20, 16, 0x00404040u);
    // With weight 0 the blend gives (200 x 0 + 64 x 255) / 255 = 64, so the colour bytes stay
    // 0x40. A frame would show here as the box's full colour.
    arcrun::SetBoxes({{0, 3, 20, 1, 200, 100, 0, 0}});
    port::DrawHud(clear.pixels.data(), clear.width, clear.height);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(clear.At(x, 3), 0xFF404040u);
    EXPECT_EQ(clear.At(0, 2), 0x00404040u);

    // Boxes that miss the picture or have no area change nothing, even where
    // x + w would overflow 32 bits.
    const int32_t big = std::numeric_limits<int32_t>::max(), low = std::numeric_limits<int32_t>::min();
    // The first four boxes just touch the picture from outside: x -5 with width 5 covers columns
    // -5 to -1. The next three have a zero or negative size. For the rest, big + big would wrap to
    // -2 in 32 bits, and low + big is -1, still left of column 0.
    const std::vector<HudBox> nothing = {
        {20, 0, 5, 5, 255, 0, 0, 255},   {-5, 0, 5, 5, 255, 0, 0, 255},  {0, 16, 5, 5, 255, 0, 0, 255},
        {0, -5, 5, 5, 255, 0, 0, 255},   {3, 3, 0, 5, 255, 0, 0, 255},   {3, 3, 5, 0, 255, 0, 0, 255},
        {3, 3, -2, 5, 255, 0, 0, 255},   {big, 0, big, 5, 255, 0, 0, 9}, {low, 0, big, 5, 255, 0, 0, 9},
        {0, low, 5, big, 255, 0, 0, 9},
    };
    Picture p(20, 16, 0x00404040u);  // alpha-0 background: even the top byte must stay
    arcrun::SetBoxes(nothing);
    port::DrawHud(p.pixels.data(), p.width, p.height);
    for (uint32_t px : p.pixels) ASSERT_EQ(px, 0x00404040u);
}

// At scale 1 a panel is 6 pixels wide per plain letter plus 6, and 14 high. The anchor is a
// fraction of the picture; alignment -1 puts the panel's left edge there, 0 its centre, 1 its
// right edge. The place is cut to whole pixels and held inside the picture. For "abc" ending at
// 0.97, 0.97 x 384 = 372.48, less 24 is 348.48, so x is 348.
TEST_F(Hud, PanelsArePlacedByAnchorAndAlignment) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Want {
        int x, y, w, h;
    };
    struct Case {
        const char* name;
        int width, height;
        HudLine line;
        // No value means no panel is made: text that does not fit is left out whole, not cut.
        std::optional<Want> want;
    };
    // 63 letters need 63 x 6 + 6 = 384 pixels, just the picture's width; one more needs 390.
    const std::string fits(63, 'x'), tooWide(64, 'x');
    // The scales fit height / 224 rounded to nearest, halves up, and at least 1: 560 / 224 = 2.5
    // gives 3. The anchor 3e38 is finite, so it is held to the far edge, 384 - 24 = 360, although
    // 3e38 x 384 is beyond float's range; infinities and NaN read as 0.
    const Case cases[] = {
        {"three letters at scale 1: 24 x 14", 384, 224, {0.5f, 0.5f, -1, "abc"}, Want{192, 112, 24, 14}},
        {"ends at x 0.97", 384, 224, {0.97f, 0.1f, 1, "abc"}, Want{348, 22, 24, 14}},
        {"starts at x 0.03", 384, 224, {0.03f, 0.1f, -1, "abc"}, Want{11, 22, 24, 14}},
        {"centred", 384, 224, {0.5f, 0.2f, 0, "abcde"}, Want{174, 44, 36, 14}},
        {"y 0.99 pushed up to the last row", 384, 224, {0.5f, 0.99f, 0, "abc"}, Want{180, 210, 24, 14}},
        {"centred at the left edge", 384, 224, {0, 0, 0, "abc"}, Want{0, 0, 24, 14}},
        {"anchors beyond the picture", 384, 224, {1.5f, -0.5f, -1, "abc"}, Want{360, 0, 24, 14}},
        {"NaN x reads as 0", 384, 224, {nan, 0.5f, -1, "abc"}, Want{0, 112, 24, 14}},
        {"infinite y reads as 0", 384, 224, {0.5f, inf, -1, "abc"}, Want{192, 0, 24, 14}},
        {"negative infinity ending there", 384, 224, {-inf, 0.5f, 1, "abc"}, Want{0, 112, 24, 14}},
        {"huge anchor", 384, 224, {3e38f, 3e38f, -1, "abc"}, Want{360, 210, 24, 14}},
        {"exactly the picture's width", 384, 224, {0.5f, 0.5f, 0, fits}, Want{0, 112, 384, 14}},
        {"wider than the picture", 384, 224, {0.5f, 0.5f, 0, tooWide}, std::nullopt},
        {"empty text", 384, 224, {0.5f, 0.5f, 0, ""}, std::nullopt},
        {"taller than the picture", 384, 10, {0, 0, -1, "abc"}, std::nullopt},
        {"below 112 lines: scale 1", 200, 100, {0, 0, -1, "abc"}, Want{0, 0, 24, 14}},
        {"448 lines: scale 2", 768, 448, {0.5f, 0.5f, -1, "abc"}, Want{384, 224, 48, 28}},
        {"560 lines: scale 3", 960, 560, {0, 0, -1, "abc"}, Want{0, 0, 72, 42}},
        {"a line feed is a glyph", 384, 224, {0, 0, -1, "a\nb"}, Want{0, 0, 24, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arcrun::SetHud({c.line});
        const std::vector<port::HudPanel> panels = port::HudPanels(c.width, c.height);
        if (!c.want) {
            EXPECT_TRUE(panels.empty());
            continue;
        }
        // Fatal, because panels[0] below needs the panel to exist.
        ASSERT_EQ(panels.size(), 1u);
        const port::HudPanel& p = panels[0];
        EXPECT_EQ(p.x, c.want->x);
        EXPECT_EQ(p.y, c.want->y);
        EXPECT_EQ(p.w, c.want->w);
        EXPECT_EQ(p.h, c.want->h);
        EXPECT_EQ(p.pixels.size(), size_t(p.w) * p.h);
    }

    // System-font text: width from its measure, height 14 whatever the text.
    arcrun::SetHud({{0, 0, -1, "Vorn \xc3\xa9"}});
    const std::vector<port::HudPanel> accented = port::HudPanels(384, 224);
    ASSERT_EQ(accented.size(), 1u);
    // The 6 is the margin of three pixels on either side, as in 3 x 6 + 6 = 24 for "abc".
    EXPECT_EQ(accented[0].w, static_cast<int>(recomp::text::TextWidth("Vorn \xc3\xa9", 1)) + 6);
    EXPECT_EQ(accented[0].h, 14);
}

// The expected panel is painted separately, with the text at 3,3 on the panel colour, and the
// whole pixel buffer must match, margins included.
TEST_F(Hud, PanelHoldsTextOnItsBackground) {
    arcrun::SetHud({{0.5f, 0.5f, -1, "abc"}});
    const std::vector<port::HudPanel> panels = port::HudPanels(384, 224);
    ASSERT_EQ(panels.size(), 1u);
    Picture want(24, 14, kPanel);
    want.Canvas().Text(3, 3, 1, 0, recomp::text::Color{255, 255, 255, 255}, "abc");
    EXPECT_TRUE(panels[0].pixels == want.pixels);
    EXPECT_EQ(testpic::Ink(want, kPanel).x0, 3);
}

TEST_F(Hud, LaterPanelsCoverEarlierOnesAndBoxes) {
    Picture p(384, 224, 0xFF808080u);
    arcrun::SetBoxes({{0, 0, 384, 224, 255, 0, 0, 255}});
    // Both lines share an anchor: 0.1 x 384 = 38.4 and 0.1 x 224 = 22.4, so both panels start at
    // 38,22. The first is 6 x 6 + 6 = 42 wide and the second 12, so the second hides only the
    // first 12 columns.
    arcrun::SetHud({{0.1f, 0.1f, -1, "wwwwww"}, {0.1f, 0.1f, -1, "i"}});
    port::DrawHud(p.pixels.data(), p.width, p.height);
    const std::vector<port::HudPanel> panels = port::HudPanels(384, 224);
    ASSERT_EQ(panels.size(), 2u);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 42; ++x) {
            // Each panel is indexed with its own width as row length. Its pixels must arrive
            // unchanged, so panels replace what lies below them and are not blended with it.
            const uint32_t want = x < 12 ? panels[1].pixels[y * 12 + x] : panels[0].pixels[y * 42 + x];
            ASSERT_EQ(p.At(38 + x, 22 + y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(p.At(37, 22), 0xFF0000FFu);  // the box around them
    EXPECT_EQ(p.At(80, 22), 0xFF0000FFu);
}

TEST_F(Hud, WholeHudGolden) {
    Picture p(512, 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 512; ++x)
            p.At(x, y) = 0xFF000000u | uint32_t(x / 2) | uint32_t(y) << 8 | uint32_t(96 + (x + y) % 64) << 16;
    std::vector<HudBox> boxes;
    // A frame meter strip near the bottom, offset by the side margin.
    for (int i = 0; i < 80; ++i) {
        // Four neighbouring boxes share a kind, and the kinds 0 to 3 repeat every 16 boxes. Boxes
        // are 4 wide and 5 apart, which leaves one background column between them.
        const uint8_t kind = static_cast<uint8_t>((i / 4) % 4);
        boxes.push_back({64 + i * 5, 200, 4, 8, uint8_t(kind == 1 ? 255 : 60), uint8_t(kind == 2 ? 255 : 60),
                         uint8_t(kind == 3 ? 255 : 60), 255});
    }
    // Hit boxes: pushes, vulnerability and an attack, framed over the scene.
    boxes.push_back({150, 90, 40, 80, 0, 255, 0, 48});
    boxes.push_back({140, 60, 60, 110, 0, 80, 255, 48});
    // Overlaps the box before it in columns 190 to 199, so the blended pixels there depend on the
    // order of drawing.
    boxes.push_back({190, 100, 50, 20, 255, 0, 0, 48});
    boxes.push_back({320, 70, 60, 100, 0, 80, 255, 48});
    // The wall guide lines: one pixel wide.
    boxes.push_back({64, 0, 1, 224, 255, 255, 255, 48});
    // Columns 64 and 447 are the first and last of a 384-wide area centred in 512.
    boxes.push_back({447, 0, 1, 224, 255, 255, 255, 48});
    arcrun::SetBoxes(boxes);
    // At 224 lines the panels are 14 high, and the anchors 0.25, 0.32 and 0.39 give rows 56, 71
    // and 87, so stacked panels do not touch.
    arcrun::SetHud({
        {0.03f, 0.25f, -1, "6 HP 12f"},
        {0.03f, 0.32f, -1, "2 MK 3f"},
        {0.03f, 0.39f, -1, "236 LP 8f"},
        {0.97f, 0.25f, 1, "4 18f"},
        {0.97f, 0.32f, 1, "1 LK 2f"},
        {0.5f, 0.1f, 0, "3 hits 48 damage"},
    });
    port::DrawHud(p.pixels.data(), p.width, p.height);
    p.Dump("hud_512x224");
    // Compares the whole picture at once; a mismatch prints the CRC that was found.
    EXPECT_EQ(p.Crc(), 0xB62EB145u) << std::hex << "crc 0x" << p.Crc();
}

}  // namespace
