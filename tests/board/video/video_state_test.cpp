/*
 * Checks the video's stored state apart from drawing: colour conversion, the palette copy, the
 * object latch, layer ordering and the saved stream. Most tests build a VideoRig, set registers or
 * memory through it, call one Video method and read the public fields back. Nothing reaches the
 * palette or object table until CopyPalette or LatchObjects runs, so a test sets its registers and
 * memory before that call. Entries are filled with marker values first where a test must show that
 * something was left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/video/video.h"
#include "tests/board/video/video_rig.h"

namespace arcrun {
namespace {

using testing::VideoRig;

TEST(VideoColour, FormulaAtItsExtremes) {
    // The top nibble is brightness n, and each colour nibble c becomes c x 17 x (15 + 2n) / 45. At
    // n = 0 a full nibble still gives 15 x 17 x 15 / 45 = 85 = 0x55, so 0x0FFF is grey, not black.
    // The word's lowest nibble lands in pixel bits 16-23 and bits 8-11 land in bits 0-7.
    struct Case {
        uint16_t word;
        uint32_t pixel;
    };
    const Case cases[] = {
        {0x0000, 0x000000}, {0xF000, 0x000000}, {0xFFFF, 0xFFFFFF}, {0x0FFF, 0x555555},
        {0x1F00, 0x000060},  // 15 x 17 x 17 / 45 = 96.3, truncated
        {0xF00F, 0xFF0000}, {0xF0F0, 0x00FF00}, {0x0001, 0x050000},  // 1 x 15 x 17 / 45 = 5.67
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertColour(c.word), c.pixel) << std::hex << c.word;
}

struct PaletteRig : VideoRig {
    // Fills video RAM from 0x20000 with colour words that name their
    // offset: word k holds 0xF000 | (k & 0xFFF) so each 1 KB is distinct.
    PaletteRig() {
        // The register counts in units of 256 bytes: 0x200 x 256 = 0x20000, where the words below
        // start.
        videoRegs[kRegPaletteBase] = 0x200;
        // Bits 8-11 carry the number of the 1 KB block, which is what tells source pages apart: k
        // = 511 gives 0xF0FF and k = 512 gives 0xF100.
        for (uint32_t k = 0; k < 0x3000; ++k) Word(0x20000 + 2 * k, uint16_t(0xF000 | ((k / 512) << 8) | (k & 0xFF)));
        // A marker colour: an entry that still holds it after a copy was not written.
        for (uint32_t& p : video.palette) p = 0xABCDEF;
    }
    // Colour of the word at byte offset 0x20000 + off.
    uint32_t At(uint32_t off) const {
        const uint32_t k = off / 2;
        return ConvertColour(uint16_t(0xF000 | ((k / 512) << 8) | (k & 0xFF)));
    }
};

TEST(VideoPalette, PageRegisterZeroLeavesPaletteAlone) {
    PaletteRig rig;
    rig.video.CopyPalette();
    for (uint32_t p : rig.video.palette) ASSERT_EQ(p, 0xABCDEFu);
}

// Bit n of the page register enables palette entries 512n to 512n + 511. With 0x06 page 0 is off
// and no page has been copied yet, so the source does not advance: page 1 reads from offset 0 and
// page 2 from 0x400.
TEST(VideoPalette, PagesOffBeforeTheFirstCopyTakeNoRoom) {
    PaletteRig rig;
    rig.controlRegs[kRegPalettePages] = 0x06;
    rig.video.CopyPalette();
    EXPECT_EQ(rig.video.palette[0], 0xABCDEFu);
    EXPECT_EQ(rig.video.palette[512], rig.At(0));
    EXPECT_EQ(rig.video.palette[1023], rig.At(0x3FE));
    EXPECT_EQ(rig.video.palette[1024], rig.At(0x400));
    EXPECT_EQ(rig.video.palette[1535], rig.At(0x7FE));
    EXPECT_EQ(rig.video.palette[1536], 0xABCDEFu);
}

// With 0x05 page 0 has already been copied when page 1 is found off, so the source still moves on
// 0x400 bytes and page 2 reads from 0x800, not 0x400.
TEST(VideoPalette, PagesOffAfterACopySkipTheirKilobyte) {
    PaletteRig rig;
    rig.controlRegs[kRegPalettePages] = 0x05;
    rig.video.CopyPalette();
    EXPECT_EQ(rig.video.palette[0], rig.At(0));
    EXPECT_EQ(rig.video.palette[511], rig.At(0x3FE));
    EXPECT_EQ(rig.video.palette[512], 0xABCDEFu);
    EXPECT_EQ(rig.video.palette[1024], rig.At(0x800));
    EXPECT_EQ(rig.video.palette[3071], 0xABCDEFu);
}

TEST(VideoPalette, SourcePastVideoRamReadsBlack) {
    PaletteRig rig;
    rig.videoRegs[kRegPaletteBase] = 0x3FC;  // 0x3FC00: no memory there
    rig.controlRegs[kRegPalettePages] = 0x3F;
    rig.video.CopyPalette();
    for (uint32_t p : rig.video.palette) ASSERT_EQ(p, 0u);
    // 0x2FC00: the first page is real memory, the rest lies past the end.
    rig.videoRegs[kRegPaletteBase] = 0x2FC;
    // Untouched video RAM is zero and also converts to black, so a nonzero word is needed to tell
    // real memory from the area past its end.
    rig.Word(0x2FC00, 0x0FFF);
    rig.video.CopyPalette();
    EXPECT_EQ(rig.video.palette[0], 0x555555u);
    EXPECT_EQ(rig.video.palette[512], 0u);
}

// An 8 KB object bank in the board's byte order.
struct Bank {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8192, 0);
    void Set(int word, uint16_t v) {
        bytes[2 * word] = uint8_t(v >> 8);
        bytes[2 * word + 1] = uint8_t(v);
    }
};

// An entry is four words, and lastObject is the word index of the last entry before the marker.
// Word 23 is word 3 of entry 5, so the last is entry 4 at 4 x 4 = 16. A marker in entry 0 gives
// -4, an empty list; no marker gives 1023 x 4 = 4092.
TEST(VideoLatch, EndTests) {
    struct Case {
        const char* name;
        int word;  // word index of the marker, -1 for none
        uint16_t value;
        int32_t last;
    };
    const Case cases[] = {
        {"first entry word 1 bit 15", 1, 0x8000, -4},
        {"entry 5 word 3 at 0xFF00", 23, 0xFF00, 16},
        {"entry 5 word 3 at 0xFFFF", 23, 0xFFFF, 16},
        {"word 3 at 0xFEFF does not end", 23, 0xFEFF, 4092},
        {"entry 1023 word 1", 4093, 0x8000, 4088},
        {"no marker", -1, 0, 4092},
    };
    for (const Case& c : cases) {
        VideoRig rig;
        Bank bank;
        if (c.word >= 0) bank.Set(c.word, c.value);
        rig.video.LatchObjects(bank.bytes.data());
        EXPECT_EQ(rig.video.lastObject, c.last) << c.name;
    }
}

TEST(VideoLatch, CopiesWordsAndPriority) {
    VideoRig rig;
    Bank bank;
    bank.Set(0, 0x1234);
    // This word lies beyond the end marker, so it shows that the whole bank is copied and not just
    // the live entries.
    bank.Set(4095, 0xBEEF);
    bank.Set(7, 0xFF00);  // ends after entry 0
    rig.objectRegs[kRegObjectPriority] = 0x7530;
    // A different value in another register shows that the priority comes from kRegObjectPriority.
    rig.objectRegs[0] = 0x1111;
    rig.video.LatchObjects(bank.bytes.data());
    EXPECT_EQ(rig.video.objects[0], 0x1234);
    EXPECT_EQ(rig.video.objects[4095], 0xBEEF);
    EXPECT_EQ(rig.video.latchedPriority, 0x7530);
    EXPECT_EQ(rig.video.lastObject, 0);

    int calls = 0;
    // The hook gets the latched table itself and a pointer to the end index. Its 8 must outlast
    // the 0 that the marker alone gives.
    rig.video.latchHook = [&](uint16_t* table, int32_t* last) {
        ++calls;
        EXPECT_EQ(table, rig.video.objects);
        *last = 8;
    };
    rig.video.LatchObjects(bank.bytes.data());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.video.lastObject, 8);

    rig.video.Reset();
    EXPECT_EQ(rig.video.lastObject, -4);
    EXPECT_EQ(rig.video.objects[0], 0);
    EXPECT_EQ(rig.video.latchedPriority, 0);
    EXPECT_EQ(rig.video.palette[5], 0u);
}

// Slots are 2-bit layer numbers from bit 6 of control, bottom first; the first zero is removed.
// Nibble n of priority belongs to layer n. In masks[p], bit i treats i as a set of slots (1
// bottom, 2 middle, 4 top) and is set when the highest slot in it has priority p or more. In the
// second case p = 4: i = 3 has the middle slot, layer 1 at 3, on top and stays clear, while i = 1
// has layer 3 at 7 and is set, giving 0xF2.
TEST(VideoOrder, SlotRemovalAndPriorityMasks) {
    struct Case {
        uint16_t control, priority;
        uint8_t slots[3];
        uint32_t masks[8];
    };
    const Case cases[] = {
        // objects, 1, 2, 3: layers 1 to 3 at priorities 3, 5, 7
        {0x390E, 0x7530, {1, 2, 3}, {0xFF, 0xFE, 0xFE, 0xFE, 0xFC, 0xFC, 0xF0, 0xF0}},
        // objects, 3, 1, 2: B = 3 (prio 7), M = 1 (3), T = 2 (5)
        {0x270E, 0x7530, {3, 1, 2}, {0xFF, 0xFE, 0xFE, 0xFE, 0xF2, 0xF2, 0x02, 0x02}},
        // no objects slot: 1, 2, 3, 1 loses its top slot
        {0x1E4E, 0x7530, {1, 2, 3}, {0xFF, 0xFE, 0xFE, 0xFE, 0xFC, 0xFC, 0xF0, 0xF0}},
        // objects in the top slot: 2, 3, 1, objects
        {0x0780, 0x0000, {2, 3, 1}, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
        // only the first zero goes: 1, objects, objects, 3; the second stays
        // and reads the objects' nibble
        {0x3040, 0x0004, {1, 0, 3}, {0xFF, 0x0C, 0x0C, 0x0C, 0x0C, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const LayerOrder o = OrderLayers(c.control, c.priority);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(o.slots[i], c.slots[i]) << std::hex << c.control << " slot " << i;
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(o.masks[p], c.masks[p]) << std::hex << c.control << " mask " << p;
    }
}

TEST(VideoState, SaveLoadLayoutAndErrors) {
    VideoRig rig;
    for (int i = 0; i < 3072; ++i) rig.video.palette[i] = uint32_t(i * 2654435761u);
    for (int i = 0; i < 4096; ++i) rig.video.objects[i] = uint16_t(i * 7);
    rig.video.latchedPriority = 0x1234;
    rig.video.lastObject = 40;

    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    rig.video.Serialize(save);
    // 4 tag bytes + 3072 x 4 palette + 4096 x 2 objects + 2 priority + 4 last object = 20490. The
    // priority therefore starts at 20484 and the last object at 20486, both low byte first.
    ASSERT_EQ(bytes.size(), 20490u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "EDIV");
    EXPECT_EQ(bytes[20484], 0x34);
    EXPECT_EQ(bytes[20486], 40);

    VideoRig back;
    Archive load = Archive::ForLoading(bytes, 0, 0);
    back.video.Serialize(load);
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(0, std::memcmp(back.video.palette, rig.video.palette, sizeof rig.video.palette));
    EXPECT_EQ(0, std::memcmp(back.video.objects, rig.video.objects, sizeof rig.video.objects));
    EXPECT_EQ(back.video.latchedPriority, 0x1234);
    EXPECT_EQ(back.video.lastObject, 40);

    // A changed tag fails the load; a cut stream keeps the fields it lacks.
    std::vector<uint8_t> bad = bytes;
    bad[0] ^= 1;
    VideoRig other;
    Archive wrongTag = Archive::ForLoading(bad, 0, 0);
    other.video.Serialize(wrongTag);
    EXPECT_FALSE(wrongTag.ok);

    // Drops exactly the four bytes of lastObject: the priority before it still loads, and
    // lastObject keeps the -4 of a new Video.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20486);
    VideoRig partial;
    Archive shortLoad = Archive::ForLoading(cut, 0, 0);
    partial.video.Serialize(shortLoad);
    EXPECT_FALSE(shortLoad.ok);
    EXPECT_EQ(partial.video.latchedPriority, 0x1234);
    EXPECT_EQ(partial.video.lastObject, -4);
}

// The stream holds converted colours, and loading must not rebuild them from video RAM. A load
// that ran CopyPalette again would turn entry 0 black here.
TEST(VideoState, PaletteSurvivesUnpublishedRamChanges) {
    VideoRig rig;
    rig.videoRegs[kRegPaletteBase] = 0x200;
    rig.controlRegs[kRegPalettePages] = 0x01;
    rig.Word(0x20000, 0xFFFF);
    rig.video.CopyPalette();
    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    rig.video.Serialize(save);
    rig.Word(0x20000, 0x0000);  // the game writes the word but not the base register
    Archive load = Archive::ForLoading(bytes, 0, 0);
    rig.video.Serialize(load);
    EXPECT_EQ(rig.video.palette[0], 0xFFFFFFu);
}

}  // namespace
}  // namespace arcrun
