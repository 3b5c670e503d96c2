/*
 * Decodes a PNG through libpng's simplified interface, as RGB bytes or packed into 32-bit words;
 * the packing function builds on the byte reader, so both fail the test in the same way.
 */
#include "tests/support/png_picture.h"

#include <gtest/gtest.h>
#include <png.h>

namespace testpng {

RgbPicture ReadPng(const std::filesystem::path& path) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    // The file's own layout, before any conversion: 8 bits a channel, colour,
    // no alpha, no palette.
    if (image.format != PNG_FORMAT_RGB) {
        ADD_FAILURE() << path << " is not 8-bit RGB (format flags " << image.format << ")";
        // The successful start holds reading state that this early return must release;
        // png_image_finish_read releases it itself, even when it fails.
        png_image_free(&image);
        return picture;
    }
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(rgb);
    return picture;
}

PixelPicture ReadPngPixels(const std::filesystem::path& path) {
    const RgbPicture rgb = ReadPng(path);
    PixelPicture picture{rgb.width, rgb.height, {}};
    // Three bytes make one pixel: 0x11, 0x22, 0x33 become 0x00332211. A failed read leaves no
    // bytes and so no pixels.
    picture.pixels.resize(rgb.rgb.size() / 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] =
            uint32_t(rgb.rgb[3 * i]) | uint32_t(rgb.rgb[3 * i + 1]) << 8 | uint32_t(rgb.rgb[3 * i + 2]) << 16;
    return picture;
}

}  // namespace testpng
