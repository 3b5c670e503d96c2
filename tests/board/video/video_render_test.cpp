#include <gtest/gtest.h>

#include <vector>

#include "board/video/video.h"
#include "tests/board/video/video_rig.h"

namespace arcrun {
namespace {

using testing::VideoRig;

// Scroll so that map column 0, tile row 0 starts at picture column 0 of
// picture row 0.
void ScrollToOrigin(VideoRig& rig, int layer) {
    rig.videoRegs[kRegScrollX1 + 2 * (layer - 1)] = uint16_t(-64);
    rig.videoRegs[kRegScrollX1 + 2 * (layer - 1) + 1] = uint16_t(-16);
}

std::vector<uint8_t> Ramp(int n, int first) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(uint8_t((first + i) % 15));
    return v;
}

TEST(VideoRender, EmptyLineShowsBackgroundPen) {
    VideoRig rig;
    rig.video.palette[3071] = 0x123456;
    rig.AllLayers();
    const uint32_t* px = rig.Render(100);  // maps all zero: code 0 tiles are all transparent
    for (int i = 0; i < 384; ++i) ASSERT_EQ(px[i], 0x123456u) << i;
    EXPECT_EQ(px[384], 0xDEADBEEFu);  // plain lines are 384 pixels
}

TEST(VideoRender, ScrollTileOffsetBases) {
    struct Case {
        int layer;
        uint16_t code;
        uint64_t rowOffset;  // where tile row 0 of the code lives
        int size;
    };
    const Case cases[] = {
        {1, 0x0005, (0x0005 | 0x20000) * 64ull, 8},
        {1, 0xFFFF, 0x2FFFFull * 64, 8},
        {2, 0x0007, (0x0007 | 0x10000) * 128ull, 16},
        {3, 0xC001, 0x4001ull * 512, 32},  // the top two code bits are ignored
    };
    for (const Case& c : cases) {
        VideoRig rig(0x1000000);
        rig.AllLayers();
        ScrollToOrigin(rig, c.layer);
        rig.MapEntry(c.layer, 0, 0, c.code, 3);
        rig.Pixels(c.rowOffset, Ramp(c.size, 1));
        const uint32_t* px = rig.Render(0);
        for (int i = 0; i < c.size; ++i)
            EXPECT_EQ(px[i], uint32_t((3 + 32 * c.layer) * 16 + (1 + i) % 15)) << "layer " << c.layer << " px " << i;
        EXPECT_EQ(px[c.size], 0xBFFu) << "layer " << c.layer;
    }
}

TEST(VideoRender, LayerOneTilesShareRowsInPairs) {
    VideoRig rig;
    rig.AllLayers();
    ScrollToOrigin(rig, 1);
    rig.MapEntry(1, 0, 0, 9, 0);
    rig.MapEntry(1, 1, 0, 9, 0);
    rig.MapEntry(1, 2, 0, 9, 0x20);  // even column, X flip
    const uint64_t base = (9 | 0x20000) * 64ull;
    rig.Pixels(base, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1});
    const uint32_t* px = rig.Render(0);
    const uint32_t pen = 32 * 16;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(px[i], pen + 1 + i);
        EXPECT_EQ(px[8 + i], pen + (9 + i) % 15);
        EXPECT_EQ(px[16 + i], pen + 8 - i);
    }
}

TEST(VideoRender, YFlipAndScrollWrap) {
    VideoRig rig;
    rig.AllLayers();
    ScrollToOrigin(rig, 2);
    const uint64_t base = (4 | 0x10000) * 128ull;
    rig.Pixels(base + 8 * 15, Ramp(16, 1));  // last row of the tile
    rig.MapEntry(2, 0, 0, 4, 0x40);
    // The map is 1024 pixels wide: column 63 sits left of column 0.
    rig.MapEntry(2, 63, 0, 4, 0x40);
    rig.videoRegs[kRegScrollX1 + 2] = uint16_t(-64 - 16);
    const uint32_t* px = rig.Render(0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(px[i], uint32_t(64 * 16 + (1 + i) % 15)) << i;
        EXPECT_EQ(px[16 + i], uint32_t(64 * 16 + (1 + i) % 15)) << i;
    }
}

