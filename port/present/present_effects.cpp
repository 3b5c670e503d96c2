#include "port/present/present_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BRMARK_EFFECTS_SSE2 1
#else
#define BRMARK_EFFECTS_SSE2 0
#endif

namespace port {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Axis {
    int cell;    // left column or top row of the 2 x 2 block
    int weight;  // 0-255 towards cell + 1
    float at;    // the filtered position, clamped into the picture
};

// Sharp sampling along one axis: flat inside each source pixel, a seam about
// one output pixel wide at the pixel's border.
Axis SharpAxis(float position, int scale, int size) {
    const float factor = float(std::max(scale, 1));
    const float pixel = std::floor(position);
    const float within = position - pixel - 0.5f;
    const float flat = 0.5f - 0.5f / factor;
    float at = (within - std::clamp(within, -flat, flat)) * factor + pixel;
    if (at < 0.0f) at = 0.0f;
    if (at > float(size - 1)) at = float(size - 1);
    // A picture one pixel across has no neighbour to blend with.
    const int cell = std::max(std::min(int(at), size - 2), 0);
    return {cell, int(std::lroundf((at - float(cell)) * 255.0f)), at};
}

inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// The three channels in 16-bit lanes of one word (red lowest), so the blend
// does all three at once: no lane ever exceeds 16 bits below.
constexpr uint64_t kLanes = 0x0000000100010001ull;
constexpr uint64_t kLaneBytes = 0x000000FF00FF00FFull;

inline uint64_t Spread(uint32_t pixel) {
    const uint64_t p = pixel;
    return (p & 0xFF) | (p & 0xFF00) << 8 | (p & 0xFF0000) << 16;
}

// x / 255 in every lane, exact for lanes up to 65534.
inline uint64_t Div255(uint64_t x) { return (x + kLanes + ((x >> 8) & kLaneBytes)) >> 8 & kLaneBytes; }

// value x brightness / 255 for every brightness and value, and the same
// followed by the aperture mask's x 240 / 255.
struct ScaleTables {
    uint8_t full[256][256];
    uint8_t masked[256][256];
};

const ScaleTables& Scales() {
    static const ScaleTables* tables = [] {
        static ScaleTables t;
        for (uint32_t light = 0; light < 256; ++light) {
            for (uint32_t value = 0; value < 256; ++value) {
                t.full[light][value] = uint8_t(value * light / 255);
                t.masked[light][value] = uint8_t(value * light / 255 * 240 / 255);
            }
        }
        return &t;
    }();
    return *tables;
}

// The per-frame pass in plain C++, with the CRT's bloom and mask or without.
// `near` holds per source pixel the bloom's mean (channels) and the mask's
// phase (top byte).
template <bool kCrt>
void ApplyPortable(const uint64_t* map, size_t count, const uint32_t* pixels, uint32_t dx, uint32_t dy,
                   uint32_t mix, const uint32_t* near, uint32_t* out) {
    const ScaleTables& scales = Scales();
    for (size_t i = 0; i < count; ++i) {
        const uint64_t entry = map[i];
        if (entry == 0) {
            out[i] = 0;
            continue;
        }
        const uint32_t s = uint32_t(entry & kEffectIndexMask);
        const uint32_t weights = uint32_t(entry >> kEffectWeightXShift) & 0xFFFF;
        const uint32_t light = uint32_t(entry >> kEffectBrightnessShift) & 0xFF;
        uint32_t r, g, b;
        if (weights == 0) {
            // Inside a flat block the blend gives the pixel itself.
            const uint32_t p = pixels[s];
            r = Channel(p, 0), g = Channel(p, 8), b = Channel(p, 16);
        } else {
            const uint64_t a = weights & 0xFF, bw = weights >> 8;
            const uint64_t top = Div255(Spread(pixels[s]) * (255 - a) + Spread(pixels[s + dx]) * a + 127 * kLanes);
            const uint64_t bottom =
                Div255(Spread(pixels[s + dy]) * (255 - a) + Spread(pixels[s + dy + dx]) * a + 127 * kLanes);
            const uint64_t value = Div255(top * (255 - bw) + bottom * bw + 127 * kLanes);
            r = uint32_t(value & 0xFF), g = uint32_t(value >> 16 & 0xFF), b = uint32_t(value >> 32 & 0xFF);
        }
        const uint8_t* full = scales.full[light];
        if constexpr (kCrt) {
            const uint32_t avg = near[s], phase = avg >> 24;
            r = (r * (100 - mix) + Channel(avg, 0) * mix + 50) / 100;
            g = (g * (100 - mix) + Channel(avg, 8) * mix + 50) / 100;
            b = (b * (100 - mix) + Channel(avg, 16) * mix + 50) / 100;
            // Full strength only in the channel the source column picks.
            const uint8_t* masked = scales.masked[light];
            r = (phase == 0 ? full : masked)[r];
            g = (phase == 1 ? full : masked)[g];
            b = (phase == 2 ? full : masked)[b];
        } else {
            r = full[r], g = full[g], b = full[b];
        }
        out[i] = r | g << 8 | b << 16;
    }
}

#if BRMARK_EFFECTS_SSE2
// The same pass with the channels in 16-bit lanes of SSE2 registers and no
// branch between flat blocks and seams (zero weights give the pixel itself).
// Reads each block's right neighbour beside it, so the picture needs at
// least two columns and two rows.
inline __m128i Div255Lanes(__m128i x) {  // exact for every 16-bit lane
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}

// Per weight a, lanes 0-3 hold 255 - a and lanes 4-7 a; per brightness, all
// lanes hold it. Loading these beats building them from a register.
struct LaneTables {
    __m128i weights[256];
    __m128i splat[256];
};

const LaneTables& Lanes() {
    static const LaneTables* tables = [] {
        static LaneTables t;
        for (int i = 0; i < 256; ++i) {
            t.weights[i] = _mm_unpacklo_epi64(_mm_set1_epi16(short(255 - i)), _mm_set1_epi16(short(i)));
            t.splat[i] = _mm_set1_epi16(short(i));
        }
        return &t;
    }();
    return *tables;
}

// Two output pixels at once, A in lanes 0-3 and B in lanes 4-7 once the
// rows are blended. An entry of 0 needs no branch: its brightness 0 makes
// the pixel black, and its reads stay at the picture's first pixels.
template <bool kCrt>
inline uint64_t TwoPixels(const LaneTables& lanes, const __m128i (&masks)[3], const uint32_t* pixels, uint32_t w,
                          const uint32_t* near, uint64_t entryA, uint64_t entryB, __m128i keep, __m128i blend) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(127);
    const uint32_t sA = uint32_t(entryA & kEffectIndexMask), sB = uint32_t(entryB & kEffectIndexMask);
    auto rows = [&](uint32_t at, uint64_t entry) {
        return _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at)), zero),
            lanes.weights[entry >> kEffectWeightXShift & 0xFF]);
    };
    // Left x (255 - a) in lanes 0-3, right x a in 4-7, per row and pixel.
    const __m128i upA = rows(sA, entryA), downA = rows(sA + w, entryA);
    const __m128i upB = rows(sB, entryB), downB = rows(sB + w, entryB);
    __m128i top = _mm_add_epi16(_mm_unpacklo_epi64(upA, upB), _mm_unpackhi_epi64(upA, upB));
    __m128i bottom = _mm_add_epi16(_mm_unpacklo_epi64(downA, downB), _mm_unpackhi_epi64(downA, downB));
    top = Div255Lanes(_mm_add_epi16(top, half));
    bottom = Div255Lanes(_mm_add_epi16(bottom, half));
    const __m128i wyA = lanes.weights[entryA >> kEffectWeightYShift & 0xFF];
    const __m128i wyB = lanes.weights[entryB >> kEffectWeightYShift & 0xFF];
    __m128i value = _mm_add_epi16(_mm_mullo_epi16(top, _mm_unpacklo_epi64(wyA, wyB)),
                                  _mm_mullo_epi16(bottom, _mm_unpackhi_epi64(wyA, wyB)));
    value = Div255Lanes(_mm_add_epi16(value, half));
    const __m128i light = _mm_unpacklo_epi64(lanes.splat[entryA >> kEffectBrightnessShift & 0xFF],
                                             lanes.splat[entryB >> kEffectBrightnessShift & 0xFF]);
    if constexpr (kCrt) {
        const uint32_t nearA = near[sA], nearB = near[sB];
        const __m128i nearLanes =
            _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(uint64_t(nearB) << 32 | nearA)), zero);
        value = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(value, keep), _mm_mullo_epi16(nearLanes, blend)),
                              _mm_set1_epi16(50));
        value = _mm_srli_epi16(_mm_mulhi_epu16(value, _mm_set1_epi16(short(41944))), 6);  // / 100, exact below 43690
        value = Div255Lanes(_mm_mullo_epi16(value, light));
        value = Div255Lanes(_mm_mullo_epi16(value, _mm_unpacklo_epi64(masks[nearA >> 24], masks[nearB >> 24])));
        return uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(value, value)));
    } else {
        value = Div255Lanes(_mm_mullo_epi16(value, light));
        return uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(value, value))) & 0x00FFFFFF00FFFFFFull;
    }
}

