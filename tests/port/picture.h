#pragma once
// A small picture for text and HUD tests: pixels in the system format, a
// CRC-32 for goldens and, when BRMARK_PICTURE_DIR is set, a PPM copy to look at.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "port/menu/menu_text.h"
#include "shared/file_writer.h"

namespace testpic {

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;

    Picture(int w, int h, uint32_t fill = 0xFF000000u) : width(w), height(h), pixels(size_t(w) * h, fill) {}

    recomp::text::Canvas Canvas() { return {pixels.data(), width, height}; }
    uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }

    uint32_t Crc() const {
        return static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(pixels.data()), static_cast<uInt>(pixels.size() * 4)));
    }

    // Writes NAME.ppm into $BRMARK_PICTURE_DIR for the eye; nothing otherwise.
    void Dump(const std::string& name) const {
        const char* dir = std::getenv("BRMARK_PICTURE_DIR");
        if (!dir || !*dir) return;
        std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (uint32_t p : pixels) {
            out.push_back(static_cast<char>(p & 0xFF));
            out.push_back(static_cast<char>((p >> 8) & 0xFF));
            out.push_back(static_cast<char>((p >> 16) & 0xFF));
        }
        std::string error;
        recomp::WriteFile(std::string(dir) + "/" + name + ".ppm", out, error);
    }
};

// Bounding box of the pixels that differ from `background`; empty when none.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
    bool Empty() const { return x1 <= x0; }
};

inline Box Ink(const Picture& p, uint32_t background, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = p.width;
    Box b{p.width, p.height, 0, 0};
    for (int y = 0; y < p.height; ++y)
        for (int x = fromX; x < toX; ++x)
            if (p.pixels[size_t(y) * p.width + x] != background) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
            }
    if (b.x1 == 0) return Box{};
    return b;
}

}  // namespace testpic
