/*
 * Checks the three steps that build the graphics image on data where each 8-byte unit holds its
 * own index, or each byte its own number, so a misplaced one names where it came from. Unshuffle
 * is tried on small blocks, ReorderGraphics on an image of several 2 MB blocks, and
 * InterleaveGraphics on four short files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/romset/romset_graphics.h"

namespace arcrun {
namespace {

// Units of 8 bytes each holding its own number, so the order shows.
std::vector<uint64_t> Numbered(uint64_t n) {
    std::vector<uint64_t> u(n);
    for (uint64_t i = 0; i < n; ++i) u[i] = i;
    return u;
}

// Unshuffle takes a source and a destination, so the old order is copied out first and the result
// written back over units.
void Reorder(std::vector<uint64_t>& units) {
    const std::vector<uint64_t> scratch = units;
    Unshuffle(reinterpret_cast<uint8_t*>(units.data()), reinterpret_cast<const uint8_t*>(scratch.data()),
              units.size());
}

TEST(RomSetGraphics, UnshuffleSmallBlocks) {
    struct Case {
        uint64_t n;
        std::vector<uint64_t> after;
    };
    const Case cases[] = {
        {2, {0, 1}},
        {4, {0, 2, 1, 3}},
        {8, {0, 2, 4, 6, 1, 3, 5, 7}},
        {16, {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> u = Numbered(c.n);
        Reorder(u);
        EXPECT_EQ(u, c.after) << c.n;
    }
    // Not its own inverse.
    std::vector<uint64_t> u = Numbered(8);
    Reorder(u);
    Reorder(u);
    // The second pass takes places 0, 2, 4, 6 and then 1, 3, 5, 7 of {0, 2, 4, 6, 1, 3, 5, 7},
    // which gives this row and not the starting order.
    EXPECT_EQ(u, (std::vector<uint64_t>{0, 4, 1, 5, 2, 6, 3, 7}));
}

TEST(RomSetGraphics, UnitsMoveWhole) {
    // The bytes inside a unit keep their order.
    std::vector<uint8_t> block(32), scratch(32);
    for (int i = 0; i < 32; ++i) scratch[i] = uint8_t(i);
    Unshuffle(block.data(), scratch.data(), 4);
    const std::vector<uint8_t> expected = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22, 23,
                                           8,  9,  10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31};
    EXPECT_EQ(block, expected);
}

// Bytes past the last whole unit stay 0. The number goes in by memcpy because the image is a
// vector of bytes, not of uint64_t.
std::vector<uint8_t> NumberedImage(size_t bytes) {
    std::vector<uint8_t> img(bytes);
    for (size_t i = 0; i < bytes / 8; ++i) {
        const uint64_t v = i;
        std::memcpy(&img[8 * i], &v, 8);
    }
    return img;
}

uint64_t UnitAt(const std::vector<uint8_t>& img, size_t i) {
    uint64_t v;
    std::memcpy(&v, &img[8 * i], 8);
    return v;
}

TEST(RomSetGraphics, ReorderWholeBlocksOnly) {
    const size_t n = 0x40000;  // units in a 2 MB block
    // Five megabytes: two blocks reordered, the last megabyte untouched.
    std::vector<uint8_t> img = NumberedImage(5 * 0x100000);
    ReorderGraphics(img);
    for (size_t block = 0; block < 2; ++block)
        for (size_t j = 0; j < n; ++j) {
            // The first half of a block holds its even units, the second half its odd ones: in
            // block 1, place 0x20000 holds unit 0x40000 + 1.
            const uint64_t expected = block * n + (j < n / 2 ? 2 * j : 2 * (j - n / 2) + 1);
            ASSERT_EQ(UnitAt(img, block * n + j), expected) << block << " " << j;
        }
    for (size_t i = 2 * n; i < img.size() / 8; ++i) ASSERT_EQ(UnitAt(img, i), i);

    // Shorter than a block: not reordered at all.
    std::vector<uint8_t> small = NumberedImage(0x200000 - 8);
    const std::vector<uint8_t> before = small;
    ReorderGraphics(small);
    EXPECT_TRUE(small == before);
}

TEST(RomSetGraphics, InterleaveAppendsSlicesOfOneWordPerFile) {
    const uint8_t a[] = {1, 2, 3, 4, 5};
    const uint8_t b[] = {6, 7, 8, 9, 10};
    const uint8_t c[] = {11, 12, 13, 14, 15};
    const uint8_t d[] = {16, 17, 18, 19, 20};
    const uint8_t* const files[4] = {a, b, c, d};
    // A byte already in the output shows that the call appends and does not start afresh.
    std::vector<uint8_t> out = {0xAA};
    InterleaveGraphics(files, 5, out);
    // Five bytes make two whole words per file, so two groups of 8 bytes; the odd fifth bytes (5,
    // 10, 15, 20) are not copied, and four zeros stand in their place.
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 1, 2, 6, 7, 11, 12, 16, 17, 3, 4, 8, 9, 13, 14, 18, 19, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace arcrun