template <bool kCrt>
void ApplySse2(const uint64_t* map, size_t count, const uint32_t* pixels, uint32_t w, uint32_t mix,
               const uint32_t* near, uint32_t* out) {
    const LaneTables& lanes = Lanes();
    const __m128i keep = _mm_set1_epi16(short(100 - mix)), blend = _mm_set1_epi16(short(mix));
    // Per phase: 255 in the channel at full strength, 240 in the others, 0
    // in the top byte's lane.
    const __m128i masks[3] = {_mm_setr_epi16(255, 240, 240, 0, 0, 0, 0, 0),
                              _mm_setr_epi16(240, 255, 240, 0, 0, 0, 0, 0),
                              _mm_setr_epi16(240, 240, 255, 0, 0, 0, 0, 0)};
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const uint64_t two = TwoPixels<kCrt>(lanes, masks, pixels, w, near, map[i], map[i + 1], keep, blend);
        std::memcpy(out + i, &two, sizeof two);
    }
    if (i < count) out[i] = uint32_t(TwoPixels<kCrt>(lanes, masks, pixels, w, near, map[i], map[i], keep, blend));
}
#endif

// Per source pixel: the mean of its four neighbours (kept inside the
// picture) and the mask's phase, column mod 3, in the top byte. Both depend
// on the source pixel alone, so they are made once a frame, not per output
// pixel.
void MakeNear(const uint32_t* pixels, int w, int h, std::vector<uint32_t>& near) {
    near.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = pixels + size_t(y) * size_t(w);
        const uint32_t* up = y > 0 ? row - w : row;
        const uint32_t* down = y < h - 1 ? row + w : row;
        uint32_t* target = near.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t left = row[x > 0 ? x - 1 : 0], right = row[x < w - 1 ? x + 1 : w - 1];
            uint32_t mean = uint32_t(x % 3) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sum = Channel(left, shift) + Channel(right, shift) + Channel(up[x], shift) +
                                     Channel(down[x], shift);
                mean |= (sum >> 2) << shift;
            }
            target[x] = mean;
        }
    }
}

