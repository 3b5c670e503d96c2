/*
 * Computes on the CPU what the GPU path should draw, so that tests can compare the two pixel by
 * pixel. ModelRender walks the output and calls Fragment for pixels inside the rectangle; Fragment
 * bends the coordinates, picks a source position, reads it through Sample and then adds the CRT
 * effects. Pixels are stored row by row with red in the lowest byte. ChannelDistance tells how far
 * two results lie apart.
 */
#pragma once
// A float model of the presenter's fragment program, pixel by pixel, for the
// GPU and window tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "port/present/present.h"

namespace presenttest {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// mt19937 gives the same sequence for a seed on any platform, so a failing pixel can be
// reproduced. The top byte stays 0, while rendered pixels carry 0xFF there.
inline Picture RandomPicture(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (uint32_t& px : p.pixels) px = random() & 0xFFFFFF;
    return p;
}

struct Rgb {
    float r, g, b;
};

// Linear filtering with clamp to edge, texel centres at i + 0.5.
inline Rgb Sample(const Picture& p, float u, float v) {
    // At width 8, u = 0.5 gives tx = 3.5, so columns 3 and 4 mix half and half. Floor sends u = 0
    // to column -1, which the clamp brings back to the edge.
    const float tx = u * float(p.width) - 0.5f, ty = v * float(p.height) - 0.5f;
    const float fx0 = std::floor(tx), fy0 = std::floor(ty);
    const float ax = tx - fx0, ay = ty - fy0;
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, p.width - 1);
        y = std::clamp(y, 0, p.height - 1);
        const uint32_t px = p.pixels[size_t(y) * p.width + x];
        return Rgb{float(px & 0xFF) / 255.0f, float(px >> 8 & 0xFF) / 255.0f, float(px >> 16 & 0xFF) / 255.0f};
    };
    const int x0 = int(fx0), y0 = int(fy0);
    const Rgb a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    auto mix = [](float p, float q, float t) { return p + (q - p) * t; };
    return {mix(mix(a.r, b.r, ax), mix(c.r, d.r, ax), ay), mix(mix(a.g, b.g, ax), mix(c.g, d.g, ax), ay),
            mix(mix(a.b, b.b, ax), mix(c.b, d.b, ax), ay)};
}

inline uint32_t Fragment(const Picture& p, float u, float v, float scaleX, float scaleY, int crt, bool curvature) {
    const float size[2] = {float(p.width), float(p.height)};
    float source[2] = {u, v};
    if (curvature) {
        const float cx = u * 2 - 1, cy = v * 2 - 1;
        const float wx = cx * (1 + 0.035f * cy * cy), wy = cy * (1 + 0.035f * cx * cx);
        // The bend pushes corners outside the picture: cx = cy = 1 becomes 1.035 on both axes, so
        // black.
        if (std::fabs(wx) > 1 || std::fabs(wy) > 1) return 0xFF000000;
        source[0] = wx * 0.5f + 0.5f;
        source[1] = wy * 0.5f + 0.5f;
    }
    // A scale below 1 would make flat negative and give std::clamp reversed bounds, which is
    // undefined.
    const float scale[2] = {std::max(scaleX, 1.0f), std::max(scaleY, 1.0f)};
    float position[2];
    for (int i = 0; i < 2; ++i) {
        const float at = source[i] * size[i], pixel = std::floor(at), within = at - pixel - 0.5f;
        // Up to flat from the centre, blend is 0 and the texel's own colour comes out; beyond it
        // the colours mix. At scale 4 flat is 0.375, so within = 0.45 moves 0.3 of a texel towards
        // the neighbour. At scale 1 flat is 0, which leaves plain bilinear filtering.
        const float flat = 0.5f - 0.5f / scale[i];
        const float blend = (within - std::clamp(within, -flat, flat)) * scale[i];
        position[i] = (pixel + 0.5f + blend) / size[i];
    }
    Rgb colour = Sample(p, position[0], position[1]);
    if (crt > 0) {
        const float tx = 1.0f / size[0], ty = 1.0f / size[1];
        auto clamp01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
        const Rgb s1 = Sample(p, clamp01(source[0] + tx), clamp01(source[1]));
        const Rgb s2 = Sample(p, clamp01(source[0] - tx), clamp01(source[1]));
        const Rgb s3 = Sample(p, clamp01(source[0]), clamp01(source[1] + ty));
        const Rgb s4 = Sample(p, clamp01(source[0]), clamp01(source[1] - ty));
        const float amount = crt == 1 ? 0.10f : 0.19f;
        auto bloom = [&](float c, float a, float b, float d, float e) {
            return c + ((a + b + d + e) * 0.25f - c) * amount;
        };
        colour = {bloom(colour.r, s1.r, s2.r, s3.r, s4.r), bloom(colour.g, s1.g, s2.g, s3.g, s4.g),
                  bloom(colour.b, s1.b, s2.b, s3.b, s4.b)};
        // The sine changes sign from row to row: the centre of source row 0 gets 1.0, that of row
        // 1 gets 0.86.
        const float scan = 0.93f + 0.07f * std::sin(source[1] * size[1] * 3.14159265f);
        const int phase = int(std::fmod(std::floor(source[0] * size[0]), 3.0f));
        // The vignette works on u and v before the bend, so it follows the output rectangle, while
        // scanlines and mask follow the source.
        const float ex = u * 2 - 1, ey = v * 2 - 1;
        const float edge = std::max(std::fabs(ex), std::fabs(ey));
        const float vignette = 1 - edge * edge * (crt == 1 ? 0.14f : 0.24f);
        colour.r *= (phase == 0 ? 1.0f : 0.94f) * scan * vignette;
        colour.g *= (phase == 1 ? 1.0f : 0.94f) * scan * vignette;
        colour.b *= (phase == 2 ? 1.0f : 0.94f) * scan * vignette;
    }
    auto byte = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000 | byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16;
}

// The whole output as the GPU path draws it: black, the picture in `rect`
// (pixel centres inside it).
inline std::vector<uint32_t> ModelRender(const Picture& p, int outputWidth, int outputHeight, const SDL_FRect& rect,
                                         port::Scaling scaling, int crt, bool curvature) {
    std::vector<uint32_t> out(size_t(outputWidth) * outputHeight, 0xFF000000);
    float scaleX = 1, scaleY = 1;
    if (scaling != port::kScalingSmooth) {
        // Rounds up, except just above a whole number: 3.75 gives 4, and 4.0005 stays 4. Smooth
        // keeps 1 and so has no flat blocks.
        scaleX = std::floor(rect.w / float(p.width) + 0.999f);
        scaleY = std::floor(rect.h / float(p.height) + 0.999f);
    }
    for (int y = 0; y < outputHeight; ++y) {
        for (int x = 0; x < outputWidth; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            if (cx < rect.x || cx >= rect.x + rect.w || cy < rect.y || cy >= rect.y + rect.h) continue;
            out[size_t(y) * outputWidth + x] =
                Fragment(p, (cx - rect.x) / rect.w, (cy - rect.y) / rect.h, scaleX, scaleY, crt, curvature);
        }
    }
    return out;
}

// Largest difference of one colour channel (the top byte must agree).
inline int ChannelDistance(uint32_t a, uint32_t b) {
    // A differing top byte counts as 255, beyond any small tolerance.
    int worst = (a >> 24) == (b >> 24) ? 0 : 255;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

}  // namespace presenttest
