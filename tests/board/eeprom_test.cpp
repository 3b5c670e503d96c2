/*
 * Works the serial EEPROM through its three lines and checks the data-out line, the 64 words, and
 * the file and saved-state forms. Driver turns whole commands into clocked bits, so most tests
 * speak in opcodes and addresses; some set words directly or call SetLines themselves to reach one
 * state of the protocol. A command runs from Select to Deselect, and a write or erase takes effect
 * only after a write enable. The EepromFile tests use real files in the current folder.
 */
#include "board/eeprom.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shared/file_writer.h"
#include "tests/shared/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace arcrun {
namespace {

// Drives the three lines the way the game does: select, clock bits in,
// read data-out after each rising edge.
struct Driver {
    Eeprom& e;
    void Select() { e.SetLines(true, false, false); }
    void Deselect() { e.SetLines(false, false, false); }
    // The bit is put on the line while the clock is low and held while it rises, since the chip
    // takes it at that edge. The result is data-out after the edge.
    int Clock(int bit) {
        e.SetLines(true, false, bit != 0);
        e.SetLines(true, true, bit != 0);
        return e.dataOut;
    }
    void Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) Clock((value >> i) & 1);
    }
    // Start bit, two opcode bits, six address bits.
    void Command(int opcode, int address) {
        // Leaves the chip selected, so that the caller can add data bits or read on; the caller
        // then has to call Deselect.
        Select();
        Clock(1);
        Bits(uint32_t(opcode), 2);
        Bits(uint32_t(address), 6);
    }
    void WriteEnable() {
        // Opcode 0 is split up by the top two address bits: 0x30 enables writes, 0x00 disables
        // them, 0x10 writes all words and 0x20 erases all.
        Command(0, 0x30);
        Deselect();
    }
    void Write(int address, uint16_t value) {
        Command(1, address);
        Bits(value, 16);
        Deselect();
    }
    uint16_t ReadNext() {
        uint16_t v = 0;
        for (int i = 0; i < 16; i++) v = uint16_t(v * 2 + Clock(0));
        return v;
    }
    uint16_t Read(int address) {
        Command(2, address);
        // The 0 is there as soon as the last address bit is clocked, so ReadNext begins with the
        // top data bit.
        EXPECT_EQ(e.dataOut, 0) << "dummy bit before the data";
        const uint16_t v = ReadNext();
        Deselect();
        return v;
    }
};

TEST(Eeprom, FreshChipIsErased) {
    Eeprom e;
    Driver d{e};
    for (int a = 0; a < 64; a++) EXPECT_EQ(d.Read(a), 0xFFFF) << a;
    EXPECT_EQ(e.dirty, 0);
    EXPECT_EQ(e.dataOut, 1);
}