TEST(VideoRender, LayerEnables) {
    struct Case {
        uint16_t layerControl, videoControl;
        uint32_t layerMask;
        bool drawn;
    };
    const Case cases[] = {
        {0x390E, 0x0C, 15, true},  {0x390A, 0x0C, 15, false},  // control bit 2 off
        {0x390E, 0x08, 15, false},                             // video control bit 2 off
        {0x390E, 0x0C, 11, false},                             // masked by layerMask
    };
    for (const Case& c : cases) {
        VideoRig rig;
        rig.controlRegs[kRegLayerControl] = c.layerControl;
        rig.videoRegs[kRegVideoControl] = c.videoControl;
        rig.video.layerMask = c.layerMask;
        ScrollToOrigin(rig, 2);
        rig.MapEntry(2, 0, 0, 4, 0);
        rig.Pixels((4 | 0x10000) * 128ull, Ramp(16, 1));
        EXPECT_EQ(rig.Render(0)[0] != 0xBFF, c.drawn) << std::hex << c.layerControl << " " << c.videoControl;
    }
}

TEST(VideoRender, RowScrollMovesLayerTwoOnly) {
    VideoRig rig;
    rig.AllLayers();
    ScrollToOrigin(rig, 1);
    ScrollToOrigin(rig, 2);
    rig.MapEntry(1, 0, 0, 1, 0);
    rig.Pixels((1 | 0x20000) * 64ull, {5, 5, 5, 5, 5, 5, 5, 5});
    rig.MapEntry(2, 1, 0, 2, 0);  // second tile of layer 2, columns 16-31
    rig.Pixels((2 | 0x10000) * 128ull, Ramp(16, 0));
    // Layer 1 above layer 2 at the left so both stay visible: priorities
    // do not matter for scroll layers, only the order does.
    rig.controlRegs[kRegLayerControl] = 0x360E;  // objects, 2, 1, 3
    rig.videoRegs[kRegRowScrollStart] = 0x3F0;   // line 16 reads table entry 0
    rig.Word(0x10000, 16);
    rig.videoRegs[kRegVideoControl] = 0x04;  // layer 3 off: its tiles share the image
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[0], uint32_t(32 * 16 + 5));  // layer 1 unmoved
    EXPECT_EQ(px[16], uint32_t(64 * 16));      // layer 2 not moved: row scroll off
    EXPECT_EQ(px[17], uint32_t(64 * 16 + 1));

    rig.videoRegs[kRegVideoControl] |= 1;
    px = rig.Render(0);
    EXPECT_EQ(px[0], uint32_t(32 * 16 + 5));
    EXPECT_EQ(px[8], uint32_t(64 * 16 + 8));  // tile shifted 16 left
    EXPECT_EQ(px[16], 0xBFFu);
}

// Object tiles whose row pixels spell the tile number: pixel k of every
// row is pen 1 when bit k is set, else pen 2; pixels 12 to 15 hold the row
// (4 + row / 2).
void ObjectTiles(VideoRig& rig, uint32_t first, uint32_t last) {
    for (uint32_t t = first; t <= last; ++t)
        for (int row = 0; row < 16; ++row) {
            std::vector<uint8_t> pens(16);
            for (int k = 0; k < 12; ++k) pens[k] = ((t >> k) & 1) ? 1 : 2;
            for (int k = 12; k < 16; ++k) pens[k] = uint8_t(4 + row / 2);
            rig.Pixels(t * 128ull + 8 * row, pens);
        }
}

uint32_t TileAt(const uint32_t* px, int x, bool flip, uint32_t colourBase) {
    uint32_t t = 0;
    for (int k = 0; k < 12; ++k) {
        const uint32_t pen = px[flip ? x + 15 - k : x + k] - colourBase;
        if (pen == 1) t |= 1u << k;
        else if (pen != 2) return 0xFFFFFFFF;
    }
    return t;
}

