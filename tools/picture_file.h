#pragma once
// Writes a board picture (rows of 32-bit pixels, red in bits 0-7, green in
// 8-15, blue in 16-23) as a binary PPM file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace arcrun {

inline bool WritePicturePpm(const std::string& path, const uint32_t* pixels, int width, int height,
                            std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<uint8_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[3 * size_t(x)] = uint8_t(p);
            row[3 * size_t(x) + 1] = uint8_t(p >> 8);
            row[3 * size_t(x) + 2] = uint8_t(p >> 16);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace arcrun
