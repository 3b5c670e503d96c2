#include "port/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"

namespace fs = std::filesystem;

namespace {

class PngTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brmark_png_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// The file's layout as the writer promises it, apart from the picture
// (which the independent decoder reads): every chunk's CRC checked, the
// chunk types in order, the IHDR fields and each row's filter byte.
struct Layout {
    std::vector<std::string> types;
    std::string header;
    std::vector<uint8_t> filters;
};

Layout ReadLayout(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    Layout layout;
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = Big32(file, at);
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        const std::string type = file.substr(at + 4, 4), data = file.substr(at + 8, length);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
        EXPECT_EQ(Big32(file, at + 8 + length), uint32_t(crc)) << type;
        layout.types.push_back(type);
        if (type == "IHDR") layout.header = data;
        if (type == "IDAT") idat += data;
        at += 12 + length;
    }
    if (layout.header.size() == 13) {
        const size_t row = 1 + 3 * size_t(Big32(layout.header, 0));
        std::vector<uint8_t> image(size_t(Big32(layout.header, 4)) * row);
        uLongf size = uLongf(image.size());
        EXPECT_EQ(uncompress(image.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
        EXPECT_EQ(size, image.size());
        for (size_t at = 0; at < image.size(); at += row) layout.filters.push_back(image[at]);
    }
    return layout;
}

TEST_F(PngTest, OnePixel) {
    const uint32_t pixel = 0xAB123456;  // top byte AB never reaches the file
    const fs::path path = dir_ / "one.png";
    ASSERT_TRUE(port::WritePng(path.string(), &pixel, 1, 1));
    const Layout layout = ReadLayout(path);
    EXPECT_EQ(layout.types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_EQ(layout.header.size(), 13u);
    EXPECT_EQ(Big32(layout.header, 0), 1u);
    EXPECT_EQ(Big32(layout.header, 4), 1u);
    EXPECT_EQ(layout.header.substr(8), std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB, no interlace
    EXPECT_EQ(layout.filters, std::vector<uint8_t>{0});
    const testpng::RgbPicture picture = testpng::ReadPng(path);
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{0x56, 0x34, 0x12}));
}

TEST_F(PngTest, GamePictureComesBackByteForByte) {
    const uint32_t w = 384, h = 224;
    std::vector<uint32_t> picture(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)  // colour bars with a varying top byte
            picture[y * w + x] = (x * 7 + y) << 24 | ((x / 48) * 36) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
    const fs::path path = dir_ / "picture.png";
    ASSERT_TRUE(port::WritePng(path.string(), picture.data(), w, h));
    const Layout layout = ReadLayout(path);
    ASSERT_EQ(layout.header.size(), 13u);
    EXPECT_EQ(layout.filters, std::vector<uint8_t>(h, 0));
    const testpng::PixelPicture back = testpng::ReadPngPixels(path);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    ASSERT_EQ(back.pixels.size(), picture.size());
    size_t differences = 0;
    for (size_t i = 0; i < picture.size(); ++i) differences += back.pixels[i] != (picture[i] & 0xFFFFFF);
    EXPECT_EQ(differences, 0u);
}

TEST_F(PngTest, FailureLeavesNothing) {
    // A parent that is a file cannot hold the picture, root or not.
    const fs::path blocker = dir_ / "blocker";
    std::ofstream(blocker) << "x";
    const uint32_t pixel = 0xFFFFFF;
    const fs::path path = blocker / "shot.png";
    EXPECT_FALSE(port::WritePng(path.string(), &pixel, 1, 1));
    EXPECT_FALSE(fs::exists(path));
    // Nothing but the blocker in the folder: no temporary left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // An old picture under the name stays whole when a new one cannot be
    // made (PNG has no empty picture).
    const fs::path old = dir_ / "old.png";
    ASSERT_TRUE(port::WritePng(old.string(), &pixel, 1, 1));
    const auto size = fs::file_size(old);
    EXPECT_FALSE(port::WritePng(old.string(), &pixel, 0, 1));
    EXPECT_EQ(fs::file_size(old), size);
}

}  // namespace
