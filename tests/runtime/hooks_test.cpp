/*
 * Drives the hook registry through a bare M68K with 64 KB of RAM, without a game program. A test
 * registers a function at an address, sets wait states, stack and cycles, calls RunHook and looks
 * at what changed: true means the routine was dealt with, false that the game's own code is to
 * run. A rewrite also has to return to its caller and pay its cycles. Cases that end the process
 * or need particular registrations run in a death test's child, which is judged by its exit code
 * and its whole error output.
 */
#include "runtime/hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/game.h"
#include "runtime/recomp.h"

namespace arcrun {
namespace {

// The registry lives for the whole process and nothing is unregistered, so
// every test uses addresses of its own, and the tests that need an empty or
// particular registry run in a child process of their own.
class HookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child starts the test program afresh for one test, so it holds no
        // registrations made by the others.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ram.assign(0x10000, 0);
        m.ram = ram.data();
        // Memory is reached through the low 16 bits of an address, so this stack lies near the end
        // of the buffer.
        m.A[7] = 0xFFFF00;
        m.cycles = 1000;
        // Neither checking (first argument) nor switched off (second): rewrites run in place of
        // the game's routines.
        SetRewrites(false, false);
    }
    // Puts a return address on the stack, as a call of the routine would.
    void Called(uint32_t returnAddress) {
        // Pushes four bytes, highest first. With the stack at 0xFFFF00, returning to 0x123456
        // stores 00 12 34 56 from ram[0xFEFC] on.
        m.A[7] -= 4;
        ram[(m.A[7] & 0xFFFF) + 0] = uint8_t(returnAddress >> 24);
        ram[(m.A[7] & 0xFFFF) + 1] = uint8_t(returnAddress >> 16);
        ram[(m.A[7] & 0xFFFF) + 2] = uint8_t(returnAddress >> 8);
        ram[(m.A[7] & 0xFFFF) + 3] = uint8_t(returnAddress);
    }
    M68K m;
    std::vector<uint8_t> ram;
};

// Starts at 99, a wait value no test sets, so a 0 found here was written by a callback.
uint32_t g_waitSeen = 99;
int g_hookCalls = 0;
// D0 chooses the result, so one hook covers both answers: 1 takes the routine over, another value
// leaves it to the game.
bool CountingHook(M68K& m) {
    g_waitSeen = m.wait;
    ++g_hookCalls;
    return m.D[0] == 1;
}

int g_rewriteCalls = 0;
void AddOneRewrite(M68K& m) {
    ++g_rewriteCalls;
    g_waitSeen = m.wait;
    m.D[1] += 1;
}

// Asks for 5000 cycles of waiting with a flag byte at 0xFF0040, which is ram[0x40] here.
void WaitingRewrite(M68K& m) { Wait(m, 5000, 0xFF0040); }

bool g_allowed = false;
bool Allowed(M68K& m) {
    g_waitSeen = m.wait;
    return g_allowed;
}
bool WhileWaiting() { return g_allowed; }

TEST_F(HookTest, HookRunsWithoutWaitStates) {
    AddHook(0x1000, "count", CountingHook);
    EXPECT_TRUE(HasHook(0x1000));
    EXPECT_FALSE(HasHook(0x1001));
    EXPECT_FALSE(HasHook(0x1002));
    EXPECT_TRUE(AnyHooks());

    m.wait = 3;
    g_hookCalls = 0;
    m.D[0] = 1;
    // The hook sees wait 0 while it runs, and the 3 is put back afterwards.
    EXPECT_TRUE(RunHook(m, 0x1000));
    EXPECT_EQ(g_waitSeen, 0u);
    EXPECT_EQ(m.wait, 3u);
    m.D[0] = 0;
    EXPECT_FALSE(RunHook(m, 0x1000));
    EXPECT_FALSE(RunHook(m, 0x1001));  // odd: never a hook
    EXPECT_FALSE(RunHook(m, 0x7FFFFE));  // beyond every registration
    // Two calls, for D0 = 1 and D0 = 0; the odd and the far address reached no hook. The cycle
    // count stays at 1000, as a plain hook costs nothing.
    EXPECT_EQ(g_hookCalls, 2);
    EXPECT_EQ(m.cycles, 1000u);

    // Address 0 is not accepted, and an odd address is not rounded down to the even one below it.
    AddHook(0, "ignored", CountingHook);
    EXPECT_FALSE(HasHook(0));
    AddHook(0x1101, "odd", CountingHook);
    EXPECT_FALSE(HasHook(0x1100));
    EXPECT_FALSE(RunHook(m, 0x1100));
}

