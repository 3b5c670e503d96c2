/*
 * Tests how Archive lays out bytes and how it behaves on damaged or short input. Failures show in
 * the ok flag, so the cases check ok together with the read position and the destination, which
 * tells what a failed read left untouched. Most cases load from bytes built by hand; the others
 * get theirs from Save.
 */
#include "board/archive.h"

#include <gtest/gtest.h>

namespace arcrun {
namespace {

struct Sample {
    uint32_t a = 0;
    uint16_t b = 0;
    std::vector<uint8_t> v;
    // One function serves both directions, the archive deciding whether fields are written or
    // read, so the order of calls here is the byte layout.
    void Serialize(Archive& ar) {
        ar.Tag(kTagMachine);
        ar.Value(a);
        ar.Value(b);
        ar.Vector(v);
    }
};

// Taken by value because Serialize is not const; this also lets a temporary be passed.
std::vector<uint8_t> Save(Sample s) {
    std::vector<uint8_t> out;
    Archive ar = Archive::ForSaving(out);
    s.Serialize(ar);
    return out;
}

TEST(Archive, RoundTripAndLayout) {
    Sample s{0x11223344, 0x5566, {1, 2, 3}};
    std::vector<uint8_t> bytes = Save(s);
    // Four tag bytes, a and b with the low byte first, an eight-byte element count, then the
    // elements: 4 + 4 + 2 + 8 + 3 = 21 bytes.
    const std::vector<uint8_t> expected = {0x48, 0x43, 0x41, 0x4D, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55,
                                           3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(bytes, expected);

    Sample back;
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(ar);
    EXPECT_TRUE(ar.ok);
    EXPECT_EQ(back.a, s.a);
    EXPECT_EQ(back.b, s.b);
    EXPECT_EQ(back.v, s.v);
    // Loading must use up exactly what saving wrote.
    EXPECT_EQ(ar.pos, bytes.size());
}

TEST(Archive, ZeroBytesAtEndSucceeds) {
    std::vector<uint8_t> bytes = {1, 2};
    // Starts at position 2, the end of the data, so even a null destination is fine for a read of
    // no bytes.
    Archive ar = Archive::ForLoading(bytes, 2, 0);
    ar.Bytes(nullptr, 0);
    EXPECT_TRUE(ar.ok);
    EXPECT_EQ(ar.pos, 2u);
}

TEST(Archive, ShortTagClearsOkAndKeepsPosition) {
    std::vector<uint8_t> bytes = {0x48, 0x43, 0x41};
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    ar.Tag(kTagMachine);
    EXPECT_FALSE(ar.ok);
    EXPECT_EQ(ar.pos, 0u);
}

TEST(Archive, WrongTagClearsOkButReadingGoesOn) {
    std::vector<uint8_t> bytes = Save(Sample{7, 8, {}});
    // Turns 0x48 into 0x49. All four tag bytes are still there and get consumed, so a lines up and
    // reads 7.
    bytes[0] ^= 1;
    Sample back;
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(ar);
    EXPECT_FALSE(ar.ok);
    EXPECT_EQ(back.a, 7u);
}

TEST(Archive, ShortValueLeavesFieldUnchanged) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    // A recognisable value, so that a partial write of the three bytes would show.
    uint32_t v = 0xCAFEBABE;
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    ar.Value(v);
    EXPECT_FALSE(ar.ok);
    EXPECT_EQ(v, 0xCAFEBABEu);
}

TEST(Archive, OversizedVectorLeavesVectorAndReadsGoOnBehindSize) {
    std::vector<uint8_t> bytes = {100, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    std::vector<uint8_t> v = {9, 9};
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    ar.Vector(v);
    EXPECT_FALSE(ar.ok);
    EXPECT_EQ(v, (std::vector<uint8_t>{9, 9}));
    // The eight count bytes are consumed although the 100 elements are not there, so the next read
    // starts at 0xAA.
    EXPECT_EQ(ar.pos, 8u);
    uint8_t next = 0;
    ar.Value(next);
    EXPECT_EQ(next, 0xAA);
}

TEST(Archive, HugeRecordCountDoesNotWrap) {
    struct Rec {
        uint32_t a, b, c;
    };
    // 0x1555555555555556 * 12 wraps to 8 in 64 bits.
    std::vector<uint8_t> bytes = {0x56, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x15, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<Rec> recs;
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    // Eight bytes follow the count, just enough for the wrapped size, so a check on the plain
    // product would let this count through.
    ar.Records(recs);
    EXPECT_FALSE(ar.ok);
    EXPECT_TRUE(recs.empty());
}

TEST(Archive, SmallerStoredVectorShrinks) {
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 0, 0, 0, 0, 0x42};
    std::vector<uint8_t> v = {1, 2, 3, 4};
    Archive ar = Archive::ForLoading(bytes, 0, 0);
    // Loading replaces the contents instead of overwriting the front: four elements become the one
    // stored.
    ar.Vector(v);
    EXPECT_TRUE(ar.ok);
    EXPECT_EQ(v, (std::vector<uint8_t>{0x42}));
}

}  // namespace
}  // namespace arcrun
