// Hooks, rewrites and the checker on the test program, and calls of guest
// routines from native code. The registry is process-wide and permanent, so
// each case registers in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "native_symbols.h"
#include "routines.h"
#include "runtime/hooks.h"
#include "runtime/native.h"
#include "test_board.h"

namespace {

using arcrun::M68K;

// What the game's nt_deep leaves: D5 counted down to 0, flags of the last SUBQ.
void DeepRewrite(M68K& m) {
    // The count is a word, so the upper half of D5 has to survive. The last step, 1 - 1 = 0, sets
    // Z and leaves the other flags clear.
    m.D[5] &= 0xFFFF0000u;
    m.N = 0;
    m.Z = 1;
    m.V = 0;
    m.C = 0;
    m.X = 0;
}

// Gets nt_inner wrong on purpose: D4 one too high and ten bytes of rubbish.
void WrongInner(M68K& m) {
    // A0 is left as the game leaves it, so D4 is the one register reported. For D4 = 5 this gives
    // 26 where the game gets 25.
    m.A[0] = sym::nt_buffer + 6;
    const uint32_t s = m.D[4] & 0xFFFF;
    m.D[4] = s * s + 1;
    for (uint32_t i = 0; i < 10; ++i) m.ram[(sym::nt_buffer + i) & 0xFFFF] = 0xEE;
}

int g_vblanks = 0;
// Counts and returns false, so the game's interrupt routine still runs and keeps its own count to
// compare with.
bool CountVblank(M68K&) {
    ++g_vblanks;
    return false;
}

// A closing newline adds no empty last line, which lets the tests count lines exactly.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RewriteCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Each child starts as a fresh process, so a rewrite registered in one case is unknown to
        // the next.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(handmade::TestSet(), nullptr);
    }
};

