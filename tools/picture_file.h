#pragma once
// Writes a board picture (rows of 32-bit pixels, red in bits 0-7, green in
// 8-15, blue in 16-23) as a binary PPM file.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/file_writer.h"

namespace arcrun {

inline bool WritePicturePpm(const std::string& path, const uint32_t* pixels, int width, int height,
                            std::string& error) {
    recomp::FileWriter out;
    if (!out.Open(path, error)) return false;
    out.Write("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[3 * size_t(x)] = uint8_t(p);
            row[3 * size_t(x) + 1] = uint8_t(p >> 8);
            row[3 * size_t(x) + 2] = uint8_t(p >> 16);
        }
        if (!out.Write(row.data(), row.size())) break;
    }
    return out.Commit(error);  // reports the first failed write, if any
}

}  // namespace arcrun
