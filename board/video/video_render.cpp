#include <algorithm>
#include <bit>
#include <cstring>

#include "board/video/video.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ARCRUN_VIDEO_SSE2 1
#endif

namespace arcrun {
namespace {

static_assert(std::endian::native == std::endian::little, "tile decoding stores pixels as bytes");

// While objects are drawn, bit 0 of a layer byte marks a column an object
// claimed (see DrawObjects).
constexpr uint8_t kClaimed = 1;

// kSpread[b]: byte k holds bit 7 - k of b, so four planes ORed at their
// shifts give the eight pixels of a group, pixel k in byte k. kSpreadFlip
// holds bit k in byte k: the same group read right to left.
struct SpreadTable {
    uint64_t v[256];
    constexpr explicit SpreadTable(bool flip) : v() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) v[b] |= uint64_t((b >> (flip ? k : 7 - k)) & 1) << (8 * k);
    }
};
constexpr SpreadTable kSpread(false);
constexpr SpreadTable kSpreadFlip(true);

// The eight pens of one group of four planar bytes, pixel k in byte k.
inline uint64_t Group(const SpreadTable& t, const uint8_t* p) {
    return t.v[p[0]] | t.v[p[1]] << 1 | t.v[p[2]] << 2 | t.v[p[3]] << 3;
}

// Decodes groups of 4 planar bytes into 8 pen values each, mirrored when
// flip is set so that out[i] is always the pen of picture column start + i.
inline void DecodeRow(const uint8_t* p, int groups, bool flip, uint8_t* out) {
    const SpreadTable& t = flip ? kSpreadFlip : kSpread;
    for (int g = 0; g < groups; ++g, p += 4) {
        const uint64_t v = Group(t, p);
        std::memcpy(out + 8 * (flip ? groups - 1 - g : g), &v, 8);
    }
}

// Puts the opaque pens of columns from..to-1 of a scroll tile row; written
// without branches so that whole tiles vectorise.
inline void PutScroll(const uint8_t* __restrict px, int from, int to, uint16_t colour, uint8_t slot,
                      uint16_t* __restrict pens, uint8_t* __restrict layers) {
    for (int i = from; i < to; ++i) {
        const uint8_t v = px[i];
        const bool opaque = v != 15;
        pens[i] = opaque ? uint16_t(colour + v) : pens[i];
        layers[i] = uint8_t(layers[i] | (opaque ? slot : 0));
    }
}

// Whole tiles, straight from the planar rows: each group of eight columns
// is decoded into a register and put at once. The same result as
// DecodeRow then PutScroll.
inline void PutScrollTile(const uint8_t* p, int groups, bool flip, uint16_t colour, uint8_t slot,
                          uint16_t* __restrict pens, uint8_t* __restrict layers) {
#ifdef ARCRUN_VIDEO_SSE2
    const SpreadTable& t = flip ? kSpreadFlip : kSpread;
    const __m128i zero = _mm_setzero_si128();
    const __m128i fifteen = _mm_set1_epi16(15);
    const __m128i base = _mm_set1_epi16(short(colour));
    const __m128i slots = _mm_set1_epi8(char(slot));
    for (int g = 0; g < groups; ++g, p += 4) {
        const uint64_t group = Group(t, p);
        const int i = 8 * (flip ? groups - 1 - g : g);
        const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(group)), zero);
        const __m128i clear = _mm_cmpeq_epi16(v, fifteen);  // transparent columns
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pens + i));
        const __m128i put = _mm_add_epi16(v, base);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pens + i),
                         _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, put)));
        const __m128i clear8 = _mm_packs_epi16(clear, clear);
        const __m128i lay = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(layers + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(layers + i), _mm_or_si128(lay, _mm_andnot_si128(clear8, slots)));
    }
#else
    uint8_t px[32];
    DecodeRow(p, groups, flip, px);
    PutScroll(px, 0, 8 * groups, colour, slot, pens, layers);
#endif
}

