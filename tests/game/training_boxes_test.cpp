// Hit boxes read from a fixture of work RAM and program image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/training.h"

namespace arcrun {
namespace {

constexpr uint32_t kObject = 0xFF844E;
constexpr uint32_t kFrame = 0x020;   // animation frame record in the image
constexpr uint32_t kHeader = 0x100;  // box-list header in the image

// Holds the fields of a HudBox as ints with a defaulted comparison, so the tests can compare whole
// lists, order included.
struct Box {
    int x, y, w, h, r, g, b, a;
    bool operator==(const Box&) const = default;
};
std::vector<Box> Plain(const std::vector<HudBox>& boxes) {
    std::vector<Box> out;
    for (const HudBox& b : boxes) out.push_back({b.x, b.y, b.w, b.h, b.r, b.g, b.b, b.a});
    return out;
}

// Lays out one fighter whose object sits in work RAM and points to a frame record and a box-list
// header in the image. Frame chooses a record index for each kind, and Record writes the box
// behind such an index. Tests change single values after SetUp and call Run to see the resulting
// list.
class Boxes : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> program = std::vector<uint8_t>(0x400);

    void SetUp() override {
        SetRam(ram.data());
        SetProgram(program.data(), uint32_t(program.size()));
        // Object: present, state 6, at x 300, y 0, facing right; camera at 100, 0.
        Put16(kObject, 0x0200);
        Put8(kObject + 3, 6);
        Put16(kObject + 6, 300);
        Put32(kObject + 0x1A, kFrame);
        Put32(kObject + 0x34, kHeader);
        Put16(0xFF8ED4, 100);
        // Lists: vulnerability before the header, the others after it.
        Put16(kHeader + 0, uint16_t(-0x80));
        // Header words are signed offsets from the header itself: -0x80 puts the list at 0x100 -
        // 0x80 = 0x80. Both vulnerability words name the same list, which is why indexes 1 and 2
        // are both filled there.
        Put16(kHeader + 2, uint16_t(-0x80));
        Put16(kHeader + 4, uint16_t(-0x40));
        Put16(kHeader + 6, 0x80);
        Put16(kHeader + 8, 0x40);
        Frame(1, 2, 1, 1, 1);
        Record(kHeader + 0x40 + 4, 0, 45, 16, 45);        // push 1
        Record(kHeader - 0x80 + 4, 0, 50, 14, 24);        // vulnerability 1
        Record(kHeader - 0x80 + 8, 4, 86, 8, 10);         // vulnerability 2
        Record(kHeader - 0x40 + 4, 0, 13, 12, 13);        // legs 1
        // Attack records are 16 bytes apart and the other kinds 4, so index 1 lies at +16 here and
        // at +4 above.
        Record(kHeader + 0x80 + 16, 40, 70, 16, 6);       // attack 1
    }
    void TearDown() override {
        SetRam(nullptr);
        SetProgram(nullptr, 0);
    }
    void Put8(uint32_t a, uint8_t v) {
        // Addresses from 0xFF0000 up go to RAM by their low 16 bits. Others go to the image, where
        // at() throws on a wrong address instead of writing past the end.
        if (a >= 0xFF0000) ram[a & 0xFFFF] = v;
        else program.at(a) = v;
    }
    void Put16(uint32_t a, uint16_t v) {
        Put8(a, uint8_t(v >> 8));
        Put8(a + 1, uint8_t(v));
    }
    void Put32(uint32_t a, uint32_t v) {
        Put16(a, uint16_t(v >> 16));
        Put16(a + 2, uint16_t(v));
    }
    // Each argument is a record index, and 0 means no box of that kind.
    void Frame(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t attack, uint8_t push, uint32_t at = kFrame) {
        Put8(at + 8, v1);
        Put8(at + 9, v2);
        Put8(at + 10, v3);
        Put8(at + 12, attack);
        Put8(at + 13, push);
    }
    // The offsets are signed and give the box centre; the sizes are half sizes, so a box is 2 * hw
    // wide and 2 * hh high.
    void Record(uint32_t at, int8_t dx, int8_t dy, uint8_t hw, uint8_t hh) {
        Put8(at, uint8_t(dx));
        Put8(at + 1, uint8_t(dy));
        Put8(at + 2, hw);
        Put8(at + 3, hh);
    }
    // The flag is passed in by the caller and is set only when an attack box was added, so it has
    // to be false beforehand to tell anything.
    std::vector<Box> Run(bool& attack, int wide = 0, bool projectile = false) {
        std::vector<HudBox> boxes;
        AddPlayerBoxes(kObject, wide, boxes, attack, projectile);
        return Plain(boxes);
    }
    std::vector<Box> Run(int wide = 0, bool projectile = false) {
        bool attack = false;
        return Run(attack, wide, projectile);
    }
};

// sx = 300 - 100 = 200, sy = 239.
const Box kPush{200 - 16, 239 - 45 - 45, 32, 90, 50, 220, 90, 48};
// Offsets count upwards while picture rows count downwards, so the top is 239 - 50 - 24 = 165 and
// the left side is 200 - 14 = 186.
const Box kBody{200 - 14, 239 - 50 - 24, 28, 48, 65, 145, 255, 48};
const Box kHead{200 + 4 - 8, 239 - 86 - 10, 16, 20, 65, 145, 255, 48};
const Box kLegs{200 - 12, 239 - 13 - 13, 24, 26, 65, 145, 255, 48};
const Box kAttack{200 + 40 - 16, 239 - 70 - 6, 32, 12, 255, 60, 60, 48};

// The order matters as well as the contents: push box first, then the vulnerable ones, and the
// attack box last.
TEST_F(Boxes, EveryKindInOrderWithItsColour) {
    bool attack = false;
    EXPECT_EQ(Run(attack), (std::vector<Box>{kPush, kBody, kHead, kLegs, kAttack}));
    EXPECT_TRUE(attack);
}

TEST_F(Boxes, WideAndCameraMoveThePicturePosition) {
    Put16(0xFF8ED4, 80);
    Put16(0xFF8ED8, 10);
    Put16(kObject + 0x0A, 30);  // 30 up
    Frame(1, 0, 0, 0, 0);
    // The left side is 300 - 80 + 64 - 14 = 270 and the top is 239 - 30 + 10 - 74 = 145: a camera
    // further right moves the box left, while its second word moves the box down.
    EXPECT_EQ(Run(64), (std::vector<Box>{{300 - 80 + 64 - 14, 239 - 30 + 10 - 74, 28, 48, 65, 145, 255, 48}}));
}

TEST_F(Boxes, MissingPushBoxKeepsTheOthers) {
    Frame(1, 2, 1, 1, 0);
    EXPECT_EQ(Run(), (std::vector<Box>{kBody, kHead, kLegs, kAttack}));
}

TEST_F(Boxes, AttackOnlyWhileTheFighterIsInAStateButAlwaysForProjectiles) {
    Put8(kObject + 3, 0);
    bool attack = false;
    EXPECT_EQ(Run(attack), (std::vector<Box>{kPush, kBody, kHead, kLegs}));
    EXPECT_FALSE(attack);
    // The flag is still false from the run before, so the projectile alone must set it. State 0
    // does not hold its attack box back, and push and attack boxes get colours of their own.
    const std::vector<Box> boxes = Run(attack, 0, true);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_TRUE(attack);
    EXPECT_EQ(boxes[0], (Box{kPush.x, kPush.y, kPush.w, kPush.h, 50, 230, 230, 48}));
    EXPECT_EQ(boxes[4], (Box{kAttack.x, kAttack.y, kAttack.w, kAttack.h, 255, 140, 20, 48}));
}

// Both half sizes have to be within 1 to 96, and one outside drops the whole box.
TEST_F(Boxes, HalfSizesOutside1To96AreSkipped) {
    struct Case {
        uint8_t hw, hh;
        bool shown;
    } cases[] = {{0, 10, false}, {97, 10, false}, {10, 0, false}, {10, 97, false}, {96, 96, true}, {1, 1, true}};
    for (const Case& c : cases) {
        Frame(1, 0, 0, 0, 0);
        Record(kHeader - 0x80 + 4, 0, 0, c.hw, c.hh);
        const std::vector<Box> boxes = Run();
        ASSERT_EQ(boxes.size(), c.shown ? 1u : 0u) << int(c.hw) << " " << int(c.hh);
        if (c.shown) {
            EXPECT_EQ(boxes[0].w, 2 * c.hw);
            EXPECT_EQ(boxes[0].h, 2 * c.hh);
        }
    }
}

// The limits apply to the picture position, not to the object's own: x may run from -128 to 512,
// or to 640 with margins of 64, and y from -128 to 352. For example y = 239 + 128 lands on row
// -128 and is still shown.
TEST_F(Boxes, ObjectsFarOffThePictureGiveNone) {
    struct Case {
        int x, y, wide;
        bool shown;
    } cases[] = {
        {100 - 200, 0, 0, false}, {100 - 128, 0, 0, true}, {100 + 512, 0, 0, true}, {100 + 513, 0, 0, false},
        {100 + 576, 0, 64, true}, {100 + 577, 0, 64, false},  // 640 with the margins
        {100, 239 + 128, 0, true}, {100, 239 + 129, 0, false}, {100, 239 - 352, 0, true}, {100, 239 - 353, 0, false},
    };
    for (const Case& c : cases) {
        Put16(kObject + 6, uint16_t(c.x));
        Put16(kObject + 0x0A, uint16_t(c.y));
        EXPECT_EQ(Run(c.wide).empty(), !c.shown) << c.x << " " << c.y;
    }
    // The object returns to the middle of the picture, so only its first word can hide it in the
    // last check.
    Put16(kObject + 6, 300);
    Put16(kObject + 0x0A, 0);
    Put16(kObject, 0x0100);  // not present
    EXPECT_TRUE(Run().empty());
}

TEST_F(Boxes, FacingMirrorsOffsetsAndByte5ReplacesTheAttackOffset) {
    Frame(1, 0, 0, 0, 0);
    Record(kHeader - 0x80 + 4, 10, 0, 4, 4);
    // The centre is 200 + 10 = 210 and half of the width is 4, giving 206. Mirrored, the centre is
    // 200 - 10 = 190, giving 186.
    EXPECT_EQ(Run()[0].x, 200 + 6);
    Put8(kObject + 0x12, 1);
    EXPECT_EQ(Run()[0].x, 200 - 14);
    Put8(kObject + 0x12, 2);  // only 1 mirrors
    EXPECT_EQ(Run()[0].x, 200 + 6);

    Put8(kObject + 0x12, 0);
    Frame(0, 0, 0, 1, 0);
    // A byte 5 that is not 0 takes the place of the offset 40. It is read as unsigned, 0x90 = 144,
    // and counts backwards: the centre is 200 - 144 when facing right and 200 + 144 when mirrored.
    Put8(kHeader + 0x80 + 16 + 5, 0x90);
    bool attack = false;
    std::vector<Box> boxes = Run(attack);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].x + boxes[0].w / 2, 200 - 144);
    EXPECT_TRUE(attack);
    Put8(kObject + 0x12, 1);
    EXPECT_EQ(Run()[0].x + 16, 200 + 144);
}