TEST(VideoObjects, TileNumbersWrapAndFlip) {
    struct Case {
        uint16_t attr;
        uint32_t tiles[4];  // top left, top right, bottom left, bottom right
    };
    const Case cases[] = {
        {0x1100, {0x10F, 0x100, 0x11F, 0x110}},  // columns wrap within 16 tiles
        {0x1120, {0x110, 0x10F, 0x120, 0x11F}},  // X flip
        {0x1140, {0x11F, 0x120, 0x10F, 0x110}},  // Y flip
        {0x1160, {0x120, 0x11F, 0x110, 0x10F}},  // both
    };
    for (const Case& c : cases) {
        VideoRig rig;
        rig.AllLayers();
        ObjectTiles(rig, 0x100, 0x130);
        rig.Object(0, 7 << 13 | 100, 50, 0x10F, c.attr);
        rig.video.lastObject = 0;
        const bool flipX = c.attr & 0x20;
        const bool flipY = c.attr & 0x40;
        // Row 50 is the block's top tile row, row 66 the bottom block's top.
        const uint32_t* px = rig.Render(50);
        EXPECT_EQ(TileAt(px, 100, flipX, 0), c.tiles[0]) << std::hex << c.attr;
        EXPECT_EQ(TileAt(px, 116, flipX, 0), c.tiles[1]) << std::hex << c.attr;
        EXPECT_EQ(px[100 + (flipX ? 0 : 15)], uint32_t(4 + (flipY ? 7 : 0)));
        px = rig.Render(66);
        EXPECT_EQ(TileAt(px, 100, flipX, 0), c.tiles[2]) << std::hex << c.attr;
        EXPECT_EQ(TileAt(px, 116, flipX, 0), c.tiles[3]) << std::hex << c.attr;
        px = rig.Render(81);  // last tile row of the bottom blocks
        EXPECT_EQ(px[100 + (flipX ? 0 : 15)], uint32_t(4 + (flipY ? 0 : 7)));
        EXPECT_EQ(rig.Render(82)[100], 0xBFFu);
    }
}

TEST(VideoObjects, XWrapsAtTheLeftEdge) {
    struct Case {
        uint16_t x;  // word 0 minus the X offset
        int shownFrom, shownTo;
    };
    const Case cases[] = {{1009, 0, 1}, {1008, 0, 0}, {1020, 0, 12}, {368, 368, 384}, {383, 383, 384}, {0, 0, 16}};
    for (const Case& c : cases) {
        VideoRig rig;
        rig.AllLayers();
        rig.Pixels(0x40 * 128ull, Ramp(16, 0));
        rig.objectRegs[kRegObjectX] = 0x123;
        rig.Object(0, uint16_t(7 << 13 | ((c.x + 0x123) & 0x3FF)), 0, 0x40, 0x0003);
        rig.video.lastObject = 0;
        const uint32_t* px = rig.Render(0);
        for (int i = 0; i < 384; ++i) {
            const bool shown = i >= c.shownFrom && i < c.shownTo;
            const int k = (i - int(c.x) + 1024) % 1024;
            ASSERT_EQ(px[i], shown ? uint32_t(48 + k % 15) : 0xBFFu) << "x " << c.x << " column " << i;
        }
    }
}

TEST(VideoObjects, AbsoluteEntriesIgnoreTheOffsets) {
    VideoRig rig;
    rig.AllLayers();
    rig.Pixels(0x40 * 128ull, Ramp(16, 1));
    rig.objectRegs[kRegObjectX] = 100;
    rig.objectRegs[kRegObjectY] = 50;
    rig.Object(0, 7 << 13 | 200, 10, 0x40, 0x0080);
    rig.video.lastObject = 0;
    EXPECT_EQ(rig.Render(10)[200], 1u);
    rig.video.objects[3] = 0;  // same entry, offsets applied: 100 left, 50 up
    EXPECT_EQ(rig.Render(10)[200], 0xBFFu);
    rig.video.objects[1] = 60;
    EXPECT_EQ(rig.Render(10)[100], 1u);
}