TEST_F(RewriteCheck, ReportsWhereTheRewriteDiffers) {
    auto run = [] {
        constexpr int kFrames = 12;
        // The unhooked run the checked one must match: the game always goes
        // on from its own routine.
        std::vector<uint32_t> plain;
        {
            // This board has to run before the rewrites below are added, as the registry is shared
            // by the whole process and nothing is taken out of it.
            auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
            for (int f = 0; f < kFrames; ++f) {
                board->RunFrame();
                plain.push_back(handmade::BoardCrc(*board));
            }
        }
        arcrun::AddRewrite(sym::nt_deep, "nt_deep_same", DeepRewrite, 0, 0);
        arcrun::AddRewrite(sym::nt_inner, "nt_inner_wrong", WrongInner, 0, 0);
        arcrun::AddHook(sym::irq_level2, "vblanks", CountVblank);
        // Checking mode: the rewrite and the game's routine are both run and compared, and the
        // game goes on from its own result.
        arcrun::SetRewrites(true, false);
        auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
        std::vector<uint32_t> checked;
        ::testing::internal::CaptureStderr();
        for (int f = 0; f < kFrames; ++f) {
            board->RunFrame();
            checked.push_back(handmade::BoardCrc(*board));
        }
        const bool same = arcrun::ReportRewrites();
        // The capture ends before the first expect, so messages about failures go to the real
        // error output and are not taken for report lines.
        const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());

        bool ok = true;
        // Prints what failed and remembers it. The exit code at the end carries the verdict to the
        // parent, which accepts any error output.
        auto expect = [&](bool c, const std::string& what) {
            if (!c) {
                std::fprintf(stderr, "%s\n", what.c_str());
                ok = false;
            }
        };
        expect(!same, "ReportRewrites returned true");
        // WrongInner spoils D4 and memory on each call, so equal checksums show that its results
        // were thrown away.
        expect(checked == plain, "the checked run left the game's path");
        // The game keeps its count as two bytes, high byte first: 0x00 and 0x0B would read as 11.
        expect(g_vblanks == int(board->workRam[sym::vblank_count & 0xFFFF] << 8 |
                                board->workRam[(sym::vblank_count + 1) & 0xFFFF]),
               "the hook did not see every vertical blank");
        expect(g_vblanks > 0, "no vertical blank");

        char first[600];
        // The expected first report. D4 is 1A (26) against 19 (25), and the buffer's bytes are
        // listed with the game's value and the value before the call. The rewrite spoils ten
        // bytes; the report lists eight and ends in dots.
        std::snprintf(first, sizeof first,
                      "rewrite nt_inner_wrong (%06X), call 1, differs: d4 0000001A (the game's: 00000019)"
                      " [%06X] EE (the game's: 00, was 00) [%06X] EE (the game's: 05, was 00)"
                      " [%06X] EE (the game's: 00, was 00) [%06X] EE (the game's: 00, was 00)"
                      " [%06X] EE (the game's: 00, was 00) [%06X] EE (the game's: 19, was 00)"
                      " [%06X] EE (the game's: 00, was 00) [%06X] EE (the game's: 00, was 00) ...",
                      sym::nt_inner, sym::nt_buffer, sym::nt_buffer + 1, sym::nt_buffer + 2, sym::nt_buffer + 3,
                      sym::nt_buffer + 4, sym::nt_buffer + 5, sym::nt_buffer + 6, sym::nt_buffer + 7);
        int differs = 0;
        std::string summaryDeep, summaryInner;
        for (const std::string& l : lines) {
            // The order of these tests matters: a difference report has "(" after the name, a
            // summary more blanks, and the summary's shorter prefix would match both.
            if (l.rfind("rewrite nt_inner_wrong (", 0) == 0) {
                ++differs;
                expect(l.size() > 4 && l.compare(l.size() - 4, 4, " ...") == 0, "not capped: " + l);
                if (differs == 1) expect(l == first, "first report: " + l + "\n  expected: " + first);
            } else if (l.rfind("rewrite nt_deep_same ", 0) == 0) {
                summaryDeep = l;
            } else if (l.rfind("rewrite nt_inner_wrong ", 0) == 0) {
                summaryInner = l;
            } else {
                // The plain hook "vblanks" must not turn up in the report either.
                expect(false, "unexpected line: " + l);
            }
        }
        // Five reports are printed although the summary has to count more than five calls, all of
        // them different: the printing is capped, the counting is not.
        expect(differs == 5, "difference reports: " + std::to_string(differs));
        unsigned long long calls = 0, differed = 0;
        expect(std::sscanf(summaryInner.c_str(), "rewrite nt_inner_wrong %llu calls, %llu differed", &calls,
                           &differed) == 2 &&
                   calls > 5 && differed == calls,
               "summary: " + summaryInner);
        expect(summaryInner.find("; cycles short by ") != std::string::npos, "summary: " + summaryInner);
        expect(summaryDeep.rfind("rewrite nt_deep_same                     ", 0) == 0 &&
                   summaryDeep.find(" calls, 0 differed; cycles short by ") != std::string::npos,
               "summary: " + summaryDeep);
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// nt_deep right but for one condition flag: the checker names exactly the
// flags that differ (X N Z V C, low five bits of the status register) unless
// told to ignore them.
uint32_t g_flip = 0;
// Starts from the right answer and turns over the flags whose bits are set in g_flip, bit 0 for C
// up to bit 4 for X. The right flags are Z alone, 04, so 0x01 gives 05 and 0x10 gives 14.
void FlagRewrite(M68K& m) {
    DeepRewrite(m);
    m.C ^= g_flip & 1;
    m.V ^= (g_flip >> 1) & 1;
    m.Z ^= (g_flip >> 2) & 1;
    m.N ^= (g_flip >> 3) & 1;
    m.X ^= (g_flip >> 4) & 1;
}

TEST_F(RewriteCheck, ConditionFlagsCompared) {
    struct Case {
        const char* name;
        uint32_t flip;
        uint32_t options;
        const char* flags;  // the report's "flags" part, null: no difference
    };
    const Case cases[] = {
        {"flip_c", 0x01, 0, "flags 05 (the game's: 04)"},
        {"flip_v", 0x02, 0, "flags 06 (the game's: 04)"},
        {"flip_z", 0x04, 0, "flags 00 (the game's: 04)"},
        {"flip_n", 0x08, 0, "flags 0C (the game's: 04)"},
        {"flip_x", 0x10, 0, "flags 14 (the game's: 04)"},
        {"ignored", 0x1F, arcrun::kIgnoreFlags, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&c] {
            // Set inside the child, before the board runs, because FlagRewrite reads it at each
            // call.
            g_flip = c.flip;
            arcrun::AddRewrite(sym::nt_deep, c.name, FlagRewrite, c.options, 0);
            arcrun::SetRewrites(true, false);
            auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
            ::testing::internal::CaptureStderr();
            for (int f = 0; f < 6; ++f) board->RunFrame();
            const bool same = arcrun::ReportRewrites();
            const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
            char first[200];
            std::snprintf(first, sizeof first, "rewrite %s (%06X), call 1, differs: %s", c.name, sym::nt_deep,
                          c.flags ? c.flags : "");
            // With a flags text the first line must be exactly this report, which also shows that
            // nothing but the flags differed. With the flags ignored, the summary is the one line
            // allowed, and it must say 0 differed.
            const bool ok = c.flags ? !same && !lines.empty() && lines[0] == first
                                    : same && lines.size() == 1 && lines[0].find(" 0 differed") != std::string::npos;
            // Printed again because the capture swallowed it; GoogleTest shows a child's error
            // output when the case fails.
            for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
            std::exit(ok ? 0 : 1);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    }
}

// nt_inner with its registers right but D4 (ignored), rubbish in its buffer
// (scratch memory) and one byte of video RAM that the game never writes.
void ScratchInner(M68K& m) {
    // Everything wrong here is meant to be excused except the video byte: D4 by an option, the
    // eight buffer bytes as scratch memory.
    m.A[0] = sym::nt_buffer + 6;
    m.D[4] = 0xDEAD;
    m.N = m.Z = m.V = m.C = 0;
    for (uint32_t i = 0; i < 8; ++i) m.ram[(sym::nt_buffer + i) & 0xFFFF] = 0xEE;
    m.video[0x10] = 0x77;
}

// nt_deep done right, with rubbish left just below the final stack pointer.
void StackDeep(M68K& m) {
    DeepRewrite(m);
    // Writes 100 bytes below the stack pointer, where a finished routine's leftovers lie. The
    // checker must not count them.
    for (uint32_t i = 1; i <= 100; ++i) m.ram[(m.A[7] - i) & 0xFFFF] = 0xAA;
}

TEST_F(RewriteCheck, IgnoredPlacesAndVideo) {
    auto run = [] {
        // Shifting the bit for D0 left by four selects D4. Video RAM is compared because the
        // second option asks for it.
        arcrun::AddRewrite(sym::nt_inner, "nt_inner_video", ScratchInner,
                           arcrun::kIgnoreD0 << 4 | arcrun::kCompareVideo, 0);
        arcrun::AddRewrite(sym::nt_deep, "nt_deep_stack", StackDeep, 0, 0);
        // Covers the eight bytes ScratchInner spoils, from nt_buffer + 0 to + 7.
        arcrun::AddScratchMemory(sym::nt_buffer, sym::nt_buffer + 8);
        arcrun::SetRewrites(true, false);
        auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
        ::testing::internal::CaptureStderr();
        for (int f = 0; f < 6; ++f) board->RunFrame();
        const bool same = arcrun::ReportRewrites();
        const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
        char first[200];
        std::snprintf(first, sizeof first,
                      "rewrite nt_inner_video (%06X), call 1, differs: [900010] 77 (the game's: 00, was 00)",
                      sym::nt_inner);
        // The report must name the video byte and nothing else. The board's own byte must still be
        // 0, which shows that the rewrite's write to video RAM was undone.
        bool ok = !same && board->videoRam[0x10] == 0 && !lines.empty() && lines[0] == first;
        for (const std::string& l : lines) {
            if (l.rfind("rewrite nt_deep_stack ", 0) == 0) ok = ok && l.find(" 0 differed") != std::string::npos;
            std::fprintf(stderr, "%s\n", l.c_str());
        }
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

void WaitingInner(M68K& m) { arcrun::Wait(m, 3000, 0xFF0100); }

// A rewrite's wait passes as idle time at its return point in the run loop.
TEST_F(RewriteCheck, RewriteWaitPassesInTheRunLoop) {
    auto run = [] {
        arcrun::AddRewrite(sym::nt_inner, "waiter", WaitingInner, 0, 10);
        auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
        M68K& m = board->m68k;
        // Builds the call by hand: nt_o1 goes on the stack as the return address and PC points at
        // the rewritten routine, so the run loop meets the rewrite first.
        m.A[7] = 0xFFF000;
        m.A[7] -= 4;
        arcrun::native::W32(m, m.A[7], sym::nt_o1);
        m.PC = sym::nt_inner;
        m.pendingLevel = 0;
        const uint64_t start = m.cycles;
        // The rewrite costs 10 + 16 = 26 cycles, which leaves 974 of the 1000 for the wait, so
        // 3000 - 974 = 2026 remain. PC stays at the return point and the flag byte stays 1.
        m.Run(start + 1000, M68K::Mode::Interp);
        bool ok = m.cycles == start + 1000 && m.PC == sym::nt_o1 && m.idleOn == 1 &&
                  m.idleCycles == 3000 - (1000 - 26) && board->workRam[0x100] == 1;
        // The wait is over at start + 3026, well before start + 5000, so the flag byte is cleared
        // and the game has moved on from nt_o1.
        m.Run(start + 5000, M68K::Mode::Interp);
        ok = ok && m.idleOn == 0 && m.idleCycles == 0 && board->workRam[0x100] == 0 && m.PC != sym::nt_o1;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RewriteCheck, GuestRoutineFromNativeCode) {
    auto board = handmade::TestBoard(M68K::Mode::Native, 1);
    M68K& m = board->m68k;
    m.A[7] = 0xFFF000;
    // Odd values for target and depth, so the checks below can tell that the call put the caller's
    // own back.
    m.target = 1234;
    m.depth = 7;
    const uint64_t cycles = m.cycles;
    // Runs the guest routine to its end from C++. The stack must come back level, while the cycles
    // it used stay on the clock.
    arcrun::Call(m, sym::nt_outer);
    EXPECT_EQ(m.PC, 0xFEDCBAu);
    EXPECT_EQ(m.A[7], 0xFFF000u);
    EXPECT_EQ(m.target, 1234u);
    EXPECT_EQ(m.depth, 7u);
    EXPECT_GT(m.cycles, cycles);
    // 100000 / 7, swapped, squared: 5 x 5.
    EXPECT_EQ(m.D[4], 25u);
    EXPECT_EQ(m.A[0], sym::nt_buffer + 6);
    // The remainder 5 as a word, then its square 25 (0x19) as a long, both high byte first; A0
    // ends just after these six bytes.
    const uint8_t buffer[6] = {0x00, 0x05, 0x00, 0x00, 0x00, 0x19};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(board->workRam[(sym::nt_buffer + i) & 0xFFFF], buffer[i]);
}

TEST_F(RewriteCheck, StepLimits) {
    auto stuckOriginal = [] {
        auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
        M68K& m = board->m68k;
        // Checking also runs the game's routine, and this one does not return, so the process has
        // to end with a message rather than hang.
        arcrun::AddRewrite(sym::fault_stop, "stuck", DeepRewrite, 0, 0);
        arcrun::SetRewrites(true, false);
        // RunHook is called directly, so the test supplies the return address a caller would have
        // pushed.
        m.A[7] -= 4;
        arcrun::native::W32(m, m.A[7], 0x400);
        m.PC = sym::fault_stop;
        arcrun::RunHook(m, sym::fault_stop);
        // Reached if the step limit fails to act; the 0 then fails the case, which expects 1.
        std::exit(0);
    };
    char message[200];
    // The message is matched as a regular expression, so its brackets are escaped, as are the plus
    // signs of C++ further down.
    std::snprintf(message, sizeof message,
                  "^the routine at %06X did not return \\(a rewrite's original has to, without waiting for "
                  "anything\\)\n$",
                  sym::fault_stop);
    EXPECT_EXIT(stuckOriginal(), ::testing::ExitedWithCode(1), message);

    auto stuckCall = [] {
        auto board = handmade::TestBoard(M68K::Mode::Interp, 0);
        // The same stuck routine, this time called from native code without a rewrite, which has a
        // message of its own.
        arcrun::Call(board->m68k, sym::fault_stop);
        std::exit(0);
    };
    std::snprintf(message, sizeof message,
                  "^the game's routine at %06X, called from C\\+\\+, did not come back \\(it must not wait for "
                  "anything\\)\n$",
                  sym::fault_stop);
    EXPECT_EXIT(stuckCall(), ::testing::ExitedWithCode(1), message);
}

TEST_F(RewriteCheck, HookInsideABlockIsFatal) {
    auto run = [] {
        // Two bytes into the block at nt_f2. Native code could pass over a hook there without
        // calling it, so the program must refuse it in native mode instead of running on.
        arcrun::AddHook(sym::nt_f2 + 2, "inside", CountVblank);
        auto board = handmade::TestBoard(M68K::Mode::Native, 0);
        board->RunFrame();
        std::exit(0);
    };
    char message[120];
    std::snprintf(message, sizeof message, "^the hook inside is at %06X, which is not where a block starts\n$",
                  sym::nt_f2 + 2);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), message);
}

}  // namespace