TEST_F(Boxes, ReadsFollowTheMemoryRule) {
    // Header and lists in work RAM.
    Put32(kObject + 0x34, 0xFF9000);
    // The list starts at 0xFF9000 + 0x10, and index 1 is 4 bytes further, at 0xFF9014.
    Put16(0xFF9000, 0x10);
    Record(0xFF9000 + 0x10 + 4, 0, 0, 5, 5);
    Frame(1, 0, 0, 0, 0);
    EXPECT_EQ(Run(), (std::vector<Box>{{195, 234, 10, 10, 65, 145, 255, 48}}));

    // A list past the program's end skips that kind only.
    Put32(kObject + 0x34, kHeader);
    Frame(1, 2, 0, 0, 1);
    Put16(kHeader + 0, 0x7FF0);  // vulnerability 1 far past the image
    EXPECT_EQ(Run(), (std::vector<Box>{kPush, kHead}));
    // The list begins at 0x3FA and record 1 at 0x3FE, so its two offsets are the last bytes of the
    // image and its half sizes fall at 0x400 and 0x401. A record that is only partly inside is
    // skipped whole.
    Put16(kHeader + 0, uint16_t(0x400 - kHeader - 4 - 2));  // record's half sizes past the end
    EXPECT_EQ(Run(), (std::vector<Box>{kPush, kHead}));

    // A frame record out of reach shows nothing; a frame in RAM is read.
    Put32(kObject + 0x1A, 0x500000);
    EXPECT_TRUE(Run().empty());
    Put32(kObject + 0x1A, 0xFFA000);
    // Only the frame record moves to RAM; the object still points to the header in the image,
    // where the push box is found.
    Frame(0, 0, 0, 0, 1, 0xFFA000);
    EXPECT_EQ(Run(), std::vector<Box>{kPush});
}