// Same for an object tile row, over layer bytes turned into shown bits
// (see DrawObjects): the pixel shows where its priority's bit is set, and
// every opaque pixel claims the column, leaving only the claimed bit.
inline void PutObject(const uint8_t* __restrict px, int from, int to, uint16_t colour, uint8_t test,
                      uint16_t* __restrict pens, uint8_t* __restrict shows) {
    for (int i = from; i < to; ++i) {
        const uint8_t v = px[i];
        const bool opaque = v != 15;
        const bool shown = opaque && (shows[i] & test);
        pens[i] = shown ? uint16_t(colour + v) : pens[i];
        shows[i] = opaque ? kClaimed : shows[i];
    }
}

struct LayerShape {
    int size;          // tile width and height in pixels
    int width;         // map width in pixels
    int rowsPerBlock;  // tile rows per map block
    int rowBytes;      // graphics bytes per tile row
};
constexpr LayerShape kLayers[3] = {{8, 512, 32, 8}, {16, 1024, 16, 8}, {32, 2048, 8, 16}};

inline uint64_t TileOffset(int layer, uint32_t code, int column) {
    switch (layer) {
    case 0: return uint64_t(code | 0x20000) * 64 + 4 * uint64_t(column & 1);
    case 1: return uint64_t(code | 0x10000) * 128;
    default: return uint64_t((code & 0x3FFF) | 0x4000) * 512;
    }
}

constexpr uint8_t kSlotBits[3] = {1, 2, 4};

inline int ClampWide(int32_t w) { return std::clamp<int32_t>(w, 0, kMaxWide); }

// Rounds v (0..limit) up to a multiple of step, then limits it.
inline int RoundUpTo(int v, int step, int limit) {
    const int r = (v + step - 1) / step * step;
    return r > limit ? limit : r;
}

// Decodes one 16-pixel object tile row: pixel k of the picture in byte
// k of lo (k < 8) or byte k - 8 of hi.
inline void DecodeObjectRow(const uint8_t* p, bool flip, uint64_t& lo, uint64_t& hi) {
    const SpreadTable& t = flip ? kSpreadFlip : kSpread;
    const uint64_t g0 = Group(t, p);
    const uint64_t g1 = Group(t, p + 4);
    lo = flip ? g1 : g0;
    hi = flip ? g0 : g1;
}

// A whole object tile row; test is the priority's bit, repeated in all 16
// bytes.
inline void PutObjectTile(uint64_t lo, uint64_t hi, uint16_t colour, const uint8_t* test,
                          uint16_t* __restrict pens, uint8_t* __restrict shows) {
#ifdef ARCRUN_VIDEO_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(lo)), _mm_cvtsi64_si128(int64_t(hi)));
    const __m128i clear = _mm_cmpeq_epi8(v, _mm_set1_epi8(15));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shows));
    const __m128i hid = _mm_cmpeq_epi8(_mm_and_si128(old, _mm_load_si128(reinterpret_cast<const __m128i*>(test))), zero);
    const __m128i keep = _mm_or_si128(clear, hid);  // columns whose pen stays
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shows),
                     _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, _mm_set1_epi8(kClaimed))));
    const __m128i base = _mm_set1_epi16(short(colour));
    for (int half = 0; half < 2; ++half) {
        const __m128i v16 = half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
        const __m128i keep16 = half ? _mm_unpackhi_epi8(keep, keep) : _mm_unpacklo_epi8(keep, keep);
        __m128i* at = reinterpret_cast<__m128i*>(pens + 8 * half);
        const __m128i old16 = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep16, old16),
                                          _mm_andnot_si128(keep16, _mm_add_epi16(v16, base))));
    }
#else
    uint8_t px[16];
    std::memcpy(px, &lo, 8);
    std::memcpy(px + 8, &hi, 8);
    PutObject(px, 0, 16, colour, test[0], pens, shows);
#endif
}