TEST_F(HookTest, RewriteLeavesAsItsReturnWould) {
    AddRewrite(0x2000, "plain", AddOneRewrite, 0, 0);
    AddRewrite(0x2004, "costly", AddOneRewrite, 0, 250);
    const uint32_t sp = m.A[7];
    Called(0x123456);
    g_rewriteCalls = 0;
    // The rewrite itself touches neither PC nor stack: RunHook pops the return address and adds
    // the cost, 100 + 16 for the return, giving 1116.
    ASSERT_TRUE(RunHook(m, 0x2000));
    EXPECT_EQ(g_rewriteCalls, 1);
    EXPECT_EQ(m.D[1], 1u);
    EXPECT_EQ(m.PC, 0x123456u);
    EXPECT_EQ(m.A[7], sp);
    EXPECT_EQ(m.cycles, 1000u + 100 + 16);  // 0 means 100
    EXPECT_EQ(m.idleOn, 0);

    Called(0x222222);
    ASSERT_TRUE(RunHook(m, 0x2004));
    EXPECT_EQ(m.cycles, 1116u + 250 + 16);

    // Switched off, the game's routine runs.
    SetRewrites(false, true);
    // A switched-off rewrite is not called, so the count stays at 2.
    EXPECT_FALSE(RunHook(m, 0x2000));
    EXPECT_EQ(g_rewriteCalls, 2);
}

TEST_F(HookTest, RewriteWaitBecomesIdleWait) {
    AddRewrite(0x3000, "waits", WaitingRewrite, 0, 1);
    Called(0x004000);
    // Any value but 0 would do: the 0 expected below shows that the wait cleared the target.
    m.target = 77777;
    ASSERT_TRUE(RunHook(m, 0x3000));
    EXPECT_EQ(m.idleCycles, 5000u);
    EXPECT_EQ(m.idleFlag, 0xFF0040u);
    // The flag byte reads 1 while the wait is pending. The idle place is the caller's, with the
    // return address already popped, and the 5000 cycles are held in idleCycles: the clock has
    // moved by just 1 + 16.
    EXPECT_EQ(ram[0x40], 1);
    EXPECT_EQ(m.idleOn, 1);
    EXPECT_EQ(m.idlePC, 0x004000u);
    EXPECT_EQ(m.idleStack, m.A[7]);
    EXPECT_EQ(m.target, 0u);
    EXPECT_EQ(m.cycles, 1000u + 1 + 16);
}

TEST_F(HookTest, WaitStatesNeedTheGamesConsent) {
    AddRewrite(0x3100, "consent", AddOneRewrite, 0, 0);
    m.wait = 1;
    Called(0x5000);
    g_rewriteCalls = 0;
    // With wait states on, a rewrite needs the game's function to exist and to return true. The
    // first two calls are refused, so the single return address pushed above serves the third.
    TheGame().rewritesWhileWaiting = nullptr;
    EXPECT_FALSE(RunHook(m, 0x3100));
    TheGame().rewritesWhileWaiting = WhileWaiting;
    g_allowed = false;
    EXPECT_FALSE(RunHook(m, 0x3100));
    g_allowed = true;
    EXPECT_TRUE(RunHook(m, 0x3100));
    EXPECT_EQ(g_rewriteCalls, 1);
    EXPECT_EQ(g_waitSeen, 0u);
    EXPECT_EQ(m.wait, 1u);
    TheGame().rewritesWhileWaiting = nullptr;
}