// Each opcode row, from an EEPROM with known contents, with and without a
// preceding write enable.
TEST(Eeprom, OpcodeTable) {
    struct Case {
        const char* name;
        int opcode, address;
        bool data;  // 16 data bits follow
        bool enabled;
        int changed;  // -1 all words, -2 none, else the one word
        uint16_t expect;
        bool dirty;
    };
    const Case cases[] = {
        {"write", 1, 9, true, true, 9, 0xBEEF, true},
        {"write disabled", 1, 9, true, false, -2, 0, false},
        {"erase", 3, 9, false, true, 9, 0xFFFF, true},
        {"erase disabled", 3, 9, false, false, -2, 0, false},
        {"write all", 0, 0x10, true, true, -1, 0xBEEF, true},
        {"write all disabled", 0, 0x10, true, false, -2, 0, false},
        {"erase all", 0, 0x20, false, true, -1, 0xFFFF, true},
        {"erase all disabled", 0, 0x20, false, false, -2, 0, false},
        {"write disable", 0, 0x00, false, true, -2, 0, false},
        {"read", 2, 9, false, true, -2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eeprom e;
        // Each word gets a value of its own, so a change at a wrong address shows.
        for (int i = 0; i < 64; i++) e.words[i] = uint16_t(0x1000 + i);
        Driver d{e};
        if (c.enabled) d.WriteEnable();
        // Cleared after the setup, so that it speaks for the command under test alone.
        e.dirty = 0;
        d.Command(c.opcode, c.address);
        if (c.data) d.Bits(0xBEEF, 16);
        d.Deselect();
        for (int i = 0; i < 64; i++) {
            const bool hit = c.changed == -1 || c.changed == i;
            EXPECT_EQ(e.words[i], hit ? c.expect : uint16_t(0x1000 + i)) << "word " << i;
        }
        EXPECT_EQ(e.dirty, c.dirty ? 1 : 0);
    }
}

TEST(Eeprom, WriteDisableStopsLaterWrites) {
    Eeprom e;
    Driver d{e};
    d.WriteEnable();
    d.Write(3, 0x1111);
    d.Command(0, 0x00);
    d.Deselect();
    d.Write(3, 0x2222);
    EXPECT_EQ(e.words[3], 0x1111);
}

TEST(Eeprom, EraseAllSetsDirtyEvenWithoutChange) {
    Eeprom e;
    Driver d{e};
    d.WriteEnable();
    d.Command(0, 0x20);
    d.Deselect();
    EXPECT_EQ(e.dirty, 1);
}

TEST(Eeprom, ReadRunsOnIntoFollowingWordsAndWraps) {
    Eeprom e;
    for (int i = 0; i < 64; i++) e.words[i] = uint16_t(0xA500 + i);
    Driver d{e};
    d.Command(2, 5);
    EXPECT_EQ(e.dataOut, 0);
    EXPECT_EQ(d.ReadNext(), 0xA505);
    EXPECT_EQ(d.ReadNext(), 0xA506);  // no second dummy bit
    d.Deselect();
    // 63 is the last word, so the 16 clocks after it go on at word 0.
    d.Command(2, 63);
    EXPECT_EQ(d.ReadNext(), 0xA53F);
    EXPECT_EQ(d.ReadNext(), 0xA500);
    d.Deselect();
}

TEST(Eeprom, DeselectMidReadAbandonsIt) {
    Eeprom e;
    // The zero word keeps data-out at 0 during the read, so its return to 1 has to come from
    // Deselect.
    e.words[4] = 0x0000;
    e.words[7] = 0x1234;
    Driver d{e};
    d.Command(2, 4);
    d.Clock(0);
    d.Clock(0);
    EXPECT_EQ(e.dataOut, 0);
    d.Deselect();
    EXPECT_EQ(e.dataOut, 1);
    EXPECT_EQ(d.Read(7), 0x1234);
}

TEST(Eeprom, ZerosBeforeStartBitAreIgnored) {
    Eeprom e;
    e.words[2] = 0x5A5A;
    Driver d{e};
    d.Select();
    d.Bits(0, 5);
    d.Clock(1);
    d.Bits(2, 2);
    d.Bits(2, 6);
    EXPECT_EQ(d.ReadNext(), 0x5A5A);
}

TEST(Eeprom, ClockWithoutRisingEdgeDoesNothing) {
    Eeprom e;
    Driver d{e};
    d.Select();
    // Clock held high: repeated calls are not edges.
    e.SetLines(true, true, true);
    // The call before this one is a rising edge with data 1, which is the start bit. If this one
    // counted as an edge too, bitCount would be 1.
    e.SetLines(true, true, true);
    EXPECT_EQ(e.started, 1);
    EXPECT_EQ(e.bitCount, 0u);
}

TEST(Eeprom, FileFormIsLowByteFirst) {
    Eeprom e;
    Driver d{e};
    d.WriteEnable();
    d.Write(63, 0x1234);
    EXPECT_EQ(e.words[63], 0x1234);
    EXPECT_EQ(e.dirty, 1);
    uint8_t bytes[128];
    e.ToFile(bytes);
    // Word n takes bytes 2n and 2n + 1, so word 63 fills the last two of the 128.
    EXPECT_EQ(bytes[126], 0x34);
    EXPECT_EQ(bytes[127], 0x12);
    Eeprom back;
    back.FromFile(bytes);
    for (int i = 0; i < 64; i++) EXPECT_EQ(back.words[i], e.words[i]);
    EXPECT_EQ(back.dirty, 0);
}

class EepromFile : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override {
        // The test's name is part of the file name, so tests that run side by side do not share a
        // file.
        path = (std::filesystem::current_path() /
                (std::string("eeprom_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }
    void WriteBytes(const std::vector<uint8_t>& b) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) {
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
        }
        std::fclose(f);
    }
};

TEST_F(EepromFile, SaveAndLoadRoundTrip) {
    Eeprom e;
    // The two bytes of each word differ, so swapped bytes would show: word 1 is 0x0108.
    for (int i = 0; i < 64; i++) e.words[i] = uint16_t(i * 0x0101 + 7);
    std::string error;
    ASSERT_TRUE(e.Save(path, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), 128u);
    EXPECT_EQ(brmark_test::TemporariesBeside(path), 0u);
    Eeprom back;
    ASSERT_TRUE(back.Load(path, error)) << error;
    for (int i = 0; i < 64; i++) EXPECT_EQ(back.words[i], e.words[i]);
    EXPECT_EQ(back.dirty, 0);
    // A second save replaces the first.
    e.words[0] = 0x4242;
    ASSERT_TRUE(e.Save(path, error)) << error;
    ASSERT_TRUE(back.Load(path, error)) << error;
    EXPECT_EQ(back.words[0], 0x4242);
}

TEST_F(EepromFile, FailedSaveKeepsTheOldFile) {
    Eeprom e;
    e.words[0] = 0x1234;
    std::string error;
    // With no room for a temporary file, every save fails.
    const std::string full = (std::filesystem::path(path).parent_path() / "full.bin").string();
    // The stream is a temporary that closes at the end of this statement, so the 128 bytes are
    // written out before Save runs.
    std::ofstream(full, std::ios::binary) << std::string(128, '\x34');
    e.words[0] = 0x4321;
    {
        // The shortage lasts until the end of this block.
        const brmark_test::NoRoomForTemporaries noRoom;
        EXPECT_FALSE(e.Save(full, error));
    }
    EXPECT_NE(error.find("cannot write " + full + ": File name too long"), std::string::npos) << error;
    Eeprom back;
    ASSERT_TRUE(back.Load(full, error)) << error;
    // Two bytes of 0x34 make 0x3434, which is neither of the values set in e, so it can only come
    // from the old file.
    EXPECT_EQ(back.words[0], 0x3434);
    // TearDown removes path alone, so this second file is removed here.
    std::filesystem::remove(full);
}

TEST_F(EepromFile, WrongSizeOrMissingFileIsIgnored) {
    for (size_t size : {size_t(0), size_t(127), size_t(129), size_t(256)}) {
        SCOPED_TRACE(size);
        // The bytes are zero, so any that were copied before the file was refused would show among
        // the 0xFFFF words.
        WriteBytes(std::vector<uint8_t>(size, 0x00));
        Eeprom e;
        std::string error;
        EXPECT_FALSE(e.Load(path, error));
        EXPECT_FALSE(error.empty());
        for (uint16_t w : e.words) EXPECT_EQ(w, 0xFFFF);
    }
    std::filesystem::remove(path);
    Eeprom e;
    std::string error;
    EXPECT_FALSE(e.Load(path, error));
    EXPECT_EQ(e.words[0], 0xFFFF);
}

TEST(Eeprom, SerializeRoundTripKeepsProtocolStateButNotDirty) {
    Eeprom e;
    Driver d{e};
    d.WriteEnable();
    d.Write(10, 0xCAFE);
    d.Command(2, 10);
    d.Clock(0);
    d.Clock(0);  // mid-read
    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    e.Serialize(save);
    // Pins the size of the saved form, so a field added to it or dropped shows here.
    EXPECT_EQ(bytes.size(), 161u);

    Eeprom back;
    Archive load = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(load);
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(back.dirty, 0);
    EXPECT_EQ(back.words[10], 0xCAFE);
    EXPECT_EQ(back.writeEnable, 1);
    EXPECT_EQ(back.outBits, e.outBits);
    // No Select or new command: the loaded chip has to carry on in the middle of the read. Two of
    // the 16 bits were taken before saving, so 14 are left, 0xCAFE & 0x3FFF = 0x0AFE.
    Driver db{back};
    uint16_t rest = 0;
    for (int i = 0; i < 14; i++) rest = uint16_t(rest * 2 + db.Clock(0));
    EXPECT_EQ(rest, 0xCAFE & 0x3FFF);

    // A body with a wrong tag fails.
    bytes[0] ^= 1;
    Eeprom bad;
    Archive load2 = Archive::ForLoading(bytes, 0, 0);
    bad.Serialize(load2);
    EXPECT_FALSE(load2.ok);
}

TEST(Eeprom, CraftedStateStaysInBounds) {
    Eeprom e;
    // Saving keeps these values as they are, so loading has to bring them into range: address
    // picks one of 64 words, and outBits counts the bits left of a 16-bit word.
    e.address = 0xFFFFFFFF;
    e.outBits = 1000;
    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    e.Serialize(save);
    Eeprom back;
    Archive load = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(load);
    EXPECT_LT(back.address, 64u);
    EXPECT_LE(back.outBits, 16);
    Driver d{back};
    d.Clock(0);  // must not shift past the word
}

}  // namespace
}  // namespace arcrun
