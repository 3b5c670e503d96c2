// The board running the test set's 68000 program: its own counters in work
// RAM show what the board did.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "tests/board/test_program.h"

namespace arcrun {
namespace {

using testing::RamWord;
using testing::TestSet;

class MachineProgram : public ::testing::Test {
protected:
    std::unique_ptr<Machine> m = std::make_unique<Machine>(TestSet());
    void Frames(int n) {
        for (int i = 0; i < n; i++) m->RunFrame();
    }
};

TEST_F(MachineProgram, RunsWithoutFaults) {
    Frames(10);
    EXPECT_EQ(RamWord(*m, "fault_vector"), 0);
    EXPECT_EQ(RamWord(*m, "stray_count"), 0);
    EXPECT_EQ(m->m68k.mask, 0);  // the program let interrupts in
}

// Counters of the program, read after its boot has long finished.
struct Counters {
    uint16_t vblanks, rasters, intervals, logged;
};
Counters Read(Machine& m) {
    return {RamWord(m, "vblank_count"), RamWord(m, "raster_count"), RamWord(m, "intervals"),
            RamWord(m, "raster_logged")};
}

TEST_F(MachineProgram, NoRasterInterruptsUnlessAskedAtBoot) {
    Frames(20);
    EXPECT_EQ(RamWord(*m, "raster_count"), 0);
    const Counters before = Read(*m);
    Frames(5);
    EXPECT_EQ(Read(*m).vblanks, before.vblanks + 5);  // one vertical interrupt a frame
}

TEST_F(MachineProgram, RasterInterruptOnEveryLine) {
    m->service = 1;  // held at boot: raster interrupts on every line
    Frames(1);
    m->service = 0;
    Frames(20);
    EXPECT_EQ(RamWord(*m, "raster_dense"), 1);
    const Counters before = Read(*m);
    Frames(8);
    const Counters after = Read(*m);
    EXPECT_EQ(after.vblanks, before.vblanks + 8);
    EXPECT_EQ(after.intervals, before.intervals + 8);
    // Every frame runs 262 lines, 240 to 261 and 0 to 239, each with its
    // raster interrupt.
    EXPECT_EQ(after.rasters, before.rasters + 8 * 262);
    for (uint32_t k = 1; k <= 8; k++)
        EXPECT_EQ(RamWord(*m, "interval_hits", (after.intervals - k) & 7), 262) << k;
    EXPECT_EQ(RamWord(*m, "raster_hits"), 262);  // the frame just run, 240 to 239
    // The latest 32 raster interrupts came on consecutive lines, the last
    // on line 239.
    for (uint32_t k = 1; k <= 32; k++) {
        const uint16_t line = RamWord(*m, "raster_lines", (after.logged - k) & 31);
        EXPECT_EQ(line, (239 - (k - 1) + 262) % 262) << k;
    }
}

TEST_F(MachineProgram, RasterInterruptOnOneLine) {
    m->testSwitch = 1;  // held at boot: counter 0 reloads 200
    Frames(1);
    m->testSwitch = 0;
    Frames(20);
    EXPECT_EQ(RamWord(*m, "raster_dense"), 0);
    const Counters before = Read(*m);
    Frames(8);
    const Counters after = Read(*m);
    EXPECT_EQ(after.vblanks, before.vblanks + 8);
    EXPECT_EQ(after.rasters, before.rasters + 8);
    for (uint32_t k = 1; k <= 8; k++) {
        EXPECT_EQ(RamWord(*m, "interval_hits", (after.intervals - k) & 7), 1) << k;
        EXPECT_EQ(RamWord(*m, "raster_lines", (after.logged - k) & 31), 200) << k;
    }
}

TEST_F(MachineProgram, FirstFrameHasNoVerticalInterrupt) {
    m->RunFrame();
    EXPECT_EQ(m->lineEnd, 240u * Machine::kLineCycles);  // lines 0 to 239 only
    EXPECT_EQ(RamWord(*m, "vblank_count"), 0);
    EXPECT_EQ(m->vblankPending, 0);
    m->RunFrame();
    EXPECT_EQ(m->frame, 2u);
    // Raised at the start of the second frame: taken, or still held off
    // while the boot keeps interrupts masked.
    EXPECT_EQ(RamWord(*m, "vblank_count") + m->vblankPending, 1);
}

TEST_F(MachineProgram, ReadsInputsActiveLow) {
    struct Case {
        uint16_t p1, p2;
        uint8_t test, service;
        uint16_t port0, port1, port2;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x0801, 0, 0, 0, 0xFFFE, 0xFFFF, 0xEFFF},  // right and coin; EEPROM idle reads 1
        {0x0380, 0x0040, 1, 0, 0xBFFF, 0xFFF8, 0xFFFD},
    };
    Frames(10);  // past the boot
    for (const Case& c : cases) {
        m->inputs[0] = c.p1;
        m->inputs[1] = c.p2;
        m->testSwitch = c.test;
        m->service = c.service;
        Frames(2);
        EXPECT_EQ(RamWord(*m, "input_ports", 0), c.port0);
        EXPECT_EQ(RamWord(*m, "input_ports", 1), c.port1);
        EXPECT_EQ(RamWord(*m, "input_ports", 2), c.port2);
    }
}

class MachineEeprom : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override {
        path = (std::filesystem::current_path() /
                (std::string("machine_eeprom_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }

    // Builds a board, loads the file when there is one, runs two frames.
    std::unique_ptr<Machine> Boot(bool load) {
        auto m = std::make_unique<Machine>(TestSet());
        if (load) {
            std::string error;
            loaded = m->eeprom.Load(path, error);
        }
        m->RunFrame();
        m->RunFrame();
        return m;
    }
    bool loaded = false;
};

TEST_F(MachineEeprom, WordsWrittenByTheProgramComeBackFromTheFile) {
    auto first = Boot(false);
    EXPECT_EQ(RamWord(*first, "ee_before", 0), 0xFFFF);  // erased
    EXPECT_EQ(RamWord(*first, "ee_before", 1), 0xFFFF);
    EXPECT_EQ(RamWord(*first, "ee_after", 0), 0x0000);  // the boot count went round
    EXPECT_EQ(RamWord(*first, "ee_after", 1), 0xBEEF);
    EXPECT_EQ(first->eeprom.dirty, 1);
    std::string error;
    ASSERT_TRUE(first->eeprom.Save(path, error)) << error;

    auto second = Boot(true);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(RamWord(*second, "ee_before", 0), 0x0000);
    EXPECT_EQ(RamWord(*second, "ee_before", 1), 0xBEEF);
    EXPECT_EQ(RamWord(*second, "ee_after", 0), 0x0001);
    ASSERT_TRUE(second->eeprom.Save(path, error)) << error;

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x01);  // word 0 low byte first
    EXPECT_EQ(uint8_t(bytes[1]), 0x00);
    EXPECT_EQ(uint8_t(bytes[2]), 0xEF);
    EXPECT_EQ(uint8_t(bytes[3]), 0xBE);
}

TEST_F(MachineEeprom, WrongSizeFileStartsErased) {
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(127, '\0');
    }
    auto m = Boot(true);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(RamWord(*m, "ee_before", 0), 0xFFFF);
    EXPECT_EQ(RamWord(*m, "ee_before", 1), 0xFFFF);
}

TEST(MachineProgramUnmapped, TouchesNothingThereOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string log =
        (std::filesystem::current_path() / "brmark_program_unmapped.txt")
            .string();
    EXPECT_EXIT(
        {
            setenv("ARCRUN_UNMAPPED", "1", 1);
            if (!std::freopen(log.c_str(), "w", stderr)) std::exit(2);
            auto m = std::make_unique<Machine>(TestSet());
            for (int i = 0; i < 5; i++) m->RunFrame();
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("read of 500000 (pc ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("): nothing there"), std::string::npos) << lines[0];
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace arcrun