TEST_F(HookTest, ConditionGoesToTheFirstRewrite) {
    AddRewrite(0x3200, "first", AddOneRewrite, 0, 0);
    AddRewrite(0x3200, "second", AddOneRewrite, 0, 0);  // the latest is the one run
    RewriteWhen(0x3200, Allowed);
    m.wait = 0;
    Called(0x5000);
    g_allowed = true;
    // The condition sits on "first", which is not the one registered last.
    EXPECT_TRUE(RunHook(m, 0x3200));

    AddRewrite(0x3300, "only", AddOneRewrite, 0, 0);
    // With one rewrite at the address the condition decides: the same call is refused while
    // g_allowed is false and accepted once it is true.
    RewriteWhen(0x3300, Allowed);
    g_allowed = false;
    Called(0x5000);
    EXPECT_FALSE(RunHook(m, 0x3300));
    g_allowed = true;
    EXPECT_TRUE(RunHook(m, 0x3300));
}

TEST_F(HookTest, ConditionWithoutRewriteIsFatal) {
    AddHook(0x3400, "a hook, not a rewrite", CountingHook);
    EXPECT_EXIT(RewriteWhen(0x3400, Allowed), ::testing::ExitedWithCode(1),
                "^RewriteWhen: there is no rewrite at 003400\n$");
}

TEST_F(HookTest, NothingRegisteredReportsNothing) {
    auto run = [] {
        SetRewrites(true, false);
        // With no registrations, the report must succeed and print nothing, even while checking.
        const bool same = ReportRewrites() && !AnyHooks();
        std::exit(same ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(HookTest, SkippedByName) {
    auto run = [this] {
        // The list is split at commas and compared with whole names: "a" and "b" are skipped,
        // while "ab" still runs and prints 1.
        setenv("ARCRUN_SKIP_REWRITES", "a,b", 1);
        AddRewrite(0x3500, "a", AddOneRewrite, 0, 0);
        AddRewrite(0x3504, "b", AddOneRewrite, 0, 0);
        AddRewrite(0x3508, "ab", AddOneRewrite, 0, 0);
        for (uint32_t at : {0x3500u, 0x3504u, 0x3508u}) {
            Called(0x6000);
            std::fprintf(stderr, "%X %d\n", at, int(RunHook(m, at)));
        }
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^3500 0\n3504 0\n3508 1\n$");
}

TEST_F(HookTest, ReportWhenChecking) {
    auto run = [] {
        // The plain hook must be missing from the report, and a rewrite that was not called counts
        // as one without differences.
        AddHook(0x3600, "not listed", CountingHook);
        AddRewrite(0x3604, "unused", AddOneRewrite, 0, 0);
        SetRewrites(true, false);
        std::exit(ReportRewrites() ? 0 : 4);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^rewrite unused                            0 calls, 0 differed\n$");
}

// Placement of hooks against translated code: a small descriptor whose
// routine at 0x100 has blocks at 0x100 (to 0x10A) and 0x10A (to 0x110), and
// a known hook at 0x10A.
void Nothing(M68K&) {}
const NativeEntry kEntries[] = {{0x100, Nothing}, {0x10A, Nothing}};
const NativeRange kRanges[] = {{0x100, 0x10A}, {0x10A, 0x110}};
const uint32_t kKnown[] = {0x10A};
const NativeCode kCode = {kEntries, 2, kRanges, 2, kKnown, 1};

TEST_F(HookTest, HookPlacement) {
    const NativeTables tables = BuildTables(kCode);
    struct Case {
        uint32_t address;
        int status;  // -1: passes
        const char* message;
    };
    const Case cases[] = {
        {0x10A, -1, ""},
        {0x110, -1, ""},
        {0x200, -1, ""},
        {0x100, 1, "^the hook late at 000100 was added after the game's code was translated: run make again\n$"},
        {0x104, 1, "^the hook late is at 000104, which is not where a block starts\n$"},
    };
    // 0x10A is a known hook; 0x110 is the first address after the last block, and 0x200 lies far
    // outside. 0x100 starts a block but is not in kKnown, and 0x104 falls inside the block from
    // 0x100 to 0x10A, so both end the program.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto run = [&] {
            AddHook(c.address, "late", CountingHook);
            CheckHookPlacement(kCode, tables);
            std::exit(0);
        };
        if (c.status < 0)
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
        else
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.status), c.message);
    }
}

}  // namespace
}  // namespace arcrun
