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

TEST_F(MachineProgram, InterruptsAndLinesPerFrame) {
    m->service = 1;  // held at boot: raster interrupts on every line
    Frames(1);
    m->service = 0;
    Frames(9);
    EXPECT_EQ(RamWord(*m, "raster_dense"), 1);
    // Every frame but the first starts with a vertical interrupt.
    EXPECT_EQ(RamWord(*m, "vblank_count"), 9);
    EXPECT_EQ(RamWord(*m, "intervals"), 9);
    // The program re-arms counter 0 at each raster interrupt, so every line
    // from the end of its boot on interrupts once and logs its number.
    const uint16_t first = RamWord(*m, "raster_lines", 0);
    EXPECT_GE(first, 1);  // line 0 of the first frame ran before the set-up
    EXPECT_LT(first, 100);
    for (uint32_t i = 1; i < 32; i++) EXPECT_EQ(RamWord(*m, "raster_lines", i), first + i) << i;
    // The first frame ran lines 0 to 239: its last raster line is 239.
    EXPECT_EQ(RamWord(*m, "interval_hits", 0), 239 - first + 1);
    // Every later frame runs 262 lines: 240 to 261 and 0 to 239.
    for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(RamWord(*m, "interval_hits", i), 262) << i;
    // All raster interrupts: the first frame's, eight whole frames (the
    // last one not logged) and the frame just finished.
    EXPECT_EQ(RamWord(*m, "raster_count"), (239 - first + 1) + 8 * 262 + RamWord(*m, "raster_hits"));
    EXPECT_EQ(RamWord(*m, "raster_hits"), 262);
}

TEST_F(MachineProgram, OneRasterLinePerFrame) {
    Frames(10);
    EXPECT_EQ(RamWord(*m, "raster_dense"), 0);
    EXPECT_EQ(RamWord(*m, "vblank_count"), 9);
    // Reload 200, written during the first frame after its line 0: the
    // counter hits line 200 from the second frame on, once a frame.
    EXPECT_EQ(RamWord(*m, "interval_hits", 0), 0);
    for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(RamWord(*m, "interval_hits", i), 1) << i;
    EXPECT_EQ(RamWord(*m, "raster_count"), 9);
    EXPECT_EQ(RamWord(*m, "raster_logged"), 9);
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(RamWord(*m, "raster_lines", i), 200) << i;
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

TEST_F(MachineProgram, ReleasesTheSoundSideAndHandsOverACommand) {
    Frames(2);
    EXPECT_EQ(m->soundRunning, 1);
    EXPECT_EQ(m->sharedRam[1], 0x10);
    EXPECT_NE(m->sharedRam[15], 0xFF) << "no command block handed over";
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
