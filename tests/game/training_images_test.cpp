// The byte images the training tools leave in save states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/archive.h"
#include "game/frames.h"
#include "game/training.h"

namespace arcrun::fight {
namespace {

// Pins down, byte by byte, the images that the input history, combo table, dummy and frame data
// leave behind, and how loading treats damaged ones. Raw copies an object's memory as it lies,
// while Save and Load run a type's Serialize through an Archive in either direction. Most checks
// follow one path: fill an object, save it, compare or alter the bytes, then load them into a
// second object already holding marker values. Those markers show whether a refused load left its
// target alone.
template <typename T>
std::vector<uint8_t> Raw(const T& v) {
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

// Builds the word from single bytes, lowest first, so the expected values do not depend on the
// host's byte order. The caller must leave four bytes from `at` onwards.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Takes a non-const reference because the same Serialize also loads, so callers need a named,
// mutable object.
template <typename T>
std::vector<uint8_t> Save(T& v) {
    std::vector<uint8_t> out;
    Archive a = Archive::ForSaving(out);
    v.Serialize(a);
    EXPECT_TRUE(a.ok);
    return out;
}

// Returns the archive's flag instead of expecting success, so that tests can also demand a
// failure.
template <typename T>
bool Load(T& v, std::vector<uint8_t> bytes) {
    Archive a = Archive::ForLoading(bytes, 0, 0);
    v.Serialize(a);
    return a.ok;
}

TEST(TrainingImages, HistoryAndCombosLieAsTheirTables) {
    InputHistory h{};
    h.Push(1, 0x0234, true);
    const std::vector<uint8_t> hb = Raw(h);
    ASSERT_EQ(hb.size(), 84u);
    // Each player has seven entries of 6 bytes, so player 1's row begins at 7 x 6 = 42. The input
    // 0x0234 lies low byte first.
    EXPECT_EQ(std::vector<uint8_t>(hb.begin() + 42, hb.begin() + 48),
              (std::vector<uint8_t>{0x34, 0x02, 0x01, 0x00, 0x01, 0x00}));

    Combos c;
    c.Reset();
    c.Hit(1, 0x0102, 3, false);
    const std::vector<uint8_t> cb = Raw(c);
    ASSERT_EQ(cb.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(cb.begin() + 16, cb.end()),
              (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0}));
    // Player 0 was never hit, so the last word of its 16 bytes keeps what Reset gave it. The same
    // word of player 1, at 28, is zero after its hit.
    EXPECT_EQ(Le32(cb, 12), 0x100000u);
}

// Slots of two, zero and one entries make the image cover a filled slot, an empty one and a short
// last one.
Dummy Sample() {
    Dummy d{};
    d.recording = 1;
    d.position = 0x01020304;
    d.pause = -2;
    d.recordSlot = 2;
    d.replaySlot = 1;
    d.lastKind = 7;
    d.stateFrames = 9;
    d.guardChoice = 1;
    d.guardAction = 3;
    d.getupChoice = 4;
    d.techChoice = 1;
    d.slots[0] = {0x0102, 0x0304};
    d.slots[2] = {0x03FF};
    return d;
}

TEST(TrainingImages, DummyImage) {
    Dummy d = Sample();
    const std::vector<uint8_t> b = Save(d);
    // Tag, 48-byte block, then for each slot an 8-byte count and 2 bytes per entry: 4 + 48 + 12 +
    // 8 + 10 = 82.
    ASSERT_EQ(b.size(), 4u + 48 + 8 + 4 + 8 + 8 + 2);
    // The tag is a 32-bit value stored low byte first, so its letters appear reversed.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{'Y', 'M', 'U', 'D'}));
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(Le32(b, 4 + 4), 0x01020304u);
    EXPECT_EQ(Le32(b, 4 + 8), 0xFFFFFFFEu);
    EXPECT_EQ(Le32(b, 4 + 12), 2u);
    EXPECT_EQ(Le32(b, 4 + 16), 1u);
    EXPECT_EQ(b[4 + 21], 7);
    EXPECT_EQ(Le32(b, 4 + 24), 9u);
    EXPECT_EQ(b[4 + 29], 1);
    // Sample does not set this word; it comes from Dummy's own initial values and is saved with
    // the rest.
    EXPECT_EQ(Le32(b, 4 + 32), 0x2545F491u);
    EXPECT_EQ(Le32(b, 4 + 36), 3u);
    EXPECT_EQ(Le32(b, 4 + 40), 4u);
    EXPECT_EQ(b[4 + 44], 1);
    EXPECT_EQ(Le32(b, 52), 2u);  // slot 0: count, then entries
    EXPECT_EQ(Le32(b, 56), 0u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 60, b.begin() + 64), (std::vector<uint8_t>{2, 1, 4, 3}));
    EXPECT_EQ(Le32(b, 64), 0u);  // slot 1 empty
    EXPECT_EQ(Le32(b, 72), 1u);
    EXPECT_EQ(b[80], 0xFF);
    EXPECT_EQ(b[81], 0x03);

