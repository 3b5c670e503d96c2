// Runs the CP/M instruction exercisers zexdoc and zexall on a minimal CP/M
// machine: the program at 0x0100, BDOS functions 2 and 9 caught at 0x0005,
// a warm boot (PC 0x0000) ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/z80/z80.h"
#include "tests/board/test_data.h"
#include "tests/board/z80/z80_test_bus.h"

namespace {

using CpmBus = arcrun::testing::FlatZ80Bus;

// Returns the program's console output.
std::string RunCpm(const std::vector<uint8_t>& program) {
    auto bus = std::make_unique<CpmBus>();
    for (size_t i = 0; i < program.size() && 0x100 + i < 0x10000; ++i) bus->mem[0x100 + i] = program[i];
    bus->mem[0x0005] = 0xC9;  // BDOS entry: a RET after the call is served
    bus->mem[0x0006] = 0x00;  // top of the program's memory: 0xFE00
    bus->mem[0x0007] = 0xFE;
    arcrun::Z80 z;
    z.bus = bus.get();
    z.Reset();
    z.PC = 0x100;
    std::string out, line;
    auto put = [&](char ch) {
        out += ch;
        if (ch == '\n') {
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    };
    for (;;) {
        if (z.PC == 0x0000) break;
        if (z.PC == 0x0005) {
            const uint8_t fn = z.regs[arcrun::Z80::kC];
            if (fn == 2) {
                put(char(z.regs[arcrun::Z80::kE]));
            } else if (fn == 9) {
                uint16_t a = z.Pair(1, 0);
                for (int n = 0; n < 65536 && bus->mem[a] != '$'; ++n) put(char(bus->mem[a++]));
            }
        }
        ++z.R;
        z.instructionCycles = 0;
        z.Execute(z.Fetch(), 0);
        z.cycles += z.instructionCycles;
    }
    if (!line.empty()) std::puts(line.c_str());
    return out;
}

void RunExerciser(const char* name) {
    const std::filesystem::path path = arcrun::testing::TestData() / "z80" / "zex" / name;
    BRMARK_NEED_TEST_DATA(std::filesystem::exists(path), path);
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> program((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(program.size(), 256u);
    const std::string out = RunCpm(program);
    size_t ok = 0;
    for (size_t p = 0; (p = out.find("  OK", p)) != std::string::npos; ++p) ++ok;
    EXPECT_EQ(out.find("ERROR"), std::string::npos);
    EXPECT_NE(out.find("Tests complete"), std::string::npos);
    // Both programs run 67 groups; each must end in OK.
    EXPECT_EQ(ok, 67u);
}

TEST(Z80Exerciser, Zexdoc) { RunExerciser("zexdoc.com"); }
TEST(Z80Exerciser, Zexall) { RunExerciser("zexall.com"); }

}  // namespace
