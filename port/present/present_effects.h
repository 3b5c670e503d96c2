#pragma once
// The renderer path's CRT and curved-glass effects on the CPU. The costly
// geometry (curvature, sharp-scaling weights, brightness with its sine) goes
// into one 64-bit entry per output pixel, made once per geometry; each frame
// then runs an integer pass over that map.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace port {

// Map entry fields.
constexpr uint64_t kEffectIndexMask = 0xFFFFF;  // bits 0-19: top-left source pixel of the 2 x 2 block
constexpr int kEffectWeightXShift = 20;         // bits 20-27: weight of the right column
constexpr int kEffectWeightYShift = 28;         // bits 28-35: weight of the lower row
constexpr int kEffectBrightnessShift = 36;      // bits 36-43: brightness
constexpr uint64_t kEffectInside = 1ull << 44;  // inside the picture; an entry of 0 is black
// Largest picture whose pixels the 20-bit index reaches.
constexpr int64_t kEffectMapMaxPixels = int64_t(kEffectIndexMask) + 1;

struct EffectGeometry {
    int outputWidth = 0, outputHeight = 0;    // W, H: the map's size
    int pictureWidth = 0, pictureHeight = 0;  // w, h
    int crt = 0;                              // 0 off, 1 light, 2 strong
    bool curvature = false;
    int scaleX = 1, scaleY = 1;               // enlargement per axis; 1 for smooth scaling
};

// The entry of output pixel (column, row).
uint64_t EffectMapEntry(const EffectGeometry& g, int column, int row);

// Every entry, row by row; `map` is resized to W x H.
void BuildEffectMap(const EffectGeometry& g, std::vector<uint64_t>& map);

// One frame: out[i] from map[i] and the picture (w x h, picture format).
// `bloom` is scratch of the caller (w x h after a CRT pass), kept between
// frames so the pass allocates nothing once the size is stable. Runs on SSE2
// where the processor has it.
void ApplyEffectMap(const uint64_t* map, size_t count, const uint32_t* pixels, int pictureWidth,
                    int pictureHeight, int crt, std::vector<uint32_t>& bloom, uint32_t* out);

// The same pass without processor-specific code (what other processors run).
void ApplyEffectMapPortable(const uint64_t* map, size_t count, const uint32_t* pixels, int pictureWidth,
                            int pictureHeight, int crt, std::vector<uint32_t>& bloom, uint32_t* out);

}  // namespace port