// layers[i] = table[layers[i]] for layer bytes 0 to 7.
inline void LookUpLayerBytes(const uint8_t* table, int count, uint8_t* layers) {
    int i = 0;
#ifdef ARCRUN_VIDEO_SSE2
    // A three-level select on the bits of each byte.
    __m128i t[8];
    for (int k = 0; k < 8; ++k) t[k] = _mm_set1_epi8(char(table[k]));
    const __m128i x01 = _mm_xor_si128(t[0], t[1]), x23 = _mm_xor_si128(t[2], t[3]);
    const __m128i x45 = _mm_xor_si128(t[4], t[5]), x67 = _mm_xor_si128(t[6], t[7]);
    const __m128i bit0 = _mm_set1_epi8(1), bit1 = _mm_set1_epi8(2), bit2 = _mm_set1_epi8(4);
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layers + i));
        const __m128i b0 = _mm_cmpeq_epi8(_mm_and_si128(v, bit0), bit0);
        const __m128i b1 = _mm_cmpeq_epi8(_mm_and_si128(v, bit1), bit1);
        const __m128i b2 = _mm_cmpeq_epi8(_mm_and_si128(v, bit2), bit2);
        const __m128i a01 = _mm_xor_si128(t[0], _mm_and_si128(b0, x01));
        const __m128i a23 = _mm_xor_si128(t[2], _mm_and_si128(b0, x23));
        const __m128i a45 = _mm_xor_si128(t[4], _mm_and_si128(b0, x45));
        const __m128i a67 = _mm_xor_si128(t[6], _mm_and_si128(b0, x67));
        const __m128i c0 = _mm_xor_si128(a01, _mm_and_si128(b1, _mm_xor_si128(a01, a23)));
        const __m128i c1 = _mm_xor_si128(a45, _mm_and_si128(b1, _mm_xor_si128(a45, a67)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(layers + i), _mm_xor_si128(c0, _mm_and_si128(b2, _mm_xor_si128(c0, c1))));
    }
#endif
    for (; i < count; ++i) layers[i] = table[layers[i] & 7];
}

}  // namespace

LayerOrder OrderLayers(uint16_t layerControl, uint16_t priority) {
    uint8_t slots[4];
    for (int i = 0; i < 4; ++i) slots[i] = (layerControl >> (6 + 2 * i)) & 3;
    int removed = 3;
    for (int i = 0; i < 4; ++i) {
        if (slots[i] == 0) {
            removed = i;
            break;
        }
    }
    LayerOrder order{};
    for (int i = 0, o = 0; i < 4; ++i)
        if (i != removed) order.slots[o++] = slots[i];

    const int pB = (priority >> (4 * order.slots[0])) & 15;
    const int pM = (priority >> (4 * order.slots[1])) & 15;
    const int pT = (priority >> (4 * order.slots[2])) & 15;
    uint32_t m0 = 0xAA;
    if (pB > pM) m0 &= ~0x88u;
    if (pB > pT) m0 &= ~0xA0u;
    uint32_t m1 = 0xCC;
    if (pM > pT) m1 &= ~0xC0u;
    order.masks[0] = 0xFF;
    for (int p = 1; p < 8; ++p)
        order.masks[p] = (p <= pB ? m0 : 0) | (p <= pM ? m1 : 0) | (p <= pT ? 0xF0u : 0);
    return order;
}

template <bool Widened>
void Video::DrawScroll(int layer, int line, uint8_t slotBit, int count, uint16_t* pens, uint8_t* layers) {
    // One instance per layer, so that tile sizes and offsets are constants.
    switch (layer) {
    case 0: DrawScrollLayer<Widened, 0>(line, slotBit, count, pens, layers); break;
    case 1: DrawScrollLayer<Widened, 1>(line, slotBit, count, pens, layers); break;
    default: DrawScrollLayer<Widened, 2>(line, slotBit, count, pens, layers); break;
    }
}