// Flag 1 changes the colour of kind 1, kind 4 gets alpha 0, and the unlisted kind 9 is coloured
// like kind 0.
TEST(ToPicture, RectangleAndColourByKind) {
    struct Case {
        uint8_t kind, flag;
        Box box;
    } cases[] = {
        {1, 0, {0, 0, 0, 0, 255, 40, 40, 56}},  {1, 1, {0, 0, 0, 0, 255, 140, 40, 56}},
        {2, 0, {0, 0, 0, 0, 60, 220, 90, 56}},  {3, 0, {0, 0, 0, 0, 250, 230, 60, 56}},
        {4, 0, {0, 0, 0, 0, 250, 230, 60, 0}},  {0, 0, {0, 0, 0, 0, 70, 130, 255, 56}},
        {9, 0, {0, 0, 0, 0, 70, 130, 255, 56}},
    };
    for (Case c : cases) {
        const HudBox b = fight::ToPicture({c.kind, 300, 40, 10, 20, c.flag}, 100, 200, 5);
        // The position is the same for every kind, so the table leaves it at 0 and it is filled in
        // here: x is 190 and y is 200 + 5 - 40 - 20 = 145.
        c.box.x = 300 - 10 - 100;
        c.box.y = 200 + 5 - 40 - 20;
        c.box.w = 20;
        c.box.h = 40;
        EXPECT_EQ(Plain({b})[0], c.box) << int(c.kind);
    }
}

}  // namespace
}  // namespace arcrun
