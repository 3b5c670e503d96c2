// The hand-made native routines of the test program against the
// interpreter run by blocks: the same state at every block start and the
// same board after every frame, with and without wait states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "native_symbols.h"
#include "routines.h"
#include "runtime/hooks.h"
#include "runtime/recomp.h"
#include "test_board.h"

namespace {

using arcrun::M68K;

// One snapshot of the processor. The defaulted comparison covers every field, cycles included, so
// a routine with the right result at the wrong time still counts as different.
struct BlockState {
    uint32_t block;
    uint32_t D[8], A[8], otherStack;
    uint16_t sr;
    uint64_t cycles;
    uint8_t stack[16];  // the top of the active stack
    bool operator==(const BlockState&) const = default;
};

// The stack bytes are compared but not printed, so two lines that read alike mean the difference
// lies there. Each snprintf appends at n, the length written so far.
std::string Show(const BlockState& s) {
    char line[400];
    int n = std::snprintf(line, sizeof line, "block %06X cycles %llu sr %04X other %08X", s.block,
                          (unsigned long long)s.cycles, s.sr, s.otherStack);
    for (int i = 0; i < 8; ++i) n += std::snprintf(line + n, sizeof line - n, " d%d=%08X", i, s.D[i]);
    for (int i = 0; i < 8; ++i) n += std::snprintf(line + n, sizeof line - n, " a%d=%08X", i, s.A[i]);
    return line;
}

// The block is passed in, so both probes can share this: the hook gives the PC, a native routine
// names its own block.
BlockState Capture(const M68K& m, uint32_t block) {
    BlockState s{};
    s.block = block;
    std::memcpy(s.D, m.D, sizeof s.D);
    std::memcpy(s.A, m.A, sizeof s.A);
    s.otherStack = m.otherStack;
    s.sr = m.SR();
    s.cycles = m.cycles;
    // The mask wraps the address within the 64 KB of RAM, also when the stack is close to the end.
    for (int i = 0; i < 16; ++i) s.stack[i] = m.ram[(m.A[7] + i) & 0xFFFF];
    return s;
}

// Blocks mode: the interpreter's state where the run loop reaches a block
// start (every one is a known hook place in the test tables).
std::vector<BlockState>* g_record = nullptr;
bool ProbeHook(M68K& m) {
    // Returning false leaves the block to the interpreter; the probe just looks.
    if (g_record) g_record->push_back(Capture(m, m.PC));
    return false;
}
// Native mode: the routines report their block starts themselves.
void ProbeRoutine(M68K& m, uint32_t block) {
    if (g_record) g_record->push_back(Capture(m, block));
}

void InstallProbes() {
    // The suite runs this test once for each timing in one process, and hooks stay registered, so
    // the probes are installed a single time.
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (uint64_t i = 0; i < arcrun::kNativeCode.hookCount; ++i)
        arcrun::AddHook(arcrun::kNativeCode.hooks[i], "probe", ProbeHook);
    handmade::g_blockStart = ProbeRoutine;
}

struct Recording {
    std::vector<BlockState> blocks;
    std::vector<uint32_t> crcs;
    uint64_t interpreted = 0;
};

// Runs a fresh board from its start and notes each block start and each frame's checksum. Without
// a board the recording comes back empty.
Recording RunFrames(M68K::Mode mode, uint32_t wait, uint32_t speed, int frames) {
    Recording run;
    auto board = handmade::TestBoard(mode, wait, speed);
    if (!board) return run;
    run.blocks.reserve(size_t(frames) * 400);
    // The probes write through this pointer into a local, so it is set just for the frames and
    // cleared before the recording is returned.
    g_record = &run.blocks;
    for (int f = 0; f < frames; ++f) {
        board->RunFrame();
        run.crcs.push_back(handmade::BoardCrc(*board));
    }
    g_record = nullptr;
    run.interpreted = board->m68k.interpreted;
    return run;
}

struct Timing {
    uint32_t wait;
    uint32_t speed;  // board speed: lines long enough for 64 nested calls
};

class NativeVsBlocks : public ::testing::TestWithParam<Timing> {};

// Both modes play the same 1000 frames. Block states show where they part, frame checksums show
// whether the boards agree, and the counters show that the early exits were really taken.
TEST_P(NativeVsBlocks, SameAtEveryBlockStartAndFrame) {
    ASSERT_NE(handmade::TestSet(), nullptr);
    InstallProbes();
    const auto [wait, speed] = GetParam();
    constexpr int kFrames = 1000;
    const Recording blocks = RunFrames(M68K::Mode::Blocks, wait, speed, kFrames);
    // Cleared between the two runs, so the counts below belong to the native one.
    handmade::g_budgetStops = 0;
    handmade::g_depthLeaves = 0;
    const Recording native = RunFrames(M68K::Mode::Native, wait, speed, kFrames);

    // The shapes were all exercised.
    EXPECT_GT(blocks.blocks.size(), size_t(kFrames) * 300);
    EXPECT_GT(handmade::g_budgetStops, 0u);
    // The nesting limit is expected to be met just at the higher speed, where a line lasts long
    // enough for that many calls.
    if (speed > 1) {
        EXPECT_GT(handmade::g_depthLeaves, 0u);
    }
    // Shows that native routines really took work over from the interpreter.
    EXPECT_LT(native.interpreted, blocks.interpreted);

    // The recordings may differ in length, so the common part is searched, and first == n stands
    // for no difference. The lengths are compared afterwards.
    const size_t n = std::min(blocks.blocks.size(), native.blocks.size());
    size_t first = n;
    for (size_t i = 0; i < n && first == n; ++i)
        if (!(blocks.blocks[i] == native.blocks[i])) first = i;
    // Reports the first difference alone, with the last state both agreed on, since later ones
    // mostly follow from it.
    if (first < n) {
        ADD_FAILURE() << "block start " << first << " differs\n  blocks: " << Show(blocks.blocks[first])
                      << "\n  native: " << Show(native.blocks[first])
                      << (first ? "\n  before: " + Show(blocks.blocks[first - 1]) : std::string());
    }
    EXPECT_EQ(blocks.blocks.size(), native.blocks.size());
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same frame.
    ASSERT_EQ(blocks.crcs.size(), native.crcs.size());
    for (size_t f = 0; f < blocks.crcs.size(); ++f) {
        ASSERT_EQ(blocks.crcs[f], native.crcs[f]) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Timings, NativeVsBlocks,
                         ::testing::Values(Timing{0, 1}, Timing{1, 1}, Timing{0, 4}),
                         [](const ::testing::TestParamInfo<Timing>& info) {
                             // Gives names such as Wait0Speed4.
                             return "Wait" + std::to_string(info.param.wait) + "Speed" +
                                    std::to_string(info.param.speed);
                         });

TEST(NativeRoutines, EnteredWithoutBlockAborts) {
    M68K m;
    // Two bytes past a block start, so the routine finds no block to enter.
    m.PC = sym::nt_o1 + 2;
    char message[100];
    std::snprintf(message, sizeof message, "translated routine %06X entered at %06X, where it has no block",
                  sym::nt_outer, sym::nt_o1 + 2);
    EXPECT_DEATH(fn_nt_outer(m), message);
}

TEST(NativeRoutines, EnteredAtBudgetLeavesAtOnce) {
    ASSERT_NE(handmade::TestSet(), nullptr);
    auto board = handmade::TestBoard(M68K::Mode::Native, 1);
    M68K& m = board->m68k;
    const uint32_t blocks[] = {sym::nt_f2, sym::nt_c0a, sym::nt_trap, sym::nt_d1};
    void (*routines[])(M68K&) = {fn_native_frame, fn_nt_case0, fn_nt_trap, fn_nt_deep};
    for (int i = 0; i < 4; ++i) {
        m.PC = blocks[i];
        // Cycles equal to the target mean the budget is already spent: the routine must return
        // with PC, cycles and stack untouched, whichever block it was to enter.
        m.cycles = m.target = 5000;
        const uint32_t sp = m.A[7];
        routines[i](m);
        EXPECT_EQ(m.PC, blocks[i]);
        EXPECT_EQ(m.cycles, 5000u);
        EXPECT_EQ(m.A[7], sp);
    }
}

// TRAP in a routine: its word, 38, the one-word extra (the handler lies
// elsewhere) and the frame's five bus words outside the window.
TEST(NativeRoutines, TrapCost) {
    ASSERT_NE(handmade::TestSet(), nullptr);
    for (uint32_t wait : {0u, 1u}) {
        auto board = handmade::TestBoard(M68K::Mode::Native, wait);
        M68K& m = board->m68k;
        m.PC = sym::nt_case1;
        m.A[7] = 0xFFF000;
        m.S = 1;
        m.cycles = 100;
        // Far beyond the cost of the trap, so the budget does not end the routine first.
        m.target = 1000000;
        fn_nt_case1(m);
        EXPECT_EQ(m.PC, sym::nt_trap);
        // With one wait state, 38 + 1 for its own word + 1 extra + 5 for the frame = 45; without,
        // the 38 alone. The frame takes six bytes of stack.
        EXPECT_EQ(m.cycles, wait ? 100u + 45 : 100u + 38) << "wait " << wait;
        EXPECT_EQ(m.A[7], 0xFFF000u - 6);
    }
}

TEST(NativeRoutines, RecordsTargetsWithoutEntry) {
    ASSERT_NE(handmade::TestSet(), nullptr);
    auto board = handmade::TestBoard(M68K::Mode::Native, 0);
    M68K& m = board->m68k;
    m.recordEntries = 1;
    for (int f = 0; f < 12; ++f) board->RunFrame();
    const arcrun::NativeTables& tables = arcrun::GetTables();
    ASSERT_FALSE(m.recorded.empty());
    // What is noted is an even address inside the program that no native routine starts from.
    for (uint32_t a : m.recorded) {
        EXPECT_EQ(tables.Routine(a), nullptr) << std::hex << a;
        EXPECT_EQ(a & 1, 0u);
        EXPECT_LT(a, m.programSize);
    }
    auto has = [&](uint32_t a) { return std::find(m.recorded.begin(), m.recorded.end(), a) != m.recorded.end(); };
    EXPECT_TRUE(has(sym::nt_case2));  // jump-table targets without an entry
    EXPECT_TRUE(has(sym::nt_case3));
    EXPECT_TRUE(has(sym::irq_level2));  // interrupts taken
    EXPECT_FALSE(has(sym::nt_case0));

    // Addresses with a routine, odd ones and those past the program are never
    // noted; past 100,000 the list is sorted and cleared of duplicates.
    const size_t before = m.recorded.size();
    m.Record(sym::nt_join);
    m.Record(sym::nt_case2 + 1);
    m.Record(m.programSize);
    EXPECT_EQ(m.recorded.size(), before);
    std::vector<uint32_t> expected = m.recorded;
    // Fills the list to exactly 100,001 entries, one past the limit, so the tidying comes with the
    // last Record. If before is 20, the loop adds 99,981. Just five different addresses are added,
    // and expected gets the same sorting and removal of duplicates.
    for (int i = 0; size_t(i) + before <= 100000; ++i) {
        const uint32_t a = sym::nt_case2 + 2 * uint32_t(i % 5);
        m.Record(a);
        expected.push_back(a);
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(m.recorded, expected);

    // Off, nothing is appended.
    m.recordEntries = 0;
    m.Record(sym::nt_case3);
    EXPECT_EQ(m.recorded, expected);
}

}  // namespace