template <bool Widened, int Layer>
void Video::DrawScrollLayer(int line, uint8_t slotBit, int count, uint16_t* pens, uint8_t* layers) {
    constexpr LayerShape shape = kLayers[Layer];
    constexpr int size = shape.size;
    uint32_t sx = videoRegisters[kRegScrollX1 + 2 * Layer];
    const uint32_t sy = videoRegisters[kRegScrollX1 + 2 * Layer + 1];
    const bool rowScroll = Layer == 1 && (videoRegisters[kRegVideoControl] & 1);
    uint32_t rowIndex = 0;
    if (rowScroll) {
        rowIndex = (uint32_t(line) + videoRegisters[kRegRowScrollStart]) & 0x3FF;
        const uint32_t table = (uint32_t(videoRegisters[kRegRowScrollBase]) * 256) & 0x3F800;
        sx += VideoWord(table + 2 * rowIndex);
    }
    int64_t m = 0;
    if constexpr (Widened) {
        m = int64_t(ClampWide(wide)) + layerOffsets[Layer];
        if (rowScroll && rowOffsets) m = int64_t(rowOffsets[rowIndex]) + ClampWide(wide) + layerOffsets[1];
    }

    const uint32_t widthMask = uint32_t(shape.width - 1);
    const uint32_t y = (uint32_t(line) + sy) & widthMask;
    const int tileRow = int(y) / size;
    const int ty = int(y) % size;
    const uint32_t x = (sx - uint32_t(m) + 64) & widthMask;
    int column = int(x) / size;
    int start = -int(x % uint32_t(size));

    constexpr int R = shape.rowsPerBlock;
    const uint32_t mapRow = ((uint32_t(videoRegisters[kRegMapBase1 + Layer]) * 256) & 0x3C000) +
                            uint32_t(tileRow / R) * (R * 256) + uint32_t(tileRow % R) * 4;
    const uint16_t penBase = uint16_t(32 * (Layer + 1));
    constexpr int rowBytes = shape.rowBytes;
    // First gather the line's tile rows and start fetching their graphics,
    // then draw them: the fetches overlap instead of waiting one by one.
    struct TileRow {
        uint64_t offset;
        int start;
        uint16_t attr;
    };
    TileRow rows[kMaxLineWidth / 8 + 2];
    int n = 0;
    // The row's 64 map entries lie inside video RAM unless the base
    // register points past it; only then is each read checked.
    const bool inside = mapRow + 63u * (R * 4) + 4 <= kVideoRamSize;
    for (; start < count; start += size, column = (column + 1) & 63) {
        const uint32_t entry = mapRow + uint32_t(column) * (R * 4);
        uint16_t code, attr;
        if (inside) {
            uint32_t both;
            std::memcpy(&both, videoRam + entry, 4);
            both = __builtin_bswap32(both);
            code = uint16_t(both >> 16);
            attr = uint16_t(both);
        } else {
            code = VideoWord(entry);
            attr = VideoWord(entry + 2);
        }
        if constexpr (Widened) {
            if (tileHook && (start < m || int64_t(start) + size > m + kPictureWidth)) {
                uint16_t hookCode = 0, hookAttr = 0;
                if (tileHook(Layer, column, tileRow, start, &hookCode, &hookAttr)) {
                    code = hookCode;
                    attr = hookAttr;
                }
            }
        }
        const bool flipY = attr & 0x40;
        const uint64_t offset =
            TileOffset(Layer, code, column) + uint64_t(rowBytes) * uint64_t(flipY ? size - 1 - ty : ty);
        if (offset + uint64_t(rowBytes) > graphicsSize) continue;
        __builtin_prefetch(graphics + offset);
        rows[n++] = {offset, start, attr};
    }

    for (int k = 0; k < n; ++k) {
        const int start = rows[k].start;
        const uint16_t attr = rows[k].attr;
        const uint16_t colour = uint16_t(((attr & 0x1F) + penBase) * 16);
        if (start >= 0 && start + size <= count) {
            PutScrollTile(graphics + rows[k].offset, size / 8, attr & 0x20, colour, slotBit, pens + start,
                          layers + start);
        } else {
            // Clipped tile: shift the source instead of pointing before the line.
            uint8_t px[32];
            DecodeRow(graphics + rows[k].offset, size / 8, attr & 0x20, px);
            const int from = std::max(0, -start);
            const int to = std::min(size, count - start);
            if (to > from)
                PutScroll(px + from, 0, to - from, colour, slotBit, pens + start + from, layers + start + from);
        }
    }
}

