#include <gtest/gtest.h>

#include <vector>

#include "board/video/video.h"
#include "tests/board/video/video_rig.h"

namespace arcrun {
namespace {

using testing::VideoRig;
constexpr uint16_t H = kBackgroundPen;

// A line of 512 pens numbered by column, with holes at the given runs.
std::vector<uint16_t> Line(std::initializer_list<std::pair<int, int>> holes) {
    std::vector<uint16_t> pens(512);
    for (int i = 0; i < 512; ++i) pens[i] = uint16_t(i);
    for (auto [from, to] : holes)
        for (int i = from; i <= to; ++i) pens[i] = H;
    return pens;
}

TEST(VideoFillHoles, MirrorsAboutTheNearerNeighbour) {
    Video video;
    video.wide = 64;
    struct Case {
        const char* name;
        std::vector<uint16_t> line;
        bool marginsOnly;
        std::vector<std::pair<int, uint16_t>> expect;  // column, pen
    };
    const Case cases[] = {
        {"run at the start mirrors about its end", Line({{0, 9}}), false, {{9, 11}, {0, 20}, {5, 15}}},
        {"mirror source itself a hole", Line({{0, 9}, {20, 20}}), false, {{0, 10}, {1, 19}}},
        {"run inside, ties go left", Line({{100, 103}}), false, {{100, 98}, {101, 97}, {102, 106}, {103, 105}}},
        {"odd run: middle goes left", Line({{200, 202}}), false, {{200, 198}, {201, 197}, {202, 204}}},
        {"run inside, margins only", Line({{200, 202}}), true, {{200, H}, {201, H}, {202, H}}},
        {"run of 65 stays", Line({{200, 264}}), false, {{200, H}, {264, H}}},
        {"run of 64 fills", Line({{200, 263}}), false, {{200, 198}, {263, 265}}},
        {"run at the end mirrors about its start", Line({{508, 511}}), true, {{508, 506}, {511, 503}}},
        {"run wholly in the left margin", Line({{30, 40}}), true, {{30, 28}}},
        {"run reaching into the picture area", Line({{60, 70}}), true, {{60, H}, {70, H}}},
        {"run starting just inside the right margin", Line({{448, 450}}), true, {{448, 446}}},
        {"run starting on the last picture column", Line({{447, 450}}), true, {{447, H}}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> pens = c.line;
        video.FillHoles(pens.data(), 512, c.marginsOnly);
        for (auto [col, pen] : c.expect) EXPECT_EQ(pens[col], pen) << c.name << ", column " << col;
    }
}

TEST(VideoFillHoles, MirrorSourceOutsideTheLineUsesTheNeighbour) {
    Video video;
    video.wide = 64;
    std::vector<uint16_t> pens = Line({{3, 12}});
    video.FillHoles(pens.data(), 512, false);
    EXPECT_EQ(pens[3], 1);   // about column 2: 2 x 2 - 3 = 1
    EXPECT_EQ(pens[7], 2);   // 2 x 2 - 7 = -3: outside, takes column 2 itself
    EXPECT_EQ(pens[8], 18);  // about column 13: 2 x 13 - 8 = 18
}

// A rig drawing scroll layer 1 as a solid field of pen 1 over the picture
// area, nothing beyond the map tiles given.
struct WideRig : VideoRig {
    WideRig() {
        AllLayers();
        video.wide = 64;
        videoRegs[kRegVideoControl] = 0;  // layer 1 only
        // Both halves of the shared rows, for even and odd map columns.
        Pixels((1 | 0x20000) * 64ull, std::vector<uint8_t>(16, 1));
        Pixels((2 | 0x20000) * 64ull, std::vector<uint8_t>(16, 2));
        for (int c = 0; c < 64; ++c)
            for (int r = 0; r < 64; ++r) MapEntry(1, c, r, 1, 0);
    }
};

TEST(VideoWide, LineWidthAndLayerShift) {
    WideRig rig;
    // Scroll so that map column 0 starts at picture-area column 0 (column
    // 64 of the widened line); mark map column 0 with pen 2.
    rig.videoRegs[kRegScrollX1] = uint16_t(-64);
    rig.videoRegs[kRegScrollX1 + 1] = uint16_t(-16);
    for (int r = 0; r < 64; ++r) rig.MapEntry(1, 0, r, 2, 0);
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[63], 32u * 16 + 1);
    EXPECT_EQ(px[64], 32u * 16 + 2);
    EXPECT_EQ(px[71], 32u * 16 + 2);
    EXPECT_EQ(px[72], 32u * 16 + 1);
    EXPECT_EQ(px[511], 32u * 16 + 1);
    EXPECT_EQ(px[512], 0xDEADBEEFu);
}

// The tile hook is asked only about tiles that reach outside the picture
// area (line columns 64 to 447 here), gets zeroed outputs, and what it writes
// replaces the map's tile when it answers true.
TEST(VideoWide, TileHookReplacesTilesReachingIntoTheMargins) {
    struct Case {
        const char* what;
        uint16_t scrollX;
        bool answer;
        std::vector<int> asked;  // start columns of the tiles the hook is asked about
    };
    std::vector<int> aligned, straddling;
    for (int x = 0; x < 64; x += 8) aligned.push_back(x);
    for (int x = 448; x < 512; x += 8) aligned.push_back(x);
    for (int x = -4; x < 64; x += 8) straddling.push_back(x);
    for (int x = 444; x < 512; x += 8) straddling.push_back(x);
    const Case cases[] = {
        {"aligned tiles: the edge tiles stay the map's", 0, true, aligned},
        {"tiles straddling the edges are asked too", 4, true, straddling},
        {"answering false keeps the map's tile", 4, false, straddling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WideRig rig;
        rig.videoRegs[kRegScrollX1] = c.scrollX;
        rig.videoRegs[kRegScrollX1 + 1] = uint16_t(-16);
        std::vector<int> asked;
        bool zeroed = true;
        rig.video.tileHook = [&](int layer, int column, int, int x, uint16_t* code, uint16_t* attr) {
            EXPECT_EQ(layer, 0);
            EXPECT_EQ(column, ((x + int(c.scrollX)) / 8) & 63);
            zeroed = zeroed && *code == 0 && *attr == 0;
            asked.push_back(x);
            *code = 2;  // the tile of pen 2
            *attr = 0;
            return c.answer;
        };
        const uint32_t* px = rig.Render(0);
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(zeroed);
        const uint32_t replaced = 32u * 16 + (c.answer ? 2 : 1);
        const int leftEnd = c.asked[c.asked.size() / 2 - 1] + 8;  // first column of the first tile not asked
        const int rightStart = c.asked[c.asked.size() / 2];
        for (int x = 0; x < 512; ++x) {
            const bool hooked = x < leftEnd || x >= rightStart;
            ASSERT_EQ(px[x], hooked ? replaced : 32u * 16 + 1) << "column " << x;
        }
    }
}

TEST(VideoWide, MirrorEdgesThenBlankMargins) {
    WideRig rig;
    for (int r = 0; r < 64; ++r) rig.MapEntry(1, 8, r, 2, 0);  // picture columns 0-7 (line 64-71)
    rig.videoRegs[kRegScrollX1 + 1] = uint16_t(-16);
    rig.video.mirrorEdges = 1;
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[64], 32u * 16 + 2);
    EXPECT_EQ(px[63], 32u * 16 + 2);  // mirror of column 64
    EXPECT_EQ(px[56], 32u * 16 + 2);  // mirror of column 71
    EXPECT_EQ(px[55], 32u * 16 + 1);

    rig.video.blankMargins = 1;
    rig.video.palette[kBackgroundPen] = 0x777777;
    px = rig.Render(0);
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(px[k], 0u) << k;
        ASSERT_EQ(px[448 + k], 0u) << k;
    }
    EXPECT_EQ(px[64], 32u * 16 + 2);