    Dummy e{};
    ASSERT_TRUE(Load(e, b));
    EXPECT_EQ(Save(e), b);
    EXPECT_EQ(e.slots[0], d.slots[0]);
}

TEST(TrainingImages, FramesImage) {
    Frames f{};
    f.Reset();
    f.players[1].kind = 4;
    f.players[1].recovery = 0x0A0B;
    f.players[1].doneFrame = 0x11223344;
    f.frame = 77;
    f.pendingVictim = 1;
    f.advantage = {1, -4, 1, {}, 70};
    f.meter[1][59] = 6;
    f.meterLength = 60;
    f.idle = 30;
    f.trace = 1;  // not part of the image
    const std::vector<uint8_t> b = Save(f);
    ASSERT_EQ(b.size(), 4u + 228);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{'M', 'A', 'R', 'F'}));
    EXPECT_EQ(b[4 + 32], 4);
    EXPECT_EQ(b[4 + 32 + 16], 0x0B);
    EXPECT_EQ(Le32(b, 4 + 32 + 20), 0x11223344u);
    EXPECT_EQ(Le32(b, 4 + 64), 77u);
    EXPECT_EQ(Le32(b, 4 + 72), 1u);
    EXPECT_EQ(Le32(b, 4 + 84), 1u);
    EXPECT_EQ(Le32(b, 4 + 88), 0xFFFFFFFCu);
    EXPECT_EQ(b[4 + 92], 1);
    EXPECT_EQ(Le32(b, 4 + 96), 70u);
    // Each player's meter row takes 60 bytes, from 100 and from 160, so this is the last column of
    // player 1, directly before meterLength at 220.
    EXPECT_EQ(b[4 + 160 + 59], 6);
    EXPECT_EQ(Le32(b, 4 + 220), 60u);
    EXPECT_EQ(Le32(b, 4 + 224), 30u);

    Frames g{};
    g.Reset();
    ASSERT_TRUE(Load(g, b));
    EXPECT_EQ(g.trace, 0);
    EXPECT_EQ(Save(g), b);
}

TEST(TrainingImages, EveryTruncationFailsAndChangesNothingPastTheCut) {
    Dummy d = Sample();
    const std::vector<uint8_t> full = Save(d);
    for (size_t n = 0; n < full.size(); ++n) {
        Dummy e{};
        e.slots[2] = {7, 7, 7};
        EXPECT_FALSE(Load(e, std::vector<uint8_t>(full.begin(), full.begin() + long(n)))) << n;
        // The block is taken whole or not at all: at n = 51 one of its bytes is missing and
        // recordSlot stays 0, at n = 52 tag and block are complete.
        EXPECT_EQ(e.recordSlot, n >= 52 ? 2 : 0) << n;
        EXPECT_EQ(e.slots[2], (std::vector<uint16_t>{7, 7, 7})) << n;  // its bytes never all arrive
    }
    Frames f{};
    f.Reset();
    f.meterLength = 5;
    const std::vector<uint8_t> frames = Save(f);
    for (size_t n = 0; n < frames.size(); ++n) {
        Frames g{};
        g.Reset();
        EXPECT_FALSE(Load(g, std::vector<uint8_t>(frames.begin(), frames.begin() + long(n)))) << n;
        // The frame data is a single block after the tag, so even 231 of its 232 bytes must change
        // nothing.
        EXPECT_EQ(g.meterLength, 0) << n;
    }
}

TEST(TrainingImages, WrongTagStillLoadsTheBlockButNoSlot) {
    Dummy d = Sample();
    std::vector<uint8_t> b = Save(d);
    b[0] ^= 1;
    Dummy e{};
    EXPECT_FALSE(Load(e, b));
    // A wrong tag marks the load as failed but the block is still copied; only the slots after it
    // are skipped.
    EXPECT_EQ(e.position, 0x01020304u);
    EXPECT_TRUE(e.slots[0].empty());

    Frames f{};
    f.Reset();
    f.idle = 12;
    std::vector<uint8_t> fb = Save(f);
    fb[3] = 0;
    Frames g{};
    g.Reset();
    EXPECT_FALSE(Load(g, fb));
    EXPECT_EQ(g.idle, 12);
}