template <bool Widened>
void Video::DrawObjects(int line, const uint32_t* masks, int count, uint16_t* pens, uint8_t* layers) {
    if (lastObject < 0) return;
    // A loaded or hooked value may be anything; stay inside the table.
    const int last = std::min<int32_t>(lastObject, 4092) & ~3;

    // Which entries cross this line, as bits, from the per-entry row ranges.
    IndexObjects(last, uint16_t(objectRegisters[kRegObjectY]));
    const int words = last / 256 + 1;
    uint64_t crossing[16];
    CrossingEntries(line, words, crossing);
    uint64_t any = 0;
    for (int w = 0; w < words; ++w) any |= crossing[w];
    if (!any) return;

    // The hidden test, one table lookup per column and line instead of per
    // object pixel: each layer byte (0 to 7) becomes the set of priorities
    // 1 to 7 whose pixels show over it (priority 0 never shows). An opaque
    // object pixel then leaves only kClaimed, which no priority's bit
    // matches, so higher entries stay in front and a hidden pixel still
    // hides the entries below.
    // Byte b gathers bit b of every mask: kSpreadFlip puts bit k in byte k.
    uint64_t spread = 0;
    for (int p = 1; p < 8; ++p) spread |= kSpreadFlip.v[~masks[p] & 0xFF] << p;
    uint8_t shownOver[8];
    std::memcpy(shownOver, &spread, 8);
    LookUpLayerBytes(shownOver, count, layers);
    alignas(16) uint8_t tests[8][16];
    for (int p = 0; p < 8; ++p) std::memset(tests[p], p ? 1 << p : 0, 16);

    const uint32_t xoff = objectRegisters[kRegObjectX];
    const uint32_t wideShift = Widened ? uint32_t(ClampWide(wide)) : 0;
    // Tile rows are gathered in batches, their graphics fetched ahead, and
    // drawn in the same order.
    struct TileRow {
        uint64_t offset;
        int x;
        uint16_t colour;
        uint8_t priority;
        bool flipX;
    };
    constexpr int kBatch = 80;
    TileRow pending[kBatch];
    int n = 0;
    auto drawPending = [&] {
        for (int k = 0; k < n; ++k) {
            const TileRow& t = pending[k];
            uint64_t lo, hi;
            DecodeObjectRow(graphics + t.offset, t.flipX, lo, hi);
            const int x = t.x;
            if (x >= 0 && x + 16 <= count) {
                PutObjectTile(lo, hi, t.colour, tests[t.priority], pens + x, layers + x);
            } else {
                uint8_t px[16];
                std::memcpy(px, &lo, 8);
                std::memcpy(px + 8, &hi, 8);
                const int from = std::max(0, -x);
                const int to = std::min(16, count - x);
                if (to > from)
                    PutObject(px + from, 0, to - from, t.colour, tests[t.priority][0], pens + x + from,
                              layers + x + from);
            }
        }
    };

    // Highest entry first: set bits from the top down.
    for (int word = words - 1; word >= 0; --word) {
        for (uint64_t bits = crossing[word]; bits;) {
            const int b = 63 - std::countl_zero(bits);
            bits ^= uint64_t(1) << b;
            const int e = 64 * word + b;
            const ObjectRecord& r = indexRecords[e];
            uint32_t shift = 0;
            if (objectFilter || (Widened && objectShift)) {
                const uint16_t attr = objects[4 * e + 3];
                const uint32_t code = uint32_t((objects[4 * e + 1] >> 13) & 3) * 65536u + objects[4 * e + 2];
                if (objectFilter && objectFilter(code, attr)) continue;
                if constexpr (Widened) {
                    if (objectShift) shift = uint32_t(objectShift(code, attr, e));
                }
            }
            // Only one block row can cross the line: the one whose top lies
            // 0 to 15 lines above it, counted modulo 1024.
            const uint32_t d = (uint32_t(line) - indexTop[e]) & 0x3FF;
            const uint32_t j = d >> 4;
            const uint32_t ty = d & 15;
            const bool flipY = r.flags & kFlipY;
            const bool flipX = r.flags & kFlipX;
            const uint32_t rowTile = r.tile + 16u * (flipY ? r.rows - 1 - j : j);
            const uint64_t rowOffset = 8 * uint64_t(flipY ? 15 - ty : ty);
            const uint32_t x0 = uint32_t(r.x) - ((r.flags & kAbsolute) ? 0 : xoff) + 16 + wideShift + shift;
            const uint8_t priority = uint8_t(r.flags >> 5);

            for (uint32_t c = 0; c < r.columns; ++c) {
                const int x = int((x0 + 16 * c) & 0x3FF) - 16;
                if (x >= count) continue;
                const uint32_t tile = (flipX ? rowTile - c : rowTile + c) - (c >= r.wrapAt ? 16 : 0);
                const uint64_t offset = uint64_t(tile) * 128 + rowOffset;
                if (offset + 8 > graphicsSize) continue;
                __builtin_prefetch(graphics + offset);
                pending[n++] = {offset, x, r.colour, priority, flipX};
            }
            // Flushed between entries, so the column loop above stays free of
            // the drawing; an entry adds at most 16 rows.
            if (n > kBatch - 16) {
                drawPending();
                n = 0;
            }
        }
    }
    drawPending();

    // Only the tag reads the layer bytes after this; it looks for 31.
    if (tagObjects)
        for (int i = 0; i < count; ++i) layers[i] = (layers[i] & kClaimed) ? 31 : 0;
}

