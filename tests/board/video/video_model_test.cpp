// Random scenes drawn by the renderer against a plain model that follows
// the line algorithm pixel by pixel: layer order, scroll tiles, objects
// with flips, sizes, priorities and wrapping, clipping at both line ends,
// graphics rows past the image, and the widened margins. The renderer's
// batched, vectorised paths must give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "board/video/video.h"
#include "tests/board/video/video_rig.h"

namespace arcrun {
namespace {

using testing::VideoRig;

// Computes one picture line with simple per-pixel loops and compares it with what the rig renders
// from the same Video state. Line fixes the layer order and object masks, lets Scroll paint the
// layers from bottom to top, then Objects, and finally turns pens into colours. Two arrays run
// alongside each other through these steps: the pen of each column, and a layer byte recording
// which slots covered it, or 31 once an object has claimed it. Objects reads that byte to decide
// visibility, so it must run after the scroll layers. Randomise fills the scenes that both tests
// draw.
class Model {
public:
    explicit Model(const Video& v) : v_(v) {}

    void Line(int row, uint32_t* out) {
        const int w = std::clamp<int32_t>(v_.wide, 0, kMaxWide);
        const bool widened = v_.wide != 0 || v_.layerOffsets[0] || v_.layerOffsets[1] || v_.layerOffsets[2] ||
                             v_.rowOffsets || v_.objectShift;
        const int count = 384 + 2 * w;
        // Line numbers here run 16 ahead of picture rows; Scroll and Objects both expect this
        // biased value.
        const int a = row + 16;
        std::vector<uint16_t> pens(count, kBackgroundPen);
        std::vector<uint8_t> layers(count, 0);

        const uint16_t lc = v_.controlRegisters[kRegLayerControl];
        const uint16_t vc = v_.videoRegisters[kRegVideoControl];
        int slots[4];
        // Four two-bit fields from bit 6 up name the layers from bottom to top, with 0 standing
        // for objects. 0x390E gives 0, 1, 2, 3.
        for (int i = 0; i < 4; ++i) slots[i] = (lc >> (6 + 2 * i)) & 3;
        // The first slot holding 0 is dropped, or the last slot if none does, so exactly three
        // remain. A second 0 stays in the order and is skipped when drawing.
        int removed = 3;
        for (int i = 0; i < 4; ++i)
            if (slots[i] == 0) {
                removed = i;
                break;
            }
        int order[3];
        for (int i = 0, o = 0; i < 4; ++i)
            if (i != removed) order[o++] = slots[i];
        const uint16_t prio = v_.latchedPriority;
        const int pB = (prio >> (4 * order[0])) & 15, pM = (prio >> (4 * order[1])) & 15,
                  pT = (prio >> (4 * order[2])) & 15;
        // Each mask is indexed by the layer byte: 0xAA has the bits of the values where the bottom
        // slot is present, 0xCC the middle and 0xF0 the top. A set bit hides the object there.
        uint32_t m0 = 0xAA, m1 = 0xCC;
        // Where a higher slot with lower priority also covers the pixel, the lower slot loses its
        // say. With priorities 5, 3, 7 from the bottom, m0 becomes 0x22 and masks[4] is 0xF2:
        // hidden over the bottom slot alone, shown where the middle one covers it too.
        if (pB > pM) m0 &= ~0x88u;
        if (pB > pT) m0 &= ~0xA0u;
        if (pM > pT) m1 &= ~0xC0u;
        // Priority 0 hides an object even over bare background; the other masks leave bit 0 clear,
        // so those objects show there.
        uint32_t masks[8] = {0xFF};
        for (int p = 1; p < 8; ++p) masks[p] = (p <= pB ? m0 : 0) | (p <= pM ? m1 : 0) | (p <= pT ? 0xF0u : 0);

        for (int s = 0; s < 3; ++s) {
            const int n = order[s];
            if (n == 0 || !((v_.layerMask >> n) & 1) || !((lc >> n) & 1)) continue;
            // Layers 2 and 3 need a second enable bit in the video control register; layer 1 has
            // none there.
            if (n >= 2 && !((vc >> n) & 1)) continue;
            // The slot bit follows the position in the order, not the layer number, because the
            // masks were built by position.
            Scroll(n, uint8_t(1 << s), a, widened ? w : 0, widened, pens, layers);
        }

        // Margins are settled before objects are drawn, so objects can still appear in them. Layer
        // bytes are changed along with the pens, otherwise priorities would be tested against
        // layers no longer visible. With w = 64, column 0 copies column 127 and column 448 copies
        // 447. Blanking comes second and wins when both switches are on.
        if (widened && w > 0) {
            if (v_.mirrorEdges)
                for (int k = 0; k < w; ++k) {
                    pens[k] = pens[2 * w - 1 - k];
                    layers[k] = layers[2 * w - 1 - k];
                    pens[w + 384 + k] = pens[w + 383 - k];
                    layers[w + 384 + k] = layers[w + 383 - k];
                }
            if (v_.blankMargins)
                for (int k = 0; k < w; ++k) {
                    pens[k] = pens[w + 384 + k] = kBackgroundPen;
                    layers[k] = layers[w + 384 + k] = 0;
                }
        }

        if ((v_.layerMask & 1) && v_.lastObject >= 0) Objects(a, widened ? w : 0, widened, masks, pens, layers);

        for (int i = 0; i < count; ++i) {
            out[i] = v_.palette[pens[i]];
            const bool margin = i < w || i >= w + 384;
            // Blanked margin columns that no object painted come out as 0, not as the palette's
            // background colour.
            if (widened && margin && v_.blankMargins && pens[i] == kBackgroundPen) out[i] = 0;
            // The tag depends on the layer byte, so a hidden object's pixel is tagged too, with
            // colour bits from the pen that remained visible.
            if (v_.tagObjects && layers[i] == 31) out[i] |= 0x80000000u | uint32_t((pens[i] >> 4) & 0x1F) << 24;
        }
    }

private:
    // Big-endian read; a word that would cross the end of video RAM reads as 0.
    uint16_t Word(uint32_t offset) const {
        if (offset + 1 >= kVideoRamSize) return 0;
        return uint16_t(v_.videoRam[offset] << 8 | v_.videoRam[offset + 1]);
    }

