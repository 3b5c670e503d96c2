#pragma once
// Pictures read back from PNG files in tests, by libpng: a decoder of its
// own, so a test of the project's PNG writers does not share their
// assumptions. A file that cannot be read, or is not the 8-bit RGB the
// project writes, fails the test and gives an empty picture.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testpng {

// Red, green, blue bytes a pixel, rows top to bottom.
struct RgbPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The same in the picture format: red in bits 0-7, green 8-15, blue 16-23.
struct PixelPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

RgbPicture ReadPng(const std::filesystem::path& path);
PixelPicture ReadPngPixels(const std::filesystem::path& path);

}  // namespace testpng