void Video::CrossingEntries(int line, int words, uint64_t* crossing) const {
#ifdef ARCRUN_VIDEO_SSE2
    // Row ranges are below 1024 and spans at most 256, so signed 16-bit
    // compares do.
    const __m128i at = _mm_set1_epi16(short(line));
    const __m128i wrap = _mm_set1_epi16(0x3FF);
    for (int w = 0; w < words; ++w) {
        uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            const int e = 64 * w + 16 * q;
            const __m128i top0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexTop + e));
            const __m128i top1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexTop + e + 8));
            const __m128i span0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexSpan + e));
            const __m128i span1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexSpan + e + 8));
            const __m128i in0 = _mm_cmplt_epi16(_mm_and_si128(_mm_sub_epi16(at, top0), wrap), span0);
            const __m128i in1 = _mm_cmplt_epi16(_mm_and_si128(_mm_sub_epi16(at, top1), wrap), span1);
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(in0, in1)))) << (16 * q);
        }
        crossing[w] = bits;
    }
#else
    for (int w = 0; w < words; ++w) {
        uint64_t bits = 0;
        for (int b = 0; b < 64; ++b)
            bits |= uint64_t(((uint32_t(line) - indexTop[64 * w + b]) & 0x3FF) < indexSpan[64 * w + b]) << b;
        crossing[w] = bits;
    }
#endif
}

void Video::IndexObjects(int last, uint16_t yoff) {
    const size_t bytes = sizeof(uint16_t) * size_t(last + 4);
    if (last == indexLast && yoff == indexYOffset && std::memcmp(indexCopy, objects, bytes) == 0) return;
    std::memcpy(indexCopy, objects, bytes);
    indexLast = last;
    indexYOffset = yoff;
    int e = 0;
    for (int i = 0; i <= last; i += 4, ++e) {
        const uint16_t w0 = objects[i];
        const uint16_t w1 = objects[i + 1];
        const uint16_t attr = objects[i + 3];
        const uint32_t oy = (attr & 0x80) ? 0 : yoff;
        const int nx = ((attr >> 8) & 15) + 1;
        const int ny = ((attr >> 12) & 15) + 1;
        indexTop[e] = uint16_t((uint32_t(w1) - oy + 16) & 0x3FF);
        indexSpan[e] = uint16_t(ny * 16);

        // Tile of column c: X flip counts down from the last column, Y flip
        // alone counts up, and unflipped columns wrap within their group of
        // 16 tiles.
        const uint32_t code = uint32_t((w1 >> 13) & 3) * 65536u + objects[i + 2];
        const bool flipX = attr & 0x20;
        const bool flipY = attr & 0x40;
        ObjectRecord& r = indexRecords[e];
        r.tile = flipX ? code + uint32_t(nx - 1) : code;
        r.x = uint16_t(w0 & 0x3FF);
        r.colour = uint16_t((attr & 0x1F) * 16);
        r.columns = uint8_t(nx);
        r.rows = uint8_t(ny);
        r.wrapAt = (flipX || flipY) ? 255 : uint8_t(16 - (code & 15));
        r.flags = uint8_t((flipX ? kFlipX : 0) | (flipY ? kFlipY : 0) | ((attr & 0x80) ? kAbsolute : 0) |
                          (w0 >> 13) << 5);
    }
    // Entries past the table's end never cross a line.
    for (; e < 1024; ++e) indexSpan[e] = 0;
}