    // Pen value of pixel k of the pixel groups starting at offset.
    int Pixel(uint64_t offset, int k) const {
        // Eight pixels take four bytes, one per pen bit, with the leftmost pixel in bit 7. Pixel 9
        // is bit 6 of bytes 4 to 7. There is no bounds check here: callers must first test the
        // whole tile row.
        const uint8_t* g = v_.graphics + offset + 4 * (k / 8);
        int pen = 0;
        for (int b = 0; b < 4; ++b) pen |= ((g[b] >> (7 - k % 8)) & 1) << b;
        return pen;
    }

    void Scroll(int n, uint8_t slot, int a, int w, bool widened, std::vector<uint16_t>& pens,
                std::vector<uint8_t>& layers) const {
        static const int kSize[4] = {0, 8, 16, 32}, kWidth[4] = {0, 512, 1024, 2048}, kR[4] = {0, 32, 16, 8},
                         kRowBytes[4] = {0, 8, 8, 16};
        const int size = kSize[n], W = kWidth[n], R = kR[n], rowBytes = kRowBytes[n];
        const int count = int(pens.size());
        uint32_t sx = v_.videoRegisters[kRegScrollX1 + 2 * (n - 1)];
        const uint32_t sy = v_.videoRegisters[kRegScrollX1 + 2 * (n - 1) + 1];
        const bool rowScroll = n == 2 && (v_.videoRegisters[kRegVideoControl] & 1);
        const uint32_t rowIndex = (uint32_t(a) + v_.videoRegisters[kRegRowScrollStart]) & 0x3FF;
        if (rowScroll) sx += Word(((uint32_t(v_.videoRegisters[kRegRowScrollBase]) * 256) & 0x3F800) + 2 * rowIndex);
        int64_t m = 0;
        if (widened) {
            m = w + v_.layerOffsets[n - 1];
            // Per-row offsets replace the plain shift only while row scroll is on, which happens
            // for layer 2 alone.
            if (rowScroll && v_.rowOffsets) m = v_.rowOffsets[rowIndex] + w + v_.layerOffsets[1];
        }
        const uint32_t y = (uint32_t(a) + sy) & uint32_t(W - 1);
        const int tileRow = int(y) / size, ty = int(y) % size;
        // Subtracting m moves the layer right by m columns. Unsigned wraparound is harmless
        // because the map width is a power of two.
        const uint32_t x = (sx - uint32_t(m) + 64) & uint32_t(W - 1);
        int column = int(x) / size;
        const uint32_t base = (uint32_t(v_.videoRegisters[n]) * 256) & 0x3C000;
        // Starts left of column 0 when the scroll cuts a tile: x = 20 with 16-pixel tiles gives
        // map column 1 and start -4.
        for (int start = -int(x % uint32_t(size)); start < count; start += size, column = (column + 1) % 64) {
            // The map is stored in bands of R tile rows, column by column inside a band, four
            // bytes an entry. For layer 2, tile row 17 and column 3 give 4096 + 3 * 64 + 4 = 4292
            // bytes past the base.
            const uint32_t entry = base + uint32_t(tileRow / R) * (R * 256) + uint32_t(column) * (R * 4) +
                                   uint32_t(tileRow % R) * 4;
            const uint32_t code = Word(entry);
            const uint16_t attr = Word(entry + 2);
            // Two 8-pixel tiles share each 8-byte row of layer 1, and the parity of the map column
            // picks the half.
            uint64_t offset;
            if (n == 1)
                offset = uint64_t(code | 0x20000) * 64 + 4 * uint64_t(column & 1);
            else if (n == 2)
                offset = uint64_t(code | 0x10000) * 128;
            else
                offset = uint64_t((code & 0x3FFF) | 0x4000) * 512;
            offset += uint64_t(rowBytes) * uint64_t((attr & 0x40) ? size - 1 - ty : ty);
            // Skips the whole tile row if it would run past the image, which also keeps Pixel
            // inside the buffer.
            if (offset + uint64_t(rowBytes) > v_.graphicsSize) continue;
            for (int i = 0; i < size; ++i) {
                const int col = start + i;
                const int pv = Pixel(offset, (attr & 0x20) ? size - 1 - i : i);
                if (col < 0 || col >= count || pv == 15) continue;
                pens[col] = uint16_t(((attr & 0x1F) + 32 * n) * 16 + pv);
                // Slot bits accumulate although the pen is overwritten, so the masks can see
                // covered layers as well.
                layers[col] |= slot;
            }
        }
    }