TEST(VideoObjects, PriorityMasksAndLayerByte31) {
    VideoRig rig;
    rig.AllLayers();
    rig.video.latchedPriority = 0x7530;  // masks FF FE FE FE FC FC F0 F0
    ScrollToOrigin(rig, 1);
    ScrollToOrigin(rig, 2);
    rig.MapEntry(1, 0, 0, 1, 0);  // layer 1 covers columns 0-7
    rig.Pixels((1 | 0x20000) * 64ull, std::vector<uint8_t>(8, 5));
    rig.MapEntry(2, 1, 0, 1, 0);  // layer 2 covers columns 16-31
    rig.Pixels((1 | 0x10000) * 128ull, std::vector<uint8_t>(16, 6));
    rig.Pixels(0x40 * 128ull, std::vector<uint8_t>(16, 9));
    rig.Pixels(0x41 * 128ull, std::vector<uint8_t>(16, 10));

    struct Case {
        int priority;
        int x;
        bool shown;
    };
    const Case cases[] = {
        {1, 0, false}, {1, 40, true},   // over layer 1 / over nothing
        {4, 0, true},  {4, 16, false},  // mask FC: shows over layer 1 only
        {1, 16, false}, {6, 0, true},   // mask F0: only the top slot (layer 3) hides it
        {7, 16, true}, {0, 40, false},
    };
    for (const Case& c : cases) {
        rig.Object(0, uint16_t(c.priority << 13 | c.x), 0, 0x40, 0x0002);
        rig.video.lastObject = 0;
        const uint32_t* px = rig.Render(0);
        EXPECT_EQ(px[c.x + 3] == 2 * 16 + 9, c.shown) << "priority " << c.priority << " at " << c.x;
    }

    // A hidden entry still hides the entries below it, and the tag shows the
    // layer byte 31 with the object's colour.
    rig.video.tagObjects = 1;
    rig.Object(1, 0 << 13 | 40, 0, 0x41, 0x0004);  // priority 0: never shown
    rig.Object(0, 7 << 13 | 40, 0, 0x40, 0x0002);
    rig.Object(2, 7 << 13 | 60, 0, 0x41, 0x0004);
    rig.video.lastObject = 8;
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[45], 0x9F000000u | 0xBFF);          // background pen, tagged with (0xBFF >> 4) & 0x1F
    EXPECT_EQ(px[65], 0x84000000u | (4 * 16 + 10));  // higher entry in front, tagged
    EXPECT_EQ(px[200], 0xBFFu);                      // untouched pixels carry no tag
}

TEST(VideoObjects, HigherEntriesStayInFront) {
    VideoRig rig;
    rig.AllLayers();
    rig.Pixels(0x40 * 128ull, std::vector<uint8_t>(16, 9));
    rig.Pixels(0x41 * 128ull, std::vector<uint8_t>(16, 10));
    rig.Object(0, 7 << 13 | 100, 0, 0x40, 0);
    rig.Object(1, 7 << 13 | 108, 0, 0x41, 0);
    rig.video.lastObject = 4;
    const uint32_t* px = rig.Render(0);
    EXPECT_EQ(px[104], 9u);
    EXPECT_EQ(px[110], 10u);
    EXPECT_EQ(px[120], 10u);
}

TEST(VideoBounds, RegistersAndTablePointingNowhereReadNothingOutside) {
    VideoRig rig(4096);  // far smaller than any tile base
    rig.AllLayers();
    rig.videoRegs[kRegVideoControl] = 0x0D;
    for (int n = 1; n <= 4; ++n) rig.videoRegs[n] = 0xFFFF;  // maps and row scroll at 0x3C000+
    for (int r = 6; r <= 11; ++r) rig.videoRegs[r] = 0xFFFF;
    rig.videoRegs[kRegRowScrollStart] = 0xFFFF;
    for (int i = 0; i < 1024; ++i) rig.Object(i, 0xFFFF, uint16_t(i), 0xFFFF, 0x7FFF);
    for (int32_t last : {4092, 4095, 100000, 0x7FFFFFFF, -1, -100000}) {
        rig.video.lastObject = last;
        for (int row = 0; row < 224; row += 7) {
            const uint32_t* px = rig.Render(row);
            for (int i = 0; i < 384; ++i) ASSERT_EQ(px[i], 0xBFFu);
        }
    }
}

TEST(VideoBounds, TileRowEndingPastTheImageDrawsNothing) {
    for (uint64_t extra : {0, 1}) {
        const uint64_t rowEnd = 0x40 * 128ull + 8;
        VideoRig rig{size_t(rowEnd)};
        rig.AllLayers();
        rig.Pixels(0x40 * 128ull, Ramp(16, 1));
        rig.video.graphicsSize = rowEnd - extra;
        rig.Object(0, 7 << 13, 0, 0x40, 0);
        rig.video.lastObject = 0;
        EXPECT_EQ(rig.Render(0)[0], extra ? 0xBFFu : 1u);
    }
}

}  // namespace
}  // namespace arcrun
