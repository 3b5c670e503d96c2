/*
 * Checks the native memory accessors against a CPU whose RAM, program views and bus are all filled
 * with predictable values. Each access has to return the right data, reach the bus only where no
 * direct memory serves it, and charge the right wait cycles. The fixture points the CPU at its own
 * buffers and at a logging bus, so a test can compare the result, the log and the cycle counters
 * after a call.
 */
#include "runtime/native.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace arcrun {
namespace {

// Answers every bus call with a value made from its address and logs it.
struct LogBus : M68KBus {
    std::vector<std::string> log;
    void Note(const char* what, uint32_t a, uint32_t v = 0) {
        // The expected strings in the case table depend on this format: six-digit address, then
        // the value in unpadded hex, which stays 0 for reads and fetches.
        char line[40];
        std::snprintf(line, sizeof line, "%s %06X %X", what, a, v);
        log.push_back(line);
    }
    uint8_t Read8(uint32_t a) override {
        Note("Read8", a);
        return uint8_t(0x80 | (a & 0x7F));
    }
    uint16_t Read16(uint32_t a) override {
        Note("Read16", a);
        // The top digit tells a data read (B) from a fetch (C), and the low 12 bits carry the
        // address, so 7FFFFE gives BFFE.
        return uint16_t(0xB000 | (a & 0xFFF));
    }
    void Write8(uint32_t a, uint8_t v) override { Note("Write8", a, v); }
    void Write16(uint32_t a, uint16_t v) override { Note("Write16", a, v); }
    uint16_t Fetch16(uint32_t a) override {
        Note("Fetch16", a);
        return uint16_t(0xC000 | (a & 0xFFF));
    }
};

class NativeAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ram.assign(0x10000, 0);
        // The value depends on the low address byte alone and differs for all 256 of them: offset
        // 0x1234 holds 0x34 * 7 + 1 = 0x16D, cut to 0x6D.
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i * 7 + 1);
        program.assign(0x400, 0);
        fetch.assign(0x400, 0);
        for (size_t i = 0; i < program.size(); ++i) {
            program[i] = uint8_t(i);
            // The complement makes a read from the wrong view visible: the word at 2 is 0203 as
            // data but FDFC as an instruction.
            fetch[i] = uint8_t(~i);
        }
        bus.log.clear();
        m.bus = &bus;
        // Raw pointers into the vectors, so they are set after the assignments above, which may
        // move the storage.
        m.ram = ram.data();
        m.program = program.data();
        m.programFetch = fetch.data();
        m.programSize = uint32_t(program.size());
    }
    M68K m;
    LogBus bus;
    std::vector<uint8_t> ram, program, fetch;
};

// Reads come before writes; the test's `c.op < Op::W8` relies on this order.
enum class Op { R8, R16, R32, P16, W8, W16, W32 };

TEST_F(NativeAccess, PathsAndWaits) {
    struct Case {
        const char* name;
        Op op;
        uint32_t address;
        uint32_t value;        // written, or expected when read
        std::vector<std::string> bus;
        // Counted per bus word, so a long may pay 0, 1 or 2; crossing 7FFFFE to 800000 pays only
        // for its second half.
        uint32_t waits;        // with wait 1
    };
    const Case cases[] = {
        {"byte of work RAM", Op::R8, 0xFF1234, uint8_t(0x1234 * 7 + 1), {}, 1},
        {"upper address bits ignored", Op::R8, 0x12FF1234, uint8_t(0x1234 * 7 + 1), {}, 1},
        {"byte of the data view", Op::R8, 0x000003, 0x03, {}, 1},
        {"byte just past the program", Op::R8, 0x000400, 0x80, {"Read8 000400 0"}, 1},
        {"byte inside the free window", Op::R8, 0x618001, 0x81, {"Read8 618001 0"}, 0},
        {"odd word of the data view", Op::R16, 0x000003, 0x0203, {}, 1},
        {"odd word of work RAM", Op::R16, 0xFF0011, uint32_t(uint8_t(0x10 * 7 + 1) << 8 | uint8_t(0x11 * 7 + 1)), {}, 1},
        {"word on the bus", Op::R16, 0x800001, 0xB000, {"Read16 800000 0"}, 1},
        {"program word from the instruction view", Op::P16, 0x000002, 0xFDFC, {}, 1},
        {"program word in work RAM goes to Fetch16", Op::P16, 0xFF0000, 0xC000, {"Fetch16 FF0000 0"}, 1},
        {"long across the window's top", Op::R32, 0x7FFFFE, 0xBFFEB000,
         {"Read16 7FFFFE 0", "Read16 800000 0"}, 1},
        {"long wrapping from work RAM into the program", Op::R32, 0xFFFFFE,
         uint32_t(uint8_t(0xFFFE * 7 + 1)) << 24 | uint32_t(uint8_t(0xFFFF * 7 + 1)) << 16 | 0x0001, {}, 2},
        {"byte write to the program goes to the bus", Op::W8, 0x000002, 0x1234, {"Write8 000002 34"}, 1},
        {"word write to the program goes to the bus", Op::W16, 0x000003, 0xABCDE, {"Write16 000002 BCDE"}, 1},
        {"long write across the window's bottom", Op::W32, 0x4FFFFE, 0x11223344,
         {"Write16 4FFFFE 1122", "Write16 500000 3344"}, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t wait : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + " wait " + std::to_string(wait));
            // Run again for each wait value, so that the log and the memory start fresh.
            SetUp();
            m.wait = wait;
            m.cycles = 1000;
            // Starting above zero shows that the accessors add to both counters: two waits at wait
            // 3 give 1006 and 56.
            m.waited = 50;
            uint32_t got = 0;
            switch (c.op) {
            case Op::R8: got = native::R8(m, c.address); break;
            case Op::R16: got = native::R16(m, c.address); break;
            case Op::R32: got = native::R32(m, c.address); break;
            case Op::P16: got = native::P16(m, c.address); break;
            case Op::W8: native::W8(m, c.address, c.value); break;
            case Op::W16: native::W16(m, c.address, c.value); break;
            case Op::W32: native::W32(m, c.address, c.value); break;
            }
            if (c.op < Op::W8) {
                EXPECT_EQ(got, c.value);
            }
            EXPECT_EQ(bus.log, c.bus);
            EXPECT_EQ(m.cycles, 1000u + c.waits * wait);
            EXPECT_EQ(m.waited, 50u + c.waits * wait);
        }
    }
}

TEST_F(NativeAccess, WritesReachWorkRamOnly) {
    native::W8(m, 0xFF0101, 0x1FF);
    native::W16(m, 0xFF0203, 0x12345);
    native::W32(m, 0xABFF0300, 0xCAFEF00D);
    EXPECT_EQ(ram[0x101], 0xFF);
    // The odd address 0203 is rounded down to 0202, and only the low 16 bits, 2345, are stored.
    EXPECT_EQ(ram[0x202], 0x23);
    EXPECT_EQ(ram[0x203], 0x45);
    EXPECT_EQ(ram[0x300], 0xCA);
    EXPECT_EQ(ram[0x303], 0x0D);
    // Checked before the next write, which does go to the bus.
    EXPECT_TRUE(bus.log.empty());
    // The program images never change.
    native::W16(m, 0x10, 0xFFFF);
    EXPECT_EQ(program[0x10], 0x10);
    EXPECT_EQ(fetch[0x10], uint8_t(~0x10));
}

}  // namespace
}  // namespace arcrun