    void Objects(int a, int w, bool widened, const uint32_t* masks, std::vector<uint16_t>& pens,
                 std::vector<uint8_t>& layers) const {
        const int count = int(pens.size());
        const uint16_t* o = v_.objects;
        // Walks from the last entry down to entry 0, since whichever object claims a pixel first
        // keeps it. lastObject is a word index: 10 rounds down to 8, and larger values stop at
        // 4092, the last entry of the table.
        for (int i = std::min<int32_t>(v_.lastObject, 4092) & ~3; i >= 0; i -= 4) {
            const uint16_t attr = o[i + 3];
            const uint32_t code = uint32_t((o[i + 1] >> 13) & 3) * 65536 + o[i + 2];
            // Filtered entries are skipped before they mark pixels, so they do not block the
            // entries below them.
            if (v_.objectFilter && v_.objectFilter(code, attr)) continue;
            // Bit 31 matches layer byte 31, which hides this object wherever an earlier one has
            // claimed the pixel.
            const uint32_t mask = masks[o[i] >> 13] | 0x80000000u;
            const uint32_t xoff = (attr & 0x80) ? 0 : v_.objectRegisters[kRegObjectX];
            const uint32_t yoff = (attr & 0x80) ? 0 : v_.objectRegisters[kRegObjectY];
            const uint32_t h = widened && v_.objectShift ? uint32_t(v_.objectShift(code, attr, i / 4)) : 0;
            const int nx = ((attr >> 8) & 15) + 1, ny = ((attr >> 12) & 15) + 1;
            const bool fx = attr & 0x20, fy = attr & 0x40;
            for (int j = 0; j < ny; ++j) {
                // The bias of 16 lets a block hang over the top edge: a Y of 1020 after the offset
                // wraps to 12, so picture row 0 shows its tile row 4.
                const int Y = int((o[i + 1] - yoff + 16 + 16 * uint32_t(j)) & 0x3FF);
                if (a < Y || a > Y + 15) continue;
                const int ty = a - Y;
                for (int c = 0; c < nx; ++c) {
                    // Wraps each tile column separately into -16 to 1007, so a position of 1020
                    // becomes -4 and its last 12 pixels show at the left edge.
                    const int x = int((o[i] - xoff + 16 + uint32_t(w) + h + 16 * uint32_t(c)) & 0x3FF) - 16;
                    // Only the unflipped case wraps columns within a group of 16 tiles: code 0x10F
                    // is followed by 0x100. The flipped cases carry into the next group.
                    uint32_t tile;
                    if (!fx && !fy)
                        tile = (code & ~0xFu) + ((code + uint32_t(c)) & 0xF) + 16 * uint32_t(j);
                    else if (fx && !fy)
                        tile = code + uint32_t(nx - 1 - c) + 16 * uint32_t(j);
                    else if (!fx)
                        tile = code + uint32_t(c) + 16 * uint32_t(ny - 1 - j);
                    else
                        tile = code + uint32_t(nx - 1 - c) + 16 * uint32_t(ny - 1 - j);
                    const uint64_t offset = uint64_t(tile) * 128 + 8 * uint64_t(fy ? 15 - ty : ty);
                    if (offset + 8 > v_.graphicsSize) continue;
                    for (int k = 0; k < 16; ++k) {
                        const int col = x + k;
                        const int pv = Pixel(offset, fx ? 15 - k : k);
                        if (col < 0 || col >= count || pv == 15) continue;
                        if (!((mask >> (layers[col] & 0x1F)) & 1)) pens[col] = uint16_t((attr & 0x1F) * 16 + pv);
                        // Claims the pixel even when the mask kept the object hidden, so a hidden
                        // object still cuts a hole in the entries below it.
                        layers[col] = 31;
                    }
                }
            }
        }
    }

