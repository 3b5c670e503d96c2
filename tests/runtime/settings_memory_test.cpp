/*
 * Checks the hooks that stand in for a game's EEPROM read and write routines. Each test puts the
 * arguments in variables around A5 and a return address on the stack, runs the hook at the
 * routine's address, then compares the words moved, the registers left behind and the time
 * charged. That time goes to idleCycles, while the processor's own cycle count rises only
 * slightly. The fixture's RAM is 64 KB, reached through the low 16 bits of an address.
 */
#include "board/machine_rewrites.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "runtime/hooks.h"

namespace arcrun {
namespace {

constexpr uint32_t kRead = 0x7000;
constexpr uint32_t kWrite = 0x7100;
constexpr uint32_t kA5 = 0xFF8000;
constexpr uint32_t kBuffer = 0xFF9000;

class SettingsMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ram.assign(0x10000, 0);
        SetRam(ram.data());
        m.ram = ram.data();
        m.A[5] = kA5;
        m.A[7] = 0xFFFF00;
        // Nonzero upper halves in D4 and D5 show that the hooks change only the low words.
        m.D[4] = 0xABCD0000;
        m.D[5] = 0x12340000;
        m.cycles = 100;
        // Each word differs from its neighbours, so a transfer that is off by one shows: word 1 is
        // 0x0101, word 63 is 0x3F01.
        for (int i = 0; i < Eeprom::kWords; ++i) eeprom.words[i] = uint16_t(0x100 * i + 1);
        eeprom.dirty = 0;
        SetEeprom(&eeprom);
        SetRewrites(false, false);
        // SetUp runs for each test and again inside ReadCases, while the registration is made once
        // per process.
        static bool registered = false;
        if (!registered) {
            registered = true;
            SettingsMemory s;
            s.readRoutine = kRead;
            s.writeRoutine = kWrite;
            s.bufferOffset = -0x10;
            s.indexOffset = -0x0C;
            s.countOffset = 0x0A;
            s.busyOffset = -0x08;
            AddSettingsMemory(s);
        }
    }
    void Put16(uint32_t a, uint32_t v) {
        ram[a & 0xFFFF] = uint8_t(v >> 8);
        ram[(a + 1) & 0xFFFF] = uint8_t(v);
    }
    uint32_t Get16(uint32_t a) const { return uint32_t(ram[a & 0xFFFF]) << 8 | ram[(a + 1) & 0xFFFF]; }
    // The game's call: arguments in its variables, the return on the stack.
    void Ask(uint32_t index, uint32_t count) {
        Put16(kA5 - 0x0C, index);
        Put16(kA5 - 0x10, kBuffer >> 16);
        Put16(kA5 - 0x0E, kBuffer & 0xFFFF);
        // The variable holds the count less one, as a DBRA loop wants it; such a counter ends at
        // 0xFFFF, the value expected in D3.
        Put16(kA5 + 0x0A, count - 1);
        m.A[7] -= 4;
        Put16(m.A[7], 0x0000);
        Put16(m.A[7] + 2, 0x2468);
    }
    M68K m;
    Eeprom eeprom;
    std::vector<uint8_t> ram;
};

TEST_F(SettingsMemoryTest, WriteWrapsAndCharges) {
    // The index is a byte position: 0x7C / 2 is word 62, so three words go to 62, 63 and 0. The
    // buffer side does not wrap and runs on to kBuffer + 0x80.
    Ask(0x7C, 3);
    Put16(kBuffer + 0x7C, 0x1111);
    Put16(kBuffer + 0x7E, 0x2222);
    Put16(kBuffer + 0x80, 0x3333);
    ASSERT_TRUE(RunHook(m, kWrite));
    EXPECT_EQ(eeprom.words[62], 0x1111);
    EXPECT_EQ(eeprom.words[63], 0x2222);
    EXPECT_EQ(eeprom.words[0], 0x3333);
    EXPECT_EQ(eeprom.words[1], 0x0101);
    EXPECT_EQ(eeprom.dirty, 1);
    EXPECT_EQ(m.idleCycles, 4151u + 3 * 15712u);
    EXPECT_EQ(m.idleCycles, 51287u);
    EXPECT_EQ(ram[(kA5 - 8) & 0xFFFF], 1);  // busy while the time runs
    EXPECT_EQ(m.cycles, 100u + 1 + 16);     // own cost and the return
    EXPECT_EQ(m.PC, 0x2468u);
    EXPECT_EQ(m.D[0], 0u);
    EXPECT_EQ(m.D[3], 0xFFFFu);
    EXPECT_EQ(m.D[4], 0xABCD0141u);
    EXPECT_EQ(m.D[5], 0x1234FFFFu);
    EXPECT_EQ(m.A[0], kBuffer + 0x7C + 6);
}

TEST_F(SettingsMemoryTest, ReadCases) {
    struct Case {
        uint32_t index, count;
        uint32_t buffer;  // where the words go
        uint32_t first;   // first EEPROM word
        uint32_t d4;
    };
    const Case cases[] = {
        {0x10, 1, kBuffer + 0x10, 8, 0xABCD0000 | ((8 | 0x180) + 1)},
        {0x7E, 2, kBuffer + 0x7E, 63, 0xABCD0000 | ((63 | 0x180) + 2)},
        {0xFFFE, 1, kBuffer - 2, 63, 0xABCD0000 | ((63 | 0x180) + 1)},  // a negative position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Restores the stack pointer, registers and cycle counts the previous case changed.
        SetUp();
        Ask(c.index, c.count);
        ASSERT_TRUE(RunHook(m, kRead));
        // Index 0xFFFE is taken as -2: the word goes to kBuffer - 2, and EEPROM word -1 wraps to
        // 63.
        for (uint32_t k = 0; k < c.count; ++k)
            EXPECT_EQ(Get16(c.buffer + 2 * k), eeprom.words[(c.first + k) & 63]);
        EXPECT_EQ(m.D[0], eeprom.words[(c.first + c.count - 1) & 63]);
        EXPECT_EQ(m.D[3], 0xFFFFu);
        EXPECT_EQ(m.D[4], c.d4);
        EXPECT_EQ(m.D[5], 0x1234FFFFu);
        EXPECT_EQ(m.A[0], c.buffer + 2 * c.count);
        EXPECT_EQ(m.idleCycles, 115u + 8302u * c.count);
        EXPECT_EQ(eeprom.dirty, 0);
    }
}

TEST_F(SettingsMemoryTest, ProtocolStateUntouched) {
    eeprom.writeEnable = 0;
    // Stands for a serial command caught part-way; the hook must leave it as it is.
    eeprom.bitCount = 5;
    Ask(0, 1);
    Put16(kBuffer, 0xBEEF);
    ASSERT_TRUE(RunHook(m, kWrite));
    EXPECT_EQ(eeprom.words[0], 0xBEEF);  // written although not enabled
    EXPECT_EQ(eeprom.bitCount, 5u);
}

}  // namespace
}  // namespace arcrun