TEST(TrainingImages, OutOfRangeBlocksRefusedWhole) {
    struct Patch {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Offsets count from the start of the block; the 4 added when patching steps over the tag.
    const Patch dummyPatches[] = {
        {0, {2}},                  // recording
        {1, {9}},                  // replaying
        {12, {3, 0, 0, 0}},        // recordSlot
        {16, {0xFF, 0xFF, 0xFF, 0xFF}},  // replaySlot -1
        {20, {2}},                 // reversal
        {21, {8}},                 // lastKind
        {28, {2}}, {29, {2}}, {44, {2}}, {45, {2}},
    };
    const Dummy sample = Sample();
    for (const Patch& p : dummyPatches) {
        Dummy source = sample;
        std::vector<uint8_t> b = Save(source);
        std::memcpy(b.data() + 4 + p.offset, p.bytes.data(), p.bytes.size());
        Dummy e{};
        // The saved slot 1 is empty, so a load that went on past the bad block would clear this
        // marker.
        e.slots[1] = {5};
        EXPECT_FALSE(Load(e, b)) << p.offset;
        // The cast narrows the comparison to the plain block, leaving out the slot vectors.
        EXPECT_EQ(Raw(static_cast<DummyBlock&>(e)), Raw(DummyBlock{})) << p.offset;
        EXPECT_EQ(e.slots[1], std::vector<uint16_t>{5}) << p.offset;
    }

    const Patch framePatches[] = {
        {0, {8}},                         // player 1's kind
        {32 + 1, {2}},                    // inMove
        {32 + 3, {2}},                    // frozenBefore
        {28, {2}}, {29, {2}}, {68, {2}}, {80, {2}}, {92, {2}},
        {72, {2, 0, 0, 0}},               // pendingVictim
        {72, {0xFF, 0xFF, 0xFF, 0xFF}},
        {84, {2, 0, 0, 0}},               // advantage.player
        {84, {0xFE, 0xFF, 0xFF, 0xFF}},
        {100 + 59, {8}},                  // a meter column
        {160, {0xFF}},
        {220, {61, 0, 0, 0}},             // meterLength
        {220, {0xFF, 0xFF, 0xFF, 0xFF}},
        {224, {31, 0, 0, 0}},             // idle
        {224, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    Frames f{};
    f.Reset();
    // The source holds frame 5 and the target idle 3, so a copy in either field would show.
    f.frame = 5;
    const std::vector<uint8_t> good = Save(f);
    for (const Patch& p : framePatches) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + 4 + p.offset, p.bytes.data(), p.bytes.size());
        Frames g{};
        g.Reset();
        g.idle = 3;
        EXPECT_FALSE(Load(g, b)) << p.offset;
        EXPECT_EQ(g.frame, 0u) << p.offset;
        EXPECT_EQ(g.idle, 3) << p.offset;
    }
    // The limits themselves pass.
    f.meterLength = 60;
    // One step further is refused above: 61 for meterLength, 31 for idle and -2 for the player.
    f.idle = 30;
    f.advantage.player = -1;
    Frames g{};
    EXPECT_TRUE(Load(g, Save(f)));
}

TEST(TrainingImages, SlotCountsBeyondTheLimitOrTheBytesLeftAreRefused) {
    struct Case {
        uint64_t count;
        size_t entries;  // entries actually present
    } cases[] = {
        {0x8000000000000001ull, 4},  // count x 2 wraps to 2
        {0xFFFFFFFFFFFFFFFFull, 4},
        {1201, 1201},                // more than a slot holds, all bytes there
        {5, 4},
    };
    // The image is written by hand, in Serialize's order, because Save could not produce a count
    // that disagrees with its entries.
    for (const Case& c : cases) {
        std::vector<uint8_t> b;
        Archive a = Archive::ForSaving(b);
        Dummy source{};
        a.Tag(kTagDummy);
        a.Bytes(static_cast<DummyBlock*>(&source), 48);
        uint64_t count = c.count;
        a.Value(count);
        b.resize(b.size() + 2 * c.entries, 0x01);
        Dummy e{};
        e.slots[0] = {9};
        EXPECT_FALSE(Load(e, b)) << c.count;
        // The image ends after slot 0, so Load would fail at slot 1 in any case. The untouched 9
        // is what shows that the count itself was refused.
        EXPECT_EQ(e.slots[0], std::vector<uint16_t>{9}) << c.count;
    }
}

}  // namespace
}  // namespace arcrun::fight
