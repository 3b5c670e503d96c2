#pragma once
// The board's picture generator: palette, latched object table, line
// rendering of the three scroll layers and the objects, and the finishing
// pass over the (possibly widened) picture.
//
// It owns only its saved state (palette and object table); video RAM, the
// register blocks and the graphics image are read through pointers the board
// fills in, so it also runs on plain buffers.
#include <cstdint>
#include <functional>

#include "board/archive.h"

namespace arcrun {

// Sizes of what the video reads.
constexpr uint32_t kVideoRamSize = 0x30000;
constexpr int kPictureRows = 224;
constexpr int kPictureWidth = 384;   // the game's own picture area
constexpr int kMaxWide = 64;         // extra columns on each side at most
constexpr int kMaxLineWidth = kPictureWidth + 2 * kMaxWide;  // 512
constexpr uint16_t kBackgroundPen = 0xBFF;

// Register indices within their blocks.
constexpr int kRegMapBase1 = 1;        // video: tile-map bases of layers 1-3 at 1, 2, 3
constexpr int kRegRowScrollBase = 4;   // video
constexpr int kRegPaletteBase = 5;     // video
constexpr int kRegScrollX1 = 6;        // video: X/Y scroll pairs at 6, 8, 10
constexpr int kRegRowScrollStart = 16; // video
constexpr int kRegVideoControl = 17;   // video
constexpr int kRegLayerControl = 0x13; // control
constexpr int kRegPalettePages = 0x18; // control
constexpr int kRegObjectPriority = 2;  // object
constexpr int kRegObjectX = 4;         // object
constexpr int kRegObjectY = 5;         // object

// Drawing order of the scroll layers and the object priority masks of one
// line. slots[] holds the bottom, middle and top slot values (0 objects,
// 1 to 3 scroll layers); bit k of masks[p] hides an object pixel of
// priority p over layer byte k.
struct LayerOrder {
    uint8_t slots[3];
    uint32_t masks[8];
};
LayerOrder OrderLayers(uint16_t layerControl, uint16_t priority);

// One colour word (brightness, red, green, blue nibbles) as a picture pixel.
uint32_t ConvertColour(uint16_t word);

// Value of ARCRUN_LAYERS (C number notation), or 15 when it is not set.
// Read once.
uint32_t LayerMaskSetting();

// What the game's glue and the port set on the video rather than what the
// board's memory holds: layers, object filter and tagging, and the
// wide-picture block. A spare frame (run-ahead) may change them, and the
// real board gets them back whole.
struct VideoSettings {
    uint32_t layerMask = 15;
    std::function<bool(uint32_t code, uint16_t attributes)> objectFilter;
    uint8_t tagObjects = 0;
    int32_t wide = 0;
    int32_t layerOffsets[3] = {0, 0, 0};
    const int16_t* rowOffsets = nullptr;  // 1024 entries
    std::function<int32_t(uint32_t code, uint16_t attributes, int32_t entry)> objectShift;
    std::function<bool(int layer, int column, int row, int x, uint16_t* code, uint16_t* attributes)>
        tileHook;
    uint8_t mirrorHoles = 0;
    uint8_t mirrorMarginHoles = 0;
    uint8_t mirrorEdges = 0;
    uint8_t blankMargins = 0;
    uint8_t fadeMargins = 0;
    uint8_t clipMargins = 0;
    int32_t clipEdge = 0;
    int32_t clipLayer = 1;
    int32_t clipOrigin = 0;
    int32_t clipStep = 1;
    uint8_t squareMargins = 0;
    uint8_t flashCheck = 0;
};

struct Video : VideoSettings {
    std::function<void(uint16_t* table, int32_t* lastObject)> latchHook;
    const uint8_t* graphics = nullptr;
    uint64_t graphicsSize = 0;
    const uint8_t* videoRam = nullptr;           // kVideoRamSize bytes, big-endian words
    const uint16_t* videoRegisters = nullptr;    // 32 words
    const uint16_t* controlRegisters = nullptr;  // 32 words
    const uint16_t* objectRegisters = nullptr;   // 6 words
    uint32_t palette[3072] = {};
    uint16_t objects[4096] = {};
    uint16_t latchedPriority = 0;
    int32_t lastObject = -4;

    void Reset();
    // Converts the enabled palette pages from video RAM; the board calls it
    // on every write to the palette base register.
    void CopyPalette();
    // Copies the 8 KB object bank (big-endian words) and finds the table's end.
    void LatchObjects(const uint8_t* bank);
    void Serialize(Archive& ar);

    // Draws picture row 0..223 (raster line row + 16) into its
    // 384 + 2 x wide pixels.
    void RenderLine(int row, uint32_t* pixels);
    // Mirrors short runs of background pens from their neighbours.
    void FillHoles(uint16_t* pens, int count, bool marginsOnly) const;
    // End-of-frame pass over the whole picture (224 rows of 384 + 2 x wide).
    void FinishPicture(uint32_t* picture);

    // Line pieces, instantiated for the plain (false) and widened (true) path.
    template <bool Widened>
    void RenderLineAs(int row, uint32_t* pixels);
    template <bool Widened>
    void DrawScroll(int layer, int line, uint8_t slotBit, int count, uint16_t* pens, uint8_t* layers);
    template <bool Widened, int Layer>
    void DrawScrollLayer(int line, uint8_t slotBit, int count, uint16_t* pens, uint8_t* layers);
    template <bool Widened>
    void DrawObjects(int line, const uint32_t* masks, int count, uint16_t* pens, uint8_t* layers);

    // Big-endian word of video RAM. Register-derived offsets reach 0x3FFFF;
    // the chip has no memory past 0x30000 and reads there as 0.
    uint16_t VideoWord(uint32_t offset) const {
        if (offset >= kVideoRamSize - 1) return 0;
        return uint16_t(videoRam[offset] << 8 | videoRam[offset + 1]);
    }

    // Row ranges of the object entries (top line and height), worked out
    // again only when the table or the Y offset differs from the copy they
    // were made from. Not part of the saved state.
    void IndexObjects(int last, uint16_t yoff);
    // Bit e % 64 of crossing[e / 64]: entry e covers raster line `line`.
    void CrossingEntries(int line, int words, uint64_t* crossing) const;
    // What drawing an entry needs, worked out once per table rather than on
    // every line.
    struct ObjectRecord {
        uint32_t tile;    // tile of the first drawn column in block row 0
        uint16_t x;       // word 0, 10 bits
        uint16_t colour;  // pen base
        uint8_t columns;  // width in tiles
        uint8_t rows;     // height in tiles
        uint8_t wrapAt;   // from this column on, unflipped tiles wrap back by 16
        uint8_t flags;    // kFlip*, kAbsolute; priority in bits 5-7
    };
    static constexpr uint8_t kFlipX = 1, kFlipY = 2, kAbsolute = 4;
    ObjectRecord indexRecords[1024] = {};
    alignas(16) uint16_t indexTop[1024] = {};
    alignas(16) uint16_t indexSpan[1024] = {};
    uint16_t indexCopy[4096] = {};
    uint16_t indexYOffset = 0;
    int32_t indexLast = -1;
};

}  // namespace arcrun
