#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/machine.h"

namespace arcrun {
namespace {

// A program that spins at 0x100 with every interrupt masked, so pending
// levels stay visible.
RomSet SpinSet() {
    RomSet set;
    set.program.assign(0x1000, 0);
    const uint16_t words[] = {0x0100, 0x0000, 0x0000, 0x0100};
    for (int i = 0; i < 4; i++) {
        set.program[i * 2] = uint8_t(words[i] >> 8);
        set.program[i * 2 + 1] = uint8_t(words[i]);
    }
    set.program[0x100] = 0x60;  // BRA.S to itself
    set.program[0x101] = 0xFE;
    set.programFetch = set.program;
    return set;
}

class MachineTiming : public ::testing::Test {
protected:
    RomSet set = SpinSet();
    std::unique_ptr<Machine> m = std::make_unique<Machine>(set);

    // Runs one line and reports whether it raised a raster interrupt.
    bool LineHit() {
        m->RunLine();
        const bool hit = m->rasterPending;
        m->InterruptAck(0);
        return hit;
    }
};

TEST_F(MachineTiming, FirstFrameRuns240LinesThen262) {
    m->RunFrame();
    EXPECT_EQ(m->line, 240);
    EXPECT_EQ(m->lineEnd, 240u * 1024);
    EXPECT_GE(m->m68k.cycles, 240u * 1024);
    EXPECT_EQ(m->frame, 1u);
    EXPECT_EQ(m->vblankPending, 0);  // no vertical interrupt in the first frame
    m->RunLine();  // line 240 raises it at once
    EXPECT_EQ(m->vblankPending, 1);
    EXPECT_EQ(m->m68k.pendingLevel, 2);
    m->RunFrame();
    EXPECT_EQ(m->line, 240);
    EXPECT_EQ(m->lineEnd, (240u + 262) * 1024);
    EXPECT_EQ(m->frame, 2u);
    m->RunFrame();
    EXPECT_EQ(m->lineEnd, (240u + 2 * 262) * 1024);
}

TEST_F(MachineTiming, LinesScaleWithSpeed) {
    m->cpuSpeed = 3;
    m->RunFrame();
    EXPECT_EQ(m->lineEnd, 240u * 3072);
    EXPECT_GE(m->m68k.cycles, 240u * 3072);
}

TEST_F(MachineTiming, RasterCounterReloads) {
    struct Case {
        const char* name;
        uint16_t before;        // written to control register 8 before the frame
        uint16_t during;        // written during line 50, 0: nothing
        std::vector<int> hits;  // lines of the frame (240..261, 0..239) that hit
    };
    const Case cases[] = {
        {"reload 0 hits line 0", 0x0000, 0, {0}},
        {"reload 5 hits line 5", 0x0005, 0, {5}},
        {"default reload never hits", 0x01FF, 0, {}},
        {"a reload alone waits for line 0", 0x01FF, 0x0005, {}},
        {"a load mid-frame hits 5 lines later", 0x01FF, 0x8005, {55}},
        {"a load mid-frame hits as well", 0x0005, 0x8005, {5, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->Reset();
        m->RunFrame();
        m->Write16(0x800150, c.before);
        std::vector<int> hits;
        for (int n = 0; n < 262; n++) {
            const int line = m->line;
            if (LineHit()) hits.push_back(line);
            if (line == 50 && c.during) m->Write16(0x800150, c.during);
        }
        EXPECT_EQ(hits, c.hits);
    }
}

TEST_F(MachineTiming, ReloadFiveHitsEveryFrame) {
    m->Write16(0x800152, 0x0005);
    int hits = 0;
    for (int n = 0; n < 240 + 262 * 3; n++) {
        const int line = m->line;
        if (LineHit()) {
            EXPECT_EQ(line, 5);
            hits++;
        }
    }
    EXPECT_EQ(hits, 4);
}

TEST_F(MachineTiming, LevelSixWhenBothPendingAndOneAcknowledgeClearsBoth) {
    m->RunFrame();
    // Make line 240 a raster line too: counter hits when it reaches 0 there.
    m->Write16(0x800150, 0x8000 | 0);  // counter 0 now; line 240 decrements to 0x1FF
    m->Write16(0x800152, 0x8001);      // counter 1 reaches 0 on line 240
    m->RunLine();
    EXPECT_EQ(m->vblankPending, 1);
    EXPECT_EQ(m->rasterPending, 1);
    EXPECT_EQ(m->m68k.pendingLevel, 6);
    m->InterruptAck(6);
    EXPECT_EQ(m->m68k.pendingLevel, 0);
    EXPECT_EQ(m->vblankPending, 0);
    EXPECT_EQ(m->rasterPending, 0);
}

TEST_F(MachineTiming, RasterPositionLatchedAtLineStart) {
    m->Write16(0x80014E, 0x0080);  // position 0x40: 256 cycles into the line
    m->RunLine();
    EXPECT_EQ(m->rasterLatch, 0x40);
    m->Write16(0x80014E, 0x0020);
    EXPECT_EQ(m->rasterLatch, 0x40);  // the running line keeps its latch
    m->RunLine();
    EXPECT_EQ(m->rasterLatch, 0x10);
}

// A board that notes the 68000's cycle count whenever the 68000 takes an
// interrupt, running a program that takes every one of them at once.
class AckClock : public Machine {
public:
    using Machine::Machine;
    std::vector<std::pair<uint32_t, uint64_t>> acks;  // level, cycle count
    void InterruptAck(uint32_t level) override {
        acks.emplace_back(level, m68k.cycles);
        Machine::InterruptAck(level);
    }
};

RomSet OpenSpinSet() {
    RomSet set;
    set.program.assign(0x1000, 0);
    const auto put = [&](uint32_t at, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            set.program[at++] = uint8_t(w >> 8);
            set.program[at++] = uint8_t(w);
        }
    };
    put(0, {0x00FF, 0xF000, 0x0000, 0x0100});   // stack in work RAM, start at 0x100
    for (uint32_t level = 1; level <= 7; level++) put(0x60 + 4 * level, {0x0000, 0x0200});
    put(0x100, {0x46FC, 0x2000, 0x60FE});       // MOVE #$2000,SR; BRA.S to itself
    put(0x200, {0x4E73});                       // RTE
    set.programFetch = set.program;
    return set;
}

// The raster interrupt comes rasterLatch x 4 cycles into its line, in the
// same 68000 cycles whatever the board speed: the 68000 has run that much of
// the line, and at most one more instruction, when it takes the interrupt.
TEST(MachineRaster, RaisedInsideTheLine) {
    constexpr uint64_t kSpinCycles = 10;  // one BRA.S: the most a run may overshoot
    struct Case {
        uint16_t latch;
        uint32_t speed;
    };
    const Case cases[] = {{0, 1}, {0x80, 1}, {0xFF, 1}, {0, 4}, {0x80, 4}, {0xFF, 4}};
    const RomSet set = OpenSpinSet();
    for (const Case& c : cases) {
        SCOPED_TRACE("latch " + std::to_string(c.latch) + ", speed " + std::to_string(c.speed));
        auto m = std::make_unique<AckClock>(set);
        m->cpuSpeed = c.speed;
        m->Write16(0x800150, 0x0005);                // counter 0 hits on line 5
        m->Write16(0x80014E, uint16_t(c.latch * 2));  // raster position
        while (m->line < 5) m->RunLine();
        ASSERT_TRUE(m->acks.empty());
        const uint64_t start = m->lineEnd;
        m->RunLine();
        ASSERT_EQ(m->rasterLatch, c.latch);
        ASSERT_EQ(m->acks.size(), 1u);
        EXPECT_EQ(m->acks[0].first, 4u);
        const uint64_t into = m->acks[0].second - start;
        EXPECT_GE(into, uint64_t(c.latch) * 4);
        EXPECT_LE(into, uint64_t(c.latch) * 4 + kSpinCycles);
    }
}

TEST_F(MachineTiming, LineDmaCosts) {
    struct Case {
        const char* name;
        int line;
        uint16_t control, y1, y2, y3, pages;
        bool palette;
        uint32_t expect;
    };
    const Case cases[] = {
        {"nothing", 10, 0, 0, 0, 0, 0, false, 0},
        {"row scroll only", 10, 1, 0, 0, 0, 0, false, 6},
        {"layer 1 tile row", 5, 2, 0, 0, 0, 0, false, 402},  // (0 + 7 + 1) & 7 = 0
        {"layer 1 between rows", 6, 2, 0, 0, 0, 0, false, 0},
        {"layer 1 row with row scroll", 5, 3, 0, 0, 0, 0, false, 406},
        {"layer 2 tile row", 13, 4, 0, 0, 0, 0, false, 4 * 98 + 2},
        {"layer 3 tile row", 13, 8, 0, 0, 0, 0, false, 4 * 30 + 2},
        {"layer 3 on line two ahead of 0", 260, 8, 0, 0, 5, 0, false, 4 * 30 + 2},
        {"scroll moves the row", 4, 2, 1, 0, 0, 0, false, 402},
        {"blank lines fetch nothing", 238, 0xF, 0, 0, 0, 0, false, 0},
        {"blank lines up to 255", 255, 0xF, 7, 15, 15, 0, false, 0},
        {"line 256 fetches again", 256, 1, 0, 0, 0, 0, false, 6},
        {"palette copy of six pages", 10, 0, 0, 0, 0, 0x3F, true, 4 * 3072 + 2},
        {"palette copy in the blank", 240, 0, 0, 0, 0, 0x03, true, 4 * 1024 + 2},
        {"palette pages above 5 do not count", 10, 0, 0, 0, 0, 0xC1, true, 4 * 512 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->line = c.line;
        m->videoRegisters[0x11] = c.control;
        m->videoRegisters[7] = c.y1;
        m->videoRegisters[9] = c.y2;
        m->videoRegisters[11] = c.y3;
        m->controlRegisters[0x18] = c.pages;
        m->paletteDmaPending = c.palette;
        EXPECT_EQ(m->LineDma(), c.expect);
        EXPECT_EQ(m->paletteDmaPending, 0);
        // A palette copy is charged once; these lines fetch nothing else.
        EXPECT_EQ(m->LineDma(), c.palette ? 0u : c.expect);
    }
}

TEST_F(MachineTiming, ArcadeTimingChargesTheLine) {
    m->videoRegisters[0x11] = 1;  // row scroll: 6 cycles a line
    m->RunFrame();
    EXPECT_EQ(m->dmaCycles, 0u);  // arcade timing off
    m->arcadeTiming = 1;
    m->m68k.wait = 1;
    m->Write16(0x800170, 0x0003);
    m->Write16(0x80010A, 0x0000);  // palette copy: charged once, on the next line
    EXPECT_EQ(m->paletteDmaPending, 1);
    m->RunFrame();
    // 262 lines, of which 18 (m in 240..257) fetch nothing.
    EXPECT_EQ(m->dmaCycles, 244u * 6 + 4 * 1024 + 2);  // line 240 fetches nothing else
    EXPECT_EQ(m->paletteDmaPending, 0);
}

// Environment switches are read once per process: each check runs in a
// fresh child process.
class MachineEnvironment : public MachineTiming {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MachineEnvironment, WideIsClamped) {
    struct Case {
        const char* value;
        int pitch;
    };
    for (const Case& c : {Case{"100", 512}, Case{"-3", 384}, Case{"20", 424}, Case{"abc", 384}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(
            {
                setenv("ARCRUN_WIDE", c.value, 1);
                m->video.wide = 10;
                m->RunFrame();
                m->video.wide = 30;  // overridden again at every frame
                m->RunFrame();
                std::exit(m->pitch == c.pitch && m->video.wide == (c.pitch - 384) / 2 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // Without the variable, the video's own value counts, clamped.
    EXPECT_EXIT(
        {
            unsetenv("ARCRUN_WIDE");
            m->video.wide = 70;
            m->RunFrame();
            std::exit(m->pitch == 512 && m->video.wide == 64 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MachineEnvironment, UnmappedReportsAreCapped) {
    const std::string log =
        (std::filesystem::current_path() / "brmark_unmapped_report.txt").string();
    EXPECT_EXIT(
        {
            setenv("ARCRUN_UNMAPPED", "1", 1);
            if (!std::freopen(log.c_str(), "w", stderr)) std::exit(2);
            for (int i = 0; i < 150; i++) m->Read16(0x500000);
            for (int i = 0; i < 150; i++) m->Write8(0x500001, 0);
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(log);
    std::string line;
    int reads = 0, writes = 0;
    while (std::getline(in, line)) {
        if (line == "read of 500000 (pc 000100): nothing there") reads++;
        else if (line == "write of 500000 (pc 000100): nothing there") writes++;
        else ADD_FAILURE() << line;
    }
    EXPECT_EQ(reads, 150);
    EXPECT_EQ(writes, 50);
    std::filesystem::remove(log);
    // Without the variable nothing is printed.
    EXPECT_EXIT(
        {
            unsetenv("ARCRUN_UNMAPPED");
            m->Read16(0x500000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(MachineEnvironment, BusLogLines) {
    const std::string log =
        (std::filesystem::current_path() / "brmark_bus_log.txt").string();
    EXPECT_EXIT(
        {
            setenv("ARCRUN_BUS_LOG", log.c_str(), 1);
            m->arcadeTiming = 1;
            m->videoRegisters[0x11] = 1;
            m->RunFrame();
            m->RunFrame();
            std::exit(m->dmaCycles == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1 0 1428\n2 0 1464\n");
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace arcrun