void Run(const uint64_t* map, size_t count, const uint32_t* pixels, int w, int h, int crt,
         std::vector<uint32_t>& near, uint32_t* out, bool portable) {
    const uint32_t mix = crt == 1 ? 10 : 19;
    if (crt != 0) MakeNear(pixels, w, h, near);
#if BRMARK_EFFECTS_SSE2
    if (!portable && w >= 2 && h >= 2) {
        if (crt != 0)
            ApplySse2<true>(map, count, pixels, uint32_t(w), mix, near.data(), out);
        else
            ApplySse2<false>(map, count, pixels, uint32_t(w), 0, nullptr, out);
        return;
    }
#else
    (void)portable;
#endif
    // A picture one pixel across or down has no neighbour to blend with.
    const uint32_t dx = w > 1 ? 1 : 0;
    const uint32_t dy = h > 1 ? uint32_t(w) : 0;
    if (crt != 0)
        ApplyPortable<true>(map, count, pixels, dx, dy, mix, near.data(), out);
    else
        ApplyPortable<false>(map, count, pixels, dx, dy, 0, nullptr, out);
}

}  // namespace

uint64_t EffectMapEntry(const EffectGeometry& g, int column, int row) {
    const float u = ((float(column) + 0.5f) * 2.0f) / float(g.outputWidth) - 1.0f;
    const float v = ((float(row) + 0.5f) * 2.0f) / float(g.outputHeight) - 1.0f;
    const float w = float(g.pictureWidth), h = float(g.pictureHeight);
    float x, y;
    if (g.curvature) {
        const float warpedX = u * (0.035f * v * v + 1.0f);
        if (std::fabs(warpedX) > 1.0f) return 0;
        const float warpedY = (0.035f * u * u + 1.0f) * v;
        if (std::fabs(warpedY) > 1.0f) return 0;
        x = (warpedX + 1.0f) * w * 0.5f;
        y = (warpedY + 1.0f) * h * 0.5f;
    } else {
        x = w * (u + 1.0f) * 0.5f;
        y = h * (v + 1.0f) * 0.5f;
    }
    const Axis ax = SharpAxis(x, g.scaleX, g.pictureWidth);
    const Axis ay = SharpAxis(y, g.scaleY, g.pictureHeight);

    long brightness = 255;
    if (g.crt != 0) {
        const float e = std::fabs(u) < std::fabs(v) ? v : u;
        const float k = g.crt == 1 ? 0.14f : 0.24f;
        brightness = std::lroundf((0.93f + 0.07f * std::sin(kPi * ay.at)) * (1.0f - e * e * k) * 255.0f);
        brightness = std::clamp(brightness, 0L, 255L);
    }
    const uint64_t index = uint64_t(ay.cell) * uint64_t(g.pictureWidth) + uint64_t(ax.cell);
    return (index & kEffectIndexMask) | uint64_t(ax.weight) << kEffectWeightXShift |
           uint64_t(ay.weight) << kEffectWeightYShift | uint64_t(brightness) << kEffectBrightnessShift |
           kEffectInside;
}

void BuildEffectMap(const EffectGeometry& g, std::vector<uint64_t>& map) {
    map.resize(size_t(g.outputWidth) * size_t(g.outputHeight));
    uint64_t* entry = map.data();
    for (int row = 0; row < g.outputHeight; ++row)
        for (int column = 0; column < g.outputWidth; ++column) *entry++ = EffectMapEntry(g, column, row);
}

void ApplyEffectMap(const uint64_t* map, size_t count, const uint32_t* pixels, int pictureWidth,
                    int pictureHeight, int crt, std::vector<uint32_t>& bloom, uint32_t* out) {
    Run(map, count, pixels, pictureWidth, pictureHeight, crt, bloom, out, false);
}

void ApplyEffectMapPortable(const uint64_t* map, size_t count, const uint32_t* pixels, int pictureWidth,
                            int pictureHeight, int crt, std::vector<uint32_t>& bloom, uint32_t* out) {
    Run(map, count, pixels, pictureWidth, pictureHeight, crt, bloom, out, true);
}

}  // namespace port
