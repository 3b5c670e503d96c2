/*
 * Works in two stages: floating-point code packs a source block, blend weights and brightness into
 * one entry per output pixel, and an integer pass turns those entries and a frame into colours.
 * Entries hold plain indices into the picture, so a frame must have the picture size its map was
 * built for, and the map must be rebuilt when the geometry changes. With the CRT on, each frame
 * first fills the bloom buffer, which the pass then reads by the same index as the picture.
 */
#include "port/present_effects.h"

#include <algorithm>
#include <cmath>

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
    // With scale 4, flat is 0.375: position 10.5 gives at = 10, 10.9375 gives 10.25 (cell 10,
    // weight 64) and 11.0625 gives 10.75, so blending is confined to an eighth of a pixel on
    // either side of the border. Scale 1 makes flat 0 and at = position - 0.5, which is plain
    // bilinear sampling.
    const float flat = 0.5f - 0.5f / factor;
    float at = (within - std::clamp(within, -flat, flat)) * factor + pixel;
    if (at < 0.0f) at = 0.0f;
    if (at > float(size - 1)) at = float(size - 1);
    // A picture one pixel across has no neighbour to blend with.
    const int cell = std::max(std::min(int(at), size - 2), 0);
    // At the far edge cell is size - 2 with weight 255, so the last pixel is reached without a
    // block that runs past the picture.
    return {cell, int(std::lroundf((at - float(cell)) * 255.0f)), at};
}

inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// The per-frame pass, with the CRT's bloom and mask or without.
template <bool kCrt>
void Apply(const uint64_t* map, size_t count, const uint32_t* pixels, uint32_t dx, uint32_t dy, uint32_t mix,
           const uint32_t* bloom, uint32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint64_t entry = map[i];
        if (entry == 0) {
            out[i] = 0;
            continue;
        }
        const uint32_t s = uint32_t(entry & kEffectIndexMask);
        const uint32_t a = uint32_t(entry >> kEffectWeightXShift) & 0xFF;
        const uint32_t b = uint32_t(entry >> kEffectWeightYShift) & 0xFF;
        const uint32_t light = uint32_t(entry >> kEffectBrightnessShift) & 0xFF;
        uint32_t value[3];
        if ((a | b) == 0) {
            // Inside a flat block the blend gives the pixel itself.
            const uint32_t p = pixels[s];
            value[0] = Channel(p, 0);
            value[1] = Channel(p, 8);
            value[2] = Channel(p, 16);
        } else {
            const uint32_t p00 = pixels[s], p01 = pixels[s + dx];
            const uint32_t p10 = pixels[s + dy], p11 = pixels[s + dy + dx];
            for (int c = 0; c < 3; ++c) {
                const int shift = c * 8;
                // The two weights sum to 255, so the result stays within a byte, and the 127
                // rounds to nearest: channels 10 and 20 with a = 64 give 3317 / 255 = 13.
                const uint32_t top = (Channel(p00, shift) * (255 - a) + Channel(p01, shift) * a + 127) / 255;
                const uint32_t bottom = (Channel(p10, shift) * (255 - a) + Channel(p11, shift) * a + 127) / 255;
                value[c] = ((255 - b) * top + b * bottom + 127) / 255;
            }
        }
        uint32_t result = 0;
        if constexpr (kCrt) {
            const uint32_t near = bloom[s];
            const uint32_t phase = near >> 24;  // the source column mod 3
            for (int c = 0; c < 3; ++c) {
                // mix is a percentage. Value 200 with bloom 100 and mix 10 gives 190; at full
                // light the channel matching the phase keeps 190 and the other two drop to 178.
                const uint32_t mixed = (value[c] * (100 - mix) + Channel(near, c * 8) * mix + 50) / 100;
                uint32_t channel = mixed * light / 255;
                if (uint32_t(c) != phase) channel = channel * 240 / 255;
                result |= channel << (c * 8);
            }
        } else {
            for (int c = 0; c < 3; ++c) result |= (value[c] * light / 255) << (c * 8);
        }
        out[i] = result;
    }
}

}  // namespace

uint64_t EffectMapEntry(const EffectGeometry& g, int column, int row) {
    // Pixel centres are mapped to -1..1, never reaching either end: with a width of 4, column 0
    // gives -0.75.
    const float u = ((float(column) + 0.5f) * 2.0f) / float(g.outputWidth) - 1.0f;
    const float v = ((float(row) + 0.5f) * 2.0f) / float(g.outputHeight) - 1.0f;
    const float w = float(g.pictureWidth), h = float(g.pictureHeight);
    float x, y;
    if (g.curvature) {
        // Each axis is stretched by the square of the other, so the middle lines stay put and the
        // corners bend most: u = v = 0.98 warps to about 1.013 and is left black.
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
        // The darkening follows the coordinate farther from the centre, so its contours are
        // rectangles, not circles.
        const float e = std::fabs(u) < std::fabs(v) ? v : u;
        const float k = g.crt == 1 ? 0.14f : 0.24f;
        // Scanlines come from the sharpened row position, so brightness is constant across the
        // flat part of a source row. At the screen's centre, at = 10 gives 237, 10.5 gives 255 and
        // 11.5 gives 219, as the sine changes sign from one row to the next.
        brightness = std::lroundf((0.93f + 0.07f * std::sin(kPi * ay.at)) * (1.0f - e * e * k) * 255.0f);
        brightness = std::clamp(brightness, 0L, 255L);
    }
    // The mask keeps the index out of the weight bits; it preserves the index only for pictures of
    // up to kEffectMapMaxPixels.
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
    const int w = pictureWidth, h = pictureHeight;
    // A blend on one axis reads all four pixels, so a picture one pixel wide or high needs a step
    // of 0 here to read the same pixel again instead of one outside.
    const uint32_t dx = w > 1 ? 1 : 0;
    const uint32_t dy = h > 1 ? uint32_t(w) : 0;
    if (crt == 0) {
        Apply<false>(map, count, pixels, dx, dy, 0, nullptr, out);
        return;
    }
    // The bloom of a block is the mean of its top-left pixel's four
    // neighbours (kept inside the picture); with the mask's phase it depends
    // on the source pixel alone, so it is made once per source pixel.
    bloom.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = pixels + size_t(y) * size_t(w);
        const uint32_t* up = y > 0 ? row - w : row;
        const uint32_t* down = y < h - 1 ? row + w : row;
        uint32_t* target = bloom.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t left = row[x > 0 ? x - 1 : 0], right = row[x < w - 1 ? x + 1 : w - 1];
            // The top byte is free for the phase because the three channel means fill only the low
            // 24 bits.
            uint32_t near = uint32_t(x % 3) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sum = Channel(left, shift) + Channel(right, shift) + Channel(up[x], shift) +
                                     Channel(down[x], shift);
                // Four channels add up to at most 1020, so the quarter fits its byte and cannot
                // spill into the next channel.
                near |= (sum >> 2) << shift;
            }
            target[x] = near;
        }
    }
    Apply<true>(map, count, pixels, dx, dy, crt == 1 ? 10 : 19, bloom.data(), out);
}

}  // namespace port