    // Held by reference, so each Line call sees the current state; the Video must outlive the
    // model.
    const Video& v_;
};

// Graphics of random pens, about a third of them transparent, with every
// layer's tile base inside and some codes reaching past the end.
const std::vector<uint8_t>& RandomGraphics() {
    static const std::vector<uint8_t> gfx = [] {
        // Room for 0x80000 bytes beyond 0x800000, where the tiles of all three layers begin:
        // 0x2000, 0x1000 and 0x400 codes for layers 1, 2 and 3. Randomise draws from slightly
        // larger ranges.
        std::vector<uint8_t> g(0x880000);
        std::mt19937 rng(7);
        // Or-ing two draws sets each bit three times in four, so pen 15 turns up with probability
        // (3/4)^4, about 0.32.
        for (uint8_t& b : g) b = uint8_t(rng() | rng());
        return g;
    }();
    return gfx;
}

struct Scene {
    int wide;
    bool margins;  // mirror edges / blank margins, widened switches
    bool tag;
    // Upper limit for block width and height in tiles, 1 to 16; a larger value would spill out of
    // the four-bit attribute fields.
    int maxBlocks;
    bool hooks = false;  // filter, object shift, layer and row offsets
};

// The rig's graphics buffer must be at least as large as RandomGraphics(). Map addresses come from
// the rig's registers 1 to 3, which are read here and not randomised.
void Randomise(VideoRig& rig, std::mt19937& rng, const Scene& s) {
    const std::vector<uint8_t>& g = RandomGraphics();
    std::copy(g.begin(), g.end(), rig.gfx.begin());
    auto r = [&](uint32_t n) { return uint32_t(rng() % n); };
    // Maps: codes mostly inside the image, a few past it.
    for (int n = 1; n <= 3; ++n) {
        static const uint32_t kCodes[4] = {0, 0x2100, 0x1080, 0x420};
        for (int e = 0; e < 64 * 64; ++e) {
            const uint32_t off = (uint32_t(rig.videoRegs[n]) * 256 & 0x3C000) + 4 * uint32_t(e);
            rig.Word(off, uint16_t(r(kCodes[n])));
            rig.Word(off + 2, uint16_t(rng()));
        }
    }
    for (uint32_t k = 0; k < 0x800; k += 2) rig.Word(0x10000 + k, uint16_t(rng()));
    for (int reg = 6; reg <= 11; ++reg) rig.videoRegs[reg] = uint16_t(rng());
    rig.videoRegs[kRegRowScrollStart] = uint16_t(rng());
    rig.videoRegs[kRegVideoControl] = uint16_t(r(16));
    // A fully random order also produces repeated layers and orders without an object slot.
    rig.controlRegs[kRegLayerControl] = uint16_t(rng());
    rig.video.latchedPriority = uint16_t(rng());
    rig.objectRegs[kRegObjectX] = uint16_t(rng());
    rig.objectRegs[kRegObjectY] = uint16_t(rng());
    const int entries = 1 + int(r(1024));
    for (int i = 0; i < entries; ++i) {
        const uint16_t w0 = uint16_t(rng());
        // Code bits 16-17 only now and then: most such tiles lie past the image.
        const uint16_t w1 = uint16_t((r(8) == 0 ? r(4) << 13 : 0) | r(1024));
        const uint16_t code = uint16_t(rng());
        const uint16_t attr = uint16_t(r(uint32_t(s.maxBlocks)) << 12 | r(uint32_t(s.maxBlocks)) << 8 | r(256));
        rig.Object(i, w0, w1, code, attr);
    }
    rig.video.lastObject = 4 * (entries - 1);
    rig.video.wide = s.wide;
    rig.video.mirrorEdges = s.margins && r(2);
    rig.video.blankMargins = s.margins && r(2);
    rig.video.tagObjects = s.tag;
    // Colours keep the top byte clear, leaving it to the object tag.
    for (uint32_t i = 0; i < 3072; ++i) rig.video.palette[i] = uint32_t(rng()) & 0xFFFFFF;
    if (s.hooks) {
        // Static because the Video keeps a pointer to it after this function returns. The next
        // scene with hooks overwrites it.
        static int16_t rows[1024];
        for (int16_t& v : rows) v = int16_t(int(r(41)) - 20);
        rig.video.rowOffsets = rows;
        // Non-zero offsets switch on the widened path even when wide is 0.
        rig.video.layerOffsets[0] = 3;
        rig.video.layerOffsets[1] = -5;
        rig.video.layerOffsets[2] = 70;
        rig.video.objectFilter = [](uint32_t code, uint16_t attr) { return ((code ^ attr) & 7) == 0; };
        rig.video.objectShift = [](uint32_t code, uint16_t, int32_t entry) {
            return int32_t((code + uint32_t(entry)) % 37) - 18;
        };
    }
}

TEST(VideoModel, RandomScenesMatchThePixelModel) {
    const Scene scenes[] = {
        {0, false, false, 1}, {0, false, true, 4}, {0, false, false, 16},
        {64, true, false, 2}, {64, true, true, 4}, {17, true, false, 3},
        {0, false, false, 3, true}, {64, true, false, 3, true},
    };
    // One generator runs through all scenes, and seed merely counts the repeats. Adding or
    // reordering scenes therefore changes the data of those that follow.
    std::mt19937 rng(2024);
    for (const Scene& s : scenes) {
        for (int seed = 0; seed < 3; ++seed) {
            VideoRig rig(RandomGraphics().size());
            Randomise(rig, rng, s);
            Model model(rig.video);
            std::vector<uint32_t> want(kMaxLineWidth);
            const int count = 384 + 2 * s.wide;
            for (int row = 0; row < 224; row += 3) {
                model.Line(row, want.data());
                const uint32_t* got = rig.Render(row);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(got[i], want[i]) << "wide " << s.wide << " blocks " << s.maxBlocks << " seed " << seed
                                               << " row " << row << " column " << i;
                // The word just past the line must still hold the marker, which catches a renderer
                // that writes too far.
                ASSERT_EQ(got[count], 0xDEADBEEFu);
            }
        }
    }
}

// The same scene drawn twice with the object table changed in place between
// the lines: the renderer must not draw from a stale view of the table.
TEST(VideoModel, TableChangedBetweenLines) {
    VideoRig rig(RandomGraphics().size());
    std::mt19937 rng(99);
    Randomise(rig, rng, {0, false, false, 2});
    // One model serves all steps, since it reads the tables afresh for each line.
    Model model(rig.video);
    std::vector<uint32_t> want(kMaxLineWidth);
    for (int step = 0; step < 40; ++step) {
        const int row = int(rng() % 224);
        switch (step % 4) {
        case 0: rig.video.objects[rng() % 4096] = uint16_t(rng()); break;     // any word
        case 1: rig.objectRegs[kRegObjectY] = uint16_t(rng()); break;          // Y offset
        case 2: rig.video.lastObject = int32_t(4 * (rng() % 1024)); break;      // table length
        default: {  // an entry moved onto the line
            const uint32_t e = 4 * (rng() % 1024);
            // Puts the chosen line on the block's fifth pixel row. The 0x80 flag set next makes
            // the entry ignore the Y offset that another step randomises. The entry may still lie
            // beyond lastObject and stay undrawn.
            rig.video.objects[e + 1] = uint16_t((row - 4) & 0x3FF);
            rig.video.objects[e + 3] |= 0x80;
            break;
        }
        }
        model.Line(row, want.data());
        const uint32_t* got = rig.Render(row);
        for (int i = 0; i < 384; ++i) ASSERT_EQ(got[i], want[i]) << "step " << step << " column " << i;
    }
}

}  // namespace
}  // namespace arcrun