template <bool Widened>
void Video::RenderLineAs(int row, uint32_t* pixels) {
    const int w = Widened ? ClampWide(wide) : 0;
    const int count = kPictureWidth + 2 * w;
    const int line = row + 16;
    uint16_t pens[kMaxLineWidth];
    uint8_t layers[kMaxLineWidth];
    std::fill(pens, pens + count, kBackgroundPen);
    std::memset(layers, 0, size_t(count));

    const uint16_t layerControl = controlRegisters[kRegLayerControl];
    const uint16_t videoControl = videoRegisters[kRegVideoControl];
    const LayerOrder order = OrderLayers(layerControl, latchedPriority);
    for (int s = 0; s < 3; ++s) {
        const int v = order.slots[s];
        if (v == 0 || !((layerMask >> v) & 1) || !((layerControl >> v) & 1)) continue;
        if (v >= 2 && !((videoControl >> v) & 1)) continue;
        DrawScroll<Widened>(v - 1, line, kSlotBits[s], count, pens, layers);
    }

    if (Widened && w > 0) {
        if (mirrorEdges) {
            for (int k = 0; k < w; ++k) {
                pens[k] = pens[2 * w - 1 - k];
                layers[k] = layers[2 * w - 1 - k];
                pens[w + kPictureWidth + k] = pens[w + kPictureWidth - 1 - k];
                layers[w + kPictureWidth + k] = layers[w + kPictureWidth - 1 - k];
            }
        }
        if (blankMargins) {
            for (int k = 0; k < w; ++k) {
                pens[k] = pens[w + kPictureWidth + k] = kBackgroundPen;
                layers[k] = layers[w + kPictureWidth + k] = 0;
            }
        }
        if (mirrorHoles)
            FillHoles(pens, count, false);
        else if (mirrorMarginHoles)
            FillHoles(pens, count, true);
    }

    if (layerMask & 1) DrawObjects<Widened>(line, order.masks, count, pens, layers);

    // Four pens per load; count is even, so at most one pair is left.
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t four;
        std::memcpy(&four, pens + i, 8);
        pixels[i] = palette[four & 0xFFFF];
        pixels[i + 1] = palette[(four >> 16) & 0xFFFF];
        pixels[i + 2] = palette[(four >> 32) & 0xFFFF];
        pixels[i + 3] = palette[four >> 48];
    }
    if (i < count) {
        pixels[i] = palette[pens[i]];
        pixels[i + 1] = palette[pens[i + 1]];
    }
    if (Widened && w > 0 && blankMargins) {
        for (int k = 0; k < w; ++k) {
            if (pens[k] == kBackgroundPen) pixels[k] = 0;
            if (pens[w + kPictureWidth + k] == kBackgroundPen) pixels[w + kPictureWidth + k] = 0;
        }
    }
    if (tagObjects) {
        for (int i = 0; i < count; ++i)
            if (layers[i] == 31) pixels[i] |= 0x80000000u | uint32_t((pens[i] >> 4) & 0x1F) << 24;
    }

    if (Widened && w > 0 && clipMargins) {
        const int layer = std::clamp<int32_t>(clipLayer, 0, 2);
        const int32_t s = int32_t(uint32_t(videoRegisters[kRegScrollX1 + 2 * layer]) + 1 - uint32_t(clipOrigin));
        const int step = std::clamp<int32_t>(clipStep, 1, w);
        const int left = RoundUpTo(int(std::clamp<int64_t>(int64_t(w) - s, 0, w)), step, w);
        const int right = RoundUpTo(int(std::clamp<int64_t>(int64_t(w) + s - clipEdge, 0, w)), step, w);
        std::fill(pixels, pixels + left, 0u);
        std::fill(pixels + count - right, pixels + count, 0u);
    }
}

void Video::RenderLine(int row, uint32_t* pixels) {
    const bool widened = wide != 0 || layerOffsets[0] || layerOffsets[1] || layerOffsets[2] || rowOffsets ||
                         objectShift || tileHook;
    if (widened)
        RenderLineAs<true>(row, pixels);
    else
        RenderLineAs<false>(row, pixels);
}

template void Video::RenderLineAs<false>(int, uint32_t*);
template void Video::RenderLineAs<true>(int, uint32_t*);

}  // namespace arcrun