    // Objects still draw over blanked margins.
    rig.Pixels(0x40 * 128ull, std::vector<uint8_t>(16, 3));
    rig.Object(0, 7 << 13 | 0, 0, 0x40, 0);  // line columns 64 - 64 + ... : x = 0 + 64
    rig.Object(1, 7 << 13 | 1000, 0, 0x40, 0);  // x = (1000 + 16 + 64) & 0x3FF - 16 = 40
    rig.video.lastObject = 4;
    px = rig.Render(0);
    EXPECT_EQ(px[40], 3u);
    EXPECT_EQ(px[56], 0u);
}

TEST(VideoWide, HolesFilledBeforeObjects) {
    WideRig rig;
    rig.videoRegs[kRegScrollX1 + 1] = uint16_t(-16);
    for (int r = 0; r < 64; ++r) rig.MapEntry(1, 20, r, 0, 0);  // code 0 is transparent: an 8-pixel hole
    const int hole = 20 * 8 - 64 + 64;                          // line column of map column 20
    rig.Pixels((1 | 0x20000) * 64ull, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[hole], 0xBFFu);
    rig.video.mirrorMarginHoles = 1;
    EXPECT_EQ(rig.Render(0)[hole], 0xBFFu);
    rig.video.mirrorHoles = 1;
    px = rig.Render(0);
    EXPECT_EQ(px[hole], 32u * 16 + 7);      // mirrored about the column before: takes hole - 2
    EXPECT_EQ(px[hole + 3], 32u * 16 + 4);  // hole - 5
    EXPECT_EQ(px[hole + 4], 32u * 16 + 5);  // about the column after: hole + 12
    EXPECT_EQ(px[hole + 7], 32u * 16 + 2);  // hole + 9
}

TEST(VideoWide, MarginClip) {
    struct Case {
        uint16_t scroll;
        int left, right;
    };
    const Case cases[] = {{265, 64, 0}, {329, 0, 0}, {520, 0, 64}, {300, 32, 0}, {470, 0, 40}};
    for (const Case& c : cases) {
        WideRig rig;
        rig.video.clipMargins = 1;
        rig.video.clipEdge = 237;
        rig.video.clipLayer = 2;
        rig.video.clipOrigin = 265;
        rig.video.clipStep = 8;
        rig.videoRegs[kRegScrollX1 + 4] = c.scroll;  // layer 3 X scroll
        const uint32_t* px = rig.Render(0);
        int left = 0, right = 0;
        while (left < 512 && px[left] == 0) ++left;
        while (right < 512 && px[511 - right] == 0) ++right;
        EXPECT_EQ(left, c.left) << c.scroll;
        EXPECT_EQ(right, c.right) << c.scroll;
    }
}

// A widened picture of 224 rows x 512 filled with one colour.
std::vector<uint32_t> Picture(uint32_t fill) { return std::vector<uint32_t>(224 * 512, fill); }

TEST(VideoFinish, FlashRedrawsMarginsFromLayerThree) {
    for (int bright : {164, 165}) {
        WideRig rig;
        rig.video.flashCheck = 1;
        std::vector<uint32_t> pic = Picture(0x101010);
        int n = 0;
        for (int row = 48; row <= 200; row += 8)
            for (int col = 128; col <= 384; col += 8)
                if (n++ < bright) pic[row * 512 + col] = 0xAADCF0;  // just bright enough
        rig.video.FinishPicture(pic.data());
        // Layer 3 draws nothing here, so a redraw shows the background pen.
        EXPECT_EQ(pic[0], bright >= 165 ? 0xBFFu : 0x101010u) << bright;
        EXPECT_EQ(pic[100 * 512 + 511], bright >= 165 ? 0xBFFu : 0x101010u) << bright;
        EXPECT_EQ(pic[100 * 512 + 64], 0x101010u);
        EXPECT_EQ(rig.video.layerMask, 15u);
    }
}

TEST(VideoFinish, FadeFollowsTheFormula) {
    Video video;
    video.wide = 64;
    video.fadeMargins = 1;
    std::vector<uint32_t> pic = Picture(0);
    for (int row = 0; row < 224; ++row) {
        pic[row * 512 + 64] = 0xFFFFFFFF;  // bits 24-31 set
        pic[row * 512 + 447] = 0x00804020;
    }
    video.FinishPicture(pic.data());
    EXPECT_EQ(pic[0], 0x1E1E1Eu);  // 255 x 0.1202148 = 30.65
    EXPECT_EQ(pic[63], 0xFFFFFFu);
    EXPECT_EQ(pic[511], uint32_t(15 << 16 | 7 << 8 | 3));  // 128, 64, 32 x 0.1202148
    EXPECT_EQ(pic[448], 0x00804020u);
    for (int j = 0; j < 64; ++j) {
        const float t = float(j + 1) / 64.0f;
        const float a = 0.88f * t;
        const float b = a * t;
        const float g = b + 0.12f;
        const uint32_t v = uint32_t(255.0f * g);
        ASSERT_EQ(pic[223 * 512 + j], v | v << 8 | v << 16) << j;
    }
}

TEST(VideoFinish, SquareMarginsAndWideZero) {
    Video video;
    video.wide = 64;
    video.squareMargins = 1;
    std::vector<uint32_t> pic = Picture(0x123456);
    for (int k = 0; k < 70; ++k) pic[10 * 512 + k] = 0;
    for (int k = 0; k < 5; ++k) pic[20 * 512 + 511 - k] = 0;
    video.FinishPicture(pic.data());
    for (int row : {0, 10, 223}) {
        EXPECT_EQ(pic[row * 512 + 79], 0u) << row;
        EXPECT_EQ(pic[row * 512 + 80], 0x123456u) << row;
        EXPECT_EQ(pic[row * 512 + 496], 0u) << row;
        EXPECT_EQ(pic[row * 512 + 495], 0x123456u) << row;
    }

    // Nothing black at the left: the left stays.
    std::vector<uint32_t> plain = Picture(0x123456);
    video.FinishPicture(plain.data());
    EXPECT_EQ(plain[0], 0x123456u);

    // With wide 0 every switch rests.
    Video narrow;
    narrow.squareMargins = narrow.fadeMargins = narrow.flashCheck = 1;
    std::vector<uint32_t> small(224 * 384, 0xFFFFFF);
    small[0] = 0;
    narrow.FinishPicture(small.data());
    EXPECT_EQ(small[1], 0xFFFFFFu);
    EXPECT_EQ(small[384], 0xFFFFFFu);
}

}  // namespace
}  // namespace arcrun
