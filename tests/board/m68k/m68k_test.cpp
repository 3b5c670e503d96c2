/*
 * Runs the M68K interpreter over a flat memory and checks its cycle counts, wait states, flags,
 * exception frames, saved record and reports on standard error. Most tests share a fixture that
 * joins one processor to one FlatBus. They set registers and memory, let Run place an instruction
 * at kCode and interpret it, then read the processor and bus. Processor and memory state carries
 * over between Run calls within a test, so table loops set again what their cases depend on. The
 * report tests build their own processor in a child process, because the report counters last as
 * long as the process.
 */
#include "board/m68k/m68k.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/archive.h"
#include "tests/board/m68k/m68k_test_bus.h"

namespace arcrun {
namespace {

using testing::FlatBus;

// Lies above the 256 exception vectors, which end at 0x3FF, and below the 0x2000 to 0x3FFF range
// that the cycle test clears.
constexpr uint32_t kCode = 0x001000;

// GoogleTest builds a new fixture for each TEST_F, so memory starts zeroed and a vector that a
// test doesn't poke sends the processor to address 0.
class M68KTest : public ::testing::Test {
protected:
    M68KTest() {
        cpu.bus = &bus;
        // The back pointer lets the bus clear pendingLevel when the processor acknowledges an
        // interrupt.
        bus.cpu = &cpu;
        // A7 is the stack in use and otherStack the one for the other mode; an exception from user
        // mode swaps them. Distinct values let tests tell which stack took a frame.
        cpu.A[7] = 0x010000;
        cpu.otherStack = 0x020000;
    }

    // Runs one instruction at kCode; returns the cycles it added.
    uint64_t Run(const std::vector<uint16_t>& code) {
        // Extension words must follow the opcode at consecutive even addresses. Words from a
        // longer earlier run stay behind the new ones, which does no harm as one instruction is
        // interpreted.
        uint32_t at = kCode;
        for (uint16_t w : code) {
            bus.Poke16(at, w);
            at += 2;
        }
        // The cycle counter keeps growing over a test, so the result is a difference and not the
        // counter itself.
        const uint64_t before = cpu.cycles;
        cpu.Interpret(kCode);
        return cpu.cycles - before;
    }

    FlatBus bus;
    M68K cpu;
};

// ---- cycle values ----

struct CycleCase {
    const char* name;
    std::vector<uint16_t> code;
    // Called after the registers are reset and before the code is placed, so it can override any
    // starting value.
    std::function<void(M68K&, FlatBus&)> setup;
    uint64_t cycles;
};

void None(M68K&, FlatBus&) {}

TEST_F(M68KTest, InstructionCyclesFollowTheTables) {
    // Both addresses lie in the range cleared before each case. The cases with a zero multiplier
    // or divisor read that zero through A0.
    const auto a0a1 = [](M68K& c, FlatBus&) {
        c.A[0] = 0x3000;
        c.A[1] = 0x3100;
    };
    // Some totals are split to show how they arise. MOVEM adds 8 for each long register, so two
    // give 12 + 16. MULU adds 2 for each set bit of the source: 0xFFFF has 16, giving 38 + 32.
    // MULS adds 2 for each change between neighbouring bits, counting a 0 below bit 0, so 0x00FF
    // has two changes and takes 38 + 4. A shift count in a register is taken modulo 64, so 127
    // rotates by 63 and takes 6 + 126.
    const std::vector<CycleCase> cases = {
        {"MOVE.L D0,-(A7)", {0x2F00}, None, 14},
        {"MOVE.W (A0),(A1)", {0x3290}, a0a1, 12},
        {"MOVE.L (A0)+,D1", {0x2218}, a0a1, 12},
        {"MOVEA.W D0,A1", {0x3240}, None, 4},
        {"MOVEM.L D0-D7/A0-A6,-(A7)", {0x48E7, 0xFFFE}, None, 128},
        {"MOVEM.W (A0),D0-D1", {0x4C90, 0x0003}, a0a1, 24},
        {"MOVEM.L (A0)+,D0-D1", {0x4CD8, 0x0003}, a0a1, 12 + 16},
        {"ADDQ.W #1,(A0)", {0x5250}, a0a1, 16},
        {"SUBQ.W #1,(A0)", {0x5350}, a0a1, 12},
        {"SUBQ.L #1,(A0)", {0x5390}, a0a1, 20},
        {"ADDQ.L #1,D0", {0x5280}, None, 8},
        {"ADDQ.W #1,A0", {0x5248}, None, 8},
        {"SUBX.W D1,D0", {0x9141}, None, 6},
        {"ADDX.W D1,D0", {0xD141}, None, 4},
        {"ADDX.L D1,D0", {0xD181}, None, 8},
        {"SUBX.W -(A1),-(A0)", {0x9149}, a0a1, 18},
        {"ADDX.L -(A1),-(A0)", {0xD189}, a0a1, 30},
        {"EOR.W D1,D0", {0xB340}, None, 8},
        {"EOR.L D1,D0", {0xB380}, None, 12},
        {"ADD.L D1,D0", {0xD081}, None, 6},
        {"ADD.W D0,(A0)", {0xD150}, a0a1, 12},
        {"ADD.L D0,(A0)", {0xD190}, a0a1, 20},
        {"ADDA.W D0,A0", {0xD0C0}, None, 8},
        {"ADDA.L D0,A0", {0xD1C0}, None, 6},
        {"CMP.L D1,D0", {0xB081}, None, 6},
        {"CMPA.L (A0),A1", {0xB3D0}, a0a1, 14},
        {"CMPM.L (A0)+,(A1)+", {0xB388}, a0a1, 20},
        {"CMPI.L #1,D0", {0x0C80, 0, 1}, None, 14},
        {"CMPI.W #1,(A0)", {0x0C50, 1}, a0a1, 12},
        {"ADDI.L #1,D0", {0x0680, 0, 1}, None, 16},
        {"ORI.B #1,(A0)", {0x0010, 1}, a0a1, 16},
        {"ORI to CCR", {0x003C, 0x1F}, None, 20},
        {"MULU with 0xFFFF", {0xC0C1}, [](M68K& c, FlatBus&) { c.D[1] = 0xFFFF; }, 38 + 32},
        {"MULS with 0x5555", {0xC1C1}, [](M68K& c, FlatBus&) { c.D[1] = 0x5555; }, 38 + 32},
        {"MULS with 0x00FF", {0xC1C1}, [](M68K& c, FlatBus&) { c.D[1] = 0x00FF; }, 38 + 4},
        {"MULU (A0) with 0", {0xC0D0}, a0a1, 38 + 4},
        {"DIVU overflow", {0x80C1}, [](M68K& c, FlatBus&) { c.D[0] = 0x10000; c.D[1] = 1; }, 140},
        {"DIVS (A0)", {0x81D0}, [](M68K& c, FlatBus& b) { c.A[0] = 0x3000; b.Poke16(0x3000, 3); c.D[0] = 100; }, 158 + 4},
        {"DIVU by zero", {0x80D0}, a0a1, 42},
        {"Bcc.B not taken", {0x6702}, None, 8},
        {"Bcc.W not taken", {0x6700, 0x0010}, None, 12},
        {"Bcc.B taken", {0x6602}, None, 10},
        {"BRA.W", {0x6000, 0x0010}, None, 10},
        {"BSR.B", {0x6102}, None, 18},
        {"DBF ending", {0x51C8, 0xFFFE}, None, 14},
        {"DBF looping", {0x51C8, 0xFFFE}, [](M68K& c, FlatBus&) { c.D[0] = 5; }, 10},
        {"DBT", {0x50C8, 0xFFFE}, None, 12},
        {"ST D0", {0x50C0}, None, 6},
        {"SF D0", {0x51C0}, None, 4},
        {"SEQ (A0)", {0x57D0}, a0a1, 12},
        {"LEA (d16,A0),A1", {0x43E8, 0x0010}, None, 8},
        {"PEA (A0)", {0x4850}, a0a1, 12},
        {"JMP (A0)", {0x4ED0}, a0a1, 8},
        {"JSR (A0)", {0x4E90}, a0a1, 16},
        {"JMP abs.l", {0x4EF9, 0, 0x2000}, None, 12},
        {"RTS", {0x4E75}, None, 16},
        {"RTE", {0x4E73}, None, 20},
        {"RTR", {0x4E77}, None, 20},
        {"TRAP #3", {0x4E43}, None, 38},
        {"TRAPV clear", {0x4E76}, None, 4},
        {"TRAPV set", {0x4E76}, [](M68K& c, FlatBus&) { c.V = 1; }, 34},
        {"CHK in range", {0x4181}, [](M68K& c, FlatBus&) { c.D[1] = 10; }, 10},
        {"CHK trap", {0x4181}, [](M68K& c, FlatBus&) { c.D[0] = 0xFFFF; c.D[1] = 10; }, 40},
        {"LINK", {0x4E50, 0xFFF0}, None, 16},
        {"UNLK", {0x4E58}, a0a1, 12},
        {"NOP", {0x4E71}, None, 4},
        {"RESET", {0x4E70}, None, 132},
        {"STOP", {0x4E72, 0x2700}, None, 4},
        {"MOVE USP", {0x4E68}, None, 4},
        {"MOVE from SR to D0", {0x40C0}, None, 6},
        {"MOVE from SR to (A0)", {0x40D0}, a0a1, 12},
        {"MOVE to SR from D0", {0x46C0}, [](M68K& c, FlatBus&) { c.D[0] = 0x2700; }, 12},
        {"CLR.L D0", {0x4280}, None, 6},
        {"NEG.W (A0)", {0x4450}, a0a1, 12},
        {"NOT.L (A0)", {0x4690}, a0a1, 20},
        {"NBCD D0", {0x4800}, None, 6},
        {"SWAP", {0x4840}, None, 4},
        {"EXT.L", {0x48C0}, None, 4},
        {"TST.L (A0)", {0x4A90}, a0a1, 12},
        {"TAS D0", {0x4AC0}, None, 4},
        {"TAS (A0)", {0x4AD0}, a0a1, 14},
        {"BTST #3,D0", {0x0800, 3}, None, 10},
        {"BSET #3,(A0)", {0x08D0, 3}, a0a1, 16},
        {"BCLR D1,D0", {0x0380}, None, 10},
        {"BTST D1,(A0)", {0x0310}, a0a1, 8},
        {"MOVEP.L", {0x01C8, 0}, a0a1, 24},
        {"MOVEP.W", {0x0108, 0}, a0a1, 16},
        {"MOVEQ", {0x7001}, None, 4},
        {"EXG", {0xC141}, None, 6},
        {"ABCD D1,D0", {0xC101}, None, 6},
        {"SBCD -(A1),-(A0)", {0x8109}, a0a1, 18},
        {"AND.L D1,D0", {0xC081}, None, 6},
        {"OR.W D0,(A0)", {0x8150}, a0a1, 12},
        {"ASL.L #8,D0", {0xE180}, None, 6 + 16 + 2},
        {"LSR.W D1,D0 by 0", {0xE268}, None, 6},
        {"ROR.B D1,D0 by 63", {0xE238}, [](M68K& c, FlatBus&) { c.D[1] = 63 + 64; }, 6 + 126},
        {"ASL (A0) by one", {0xE1D0}, a0a1, 12},
        {"line A", {0xA000}, None, 34},
    };
    for (const CycleCase& k : cases) {
        // Earlier cases write here. Without the clearing, the 3 that the DIVS (A0) case pokes at
        // 0x3000 would still be there for the DIVU by zero case that follows, and no trap would
        // occur.
        std::fill(bus.memory.begin() + 0x2000, bus.memory.begin() + 0x4000, 0);
        M68K fresh;
        // Drops flags, the stopped state and registers left by the previous case. It also
        // overwrites the bus pointer and both stacks, so these are set again before setup runs.
        // The object stays in place, so bus.cpu remains valid.
        cpu = fresh;
        cpu.bus = &bus;
        cpu.A[7] = 0x010000;
        cpu.otherStack = 0x020000;
        k.setup(cpu, bus);
        EXPECT_EQ(Run(k.code), k.cycles) << k.name;
    }
}

// ---- wait states and the one-word rule ----

TEST_F(M68KTest, WaitsOnInstructionAndDataWords) {
    // At 1, each waited word adds one cycle, so the number of waits equals the extra cycles.
    cpu.wait = 1;
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t a0;
        // The cycles here leave out the waits; the test adds the two for the expected total.
        uint64_t cycles, waits;
    };
    // Data words from 0x500000 to 0x7FFFFF add no wait. A long read at 0x4FFFFE waits for its
    // first word but not its second, which with the fetch makes 2. The one-word rule adds a wait
    // when an instruction of a single word leaves PC elsewhere: RTS has one fetch, two stack reads
    // and this one, 4 in all. BRA.W fetches two words, so the rule doesn't apply to it.
    const std::vector<Case> cases = {
        {"NOP: its fetch only", {0x4E71}, 0, 4, 1},
        {"BRA.B taken: fetch and one-word rule", {0x6002}, 0, 10, 2},
        {"BRA.W: two fetch waits only", {0x6000, 0x0010}, 0, 10, 2},
        {"Bcc.B not taken: fetch only", {0x6702}, 0, 8, 1},
        {"MOVE.W (A0),D0 outside the window", {0x3010}, 0x3000, 8, 2},
        {"MOVE.W (A0),D0 inside the window", {0x3010}, 0x600000, 8, 1},
        {"MOVE.L (A0),D0 at 0x4FFFFE straddles", {0x2010}, 0x4FFFFE, 12, 2},
        {"MOVE.L (A0),D0 at the window's last word", {0x2010}, 0x7FFFFE, 12, 2},
        {"MOVE.L (A0),D0 at 0x600000", {0x2010}, 0x600000, 12, 1},
        {"MOVE.L (A0),(A0) outside", {0x2090}, 0x3000, 20, 5},
        {"JMP (A0): one word, PC elsewhere", {0x4ED0}, 0x3000, 8, 2},
        {"RTS: read waits and one-word rule", {0x4E75}, 0, 16, 4},
    };
    for (const Case& k : cases) {
        cpu.A[0] = k.a0;
        cpu.A[7] = 0x010000;
        // Gives RTS a return address away from the next instruction. It is written for each case,
        // since A0 and the stack are set the same way throughout the loop.
        bus.Poke32(0x010000, 0x2000);
        // The processor isn't replaced between these cases, so waits from earlier ones must be
        // subtracted.
        const uint64_t waited = cpu.waited;
        // Every wait the interpreter adds goes to both counters.
        EXPECT_EQ(Run(k.code), k.cycles + k.waits) << k.name;
        EXPECT_EQ(cpu.waited - waited, k.waits) << k.name;
    }
}

TEST_F(M68KTest, OneWordRuleCountsExceptionsToo) {
    cpu.wait = 1;
    // TRAP #n uses vector 32 + n and a vector takes four bytes, so this one is at 4 * 35 = 140.
    bus.Poke32(4 * 35, 0x4000);  // TRAP #3
    // Fetch, then the frame (two long words... three words) and the vector
    // pair, then the one-word rule.
    EXPECT_EQ(Run({0x4E43}), 38u + 1 + 3 + 2 + 1);
    EXPECT_EQ(cpu.PC, 0x4000u);
}

// The wait setting is left at its default. Data moves, an exception and a reset are the paths on
// which other tests see waits added.
TEST_F(M68KTest, NoWaitMeansNothingWaited) {
    cpu.A[0] = 0x3000;
    Run({0x2090});  // MOVE.L (A0),(A0)
    Run({0x4E43});
    cpu.Reset(false);
    EXPECT_EQ(cpu.waited, 0u);
}

// ---- operands and orders ----

TEST_F(M68KTest, MovemToPredecrementStoresHighestRegisterLowest) {
    for (int i = 0; i < 8; ++i) cpu.D[i] = 0xD0 + i;
    // Stops before A7, so the stack pointer keeps its value.
    for (int i = 0; i < 7; ++i) cpu.A[i] = 0xA0 + i;
    // Must come after the loop, which would otherwise replace the address with 0xA2.
    cpu.A[2] = 0x5000;
    // The register mask is reversed for predecrement: bit 15 is D0 and bit 7 is A0, so 0xF0F0
    // selects D0-D3 and A0-A3.
    Run({0x48E2, 0xF0F0});  // MOVEM.L D0-D3/A0-A3,-(A2)
    EXPECT_EQ(cpu.A[2], 0x5000u - 32);
    // The stored A2 is 0x5000, its value before any decrement. Reading upward from 0x4FE0 gives
    // the registers in their usual order.
    const uint32_t expected[8] = {0xD0, 0xD1, 0xD2, 0xD3, 0xA0, 0xA1, 0x5000, 0xA3};
    for (int i = 0; i < 8; ++i) {
        const uint32_t at = 0x5000 - 32 + 4 * i;
        EXPECT_EQ((uint32_t(bus.Word(at)) << 16) | bus.Word(at + 2), expected[i]) << i;
    }
}

TEST_F(M68KTest, MovemLoadsSignExtendWordsAndPostincrementWins) {
    cpu.A[0] = 0x3000;
    bus.Code(0x3000, {0x8001, 0x7FFF, 0x1234});
    // Mask bits 0, 1 and 8 select D0, D1 and A0. A0 would be loaded with 0x1234, but the final
    // address, 0x3000 + 3 * 2, replaces it.
    Run({0x4C98, 0x0103});  // MOVEM.W (A0)+,D0-D1/A0
    EXPECT_EQ(cpu.D[0], 0xFFFF8001u);
    EXPECT_EQ(cpu.D[1], 0x00007FFFu);
    EXPECT_EQ(cpu.A[0], 0x3006u);  // after the last load, not the loaded value
}

TEST_F(M68KTest, BytePushOnStackMovesTwo) {
    cpu.D[0] = 0x12;
    Run({0x1F00});  // MOVE.B D0,-(A7)
    // A byte push moves A7 by two to keep it even, and the byte goes to the lower, even address.
    EXPECT_EQ(cpu.A[7], 0x010000u - 2);
    EXPECT_EQ(bus.memory[0xFFFE], 0x12);
}

TEST_F(M68KTest, ComputedJumpOnlyForRuntimeTargets) {
    cpu.A[0] = 0x3000;
    Run({0x4ED0});
    EXPECT_EQ(cpu.computedJump, 1);
    // Cleared by hand so that the checks below can't pass or fail on what the register jump left.
    cpu.computedJump = 0;
    Run({0x4EF9, 0, 0x2000});
    EXPECT_EQ(cpu.computedJump, 0);
    EXPECT_EQ(cpu.PC, 0x2000u);
    // RTE pops the status word first and the long return address after it. The value 0x2700 keeps
    // supervisor mode with mask 7.
    bus.Poke16(0x010000, 0x2700);
    bus.Poke32(0x010002, 0x2400);
    Run({0x4E73});  // RTE
    EXPECT_EQ(cpu.computedJump, 0);
    EXPECT_EQ(cpu.PC, 0x2400u);
}

TEST_F(M68KTest, DbfWithZeroCounterFallsThrough) {
    // DBF decrements just the low word: 0x0000 becomes 0xFFFF with no borrow from the upper half,
    // and that value ends the loop. A taken branch would have gone back to kCode.
    cpu.D[0] = 0x12340000;
    Run({0x51C8, 0xFFFE});
    EXPECT_EQ(cpu.D[0], 0x1234FFFFu);
    EXPECT_EQ(cpu.PC, kCode + 4);
}

// ---- arithmetic rules ----

TEST_F(M68KTest, DivisionRules) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t dividend, divisor, result;
        uint8_t v, n, z;
    };
    // The remainder goes in the upper word and the quotient in the lower: 100 / 7 stores 2 and 14.
    // For DIVS the remainder has the dividend's sign, so -100 / 7 gives -14 and -2. When the
    // quotient doesn't fit 16 bits, as with 0x10000 / 1, Dn stays unchanged and V and N are set.
    // INT_MIN by -1 also overflows a 32-bit signed division in C++, so the interpreter can't
    // simply divide there.
    const std::vector<Case> cases = {
        {"DIVU overflow leaves Dn", 0x80C1, 0x00010000, 1, 0x00010000, 1, 1, 0},
        {"DIVU", 0x80C1, 100, 7, (2u << 16) | 14, 0, 0, 0},
        {"DIVU small dividend", 0x80C1, 3, 7, (3u << 16) | 0, 0, 0, 1},
        {"DIVS by -32768 overflows", 0x81C1, 0x80000000, 0x8000, 0x80000000, 1, 1, 0},
        {"DIVS INT_MIN by -1", 0x81C1, 0x80000000, 0xFFFF, 0x80000000, 1, 1, 0},
        {"DIVS negative", 0x81C1, uint32_t(-100), 7, (uint32_t(uint16_t(-2)) << 16) | uint16_t(-14), 0, 1, 0},
        {"DIVS quotient too large", 0x81C1, 0x00100000, 2, 0x00100000, 1, 1, 0},
    };
    for (const Case& k : cases) {
        cpu.D[0] = k.dividend;
        cpu.D[1] = k.divisor;
        // Set beforehand, so the later check shows that division clears C, also on overflow.
        cpu.C = 1;
        // Bit 8 of the opcode tells DIVS from DIVU. The cycle count is the same with and without
        // overflow.
        EXPECT_EQ(Run({k.opcode}), (k.opcode & 0x100) ? 158u : 140u) << k.name;
        EXPECT_EQ(cpu.D[0], k.result) << k.name;
        EXPECT_EQ(cpu.V, k.v) << k.name;
        EXPECT_EQ(cpu.N, k.n) << k.name;
        EXPECT_EQ(cpu.Z, k.z) << k.name;
        EXPECT_EQ(cpu.C, 0) << k.name;
    }
}

TEST_F(M68KTest, DivisionByZeroTrapsToTheNextInstruction) {
    bus.Poke32(4 * 5, 0x4000);
    cpu.A[0] = 0x3000;
    cpu.N = cpu.Z = cpu.V = cpu.C = 1;
    // The displacement adds an extension word, so the pushed address can show that the whole
    // instruction was passed. The cost equals that of DIVU (A0) in the cycle table.
    EXPECT_EQ(Run({0x80E8, 0x0010}), 42u);  // DIVU (16,A0),D0
    EXPECT_EQ(cpu.PC, 0x4000u);
    EXPECT_EQ(bus.Word(cpu.A[7]) & 0xF, 0u);  // flags cleared before the push
    // The frame holds the status word at A7 and the return address in the four bytes after it.
    EXPECT_EQ((uint32_t(bus.Word(cpu.A[7] + 2)) << 16) | bus.Word(cpu.A[7] + 4), kCode + 4);
}

TEST_F(M68KTest, ShiftsByZeroAndLargeCounts) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t value, count;
        uint8_t x;
        uint32_t result;
        uint8_t c, xAfter, v;
    };
    // Shifting 1 left by 32 moves it out last, so C and X are 1; by 63 a zero comes out last and
    // both are 0. V is set in both, since the sign bit changed on the way. A long rotate by 36
    // turns 4 places, taking 0x80000001 to 0x18. ROXR turns through 33 bits including X, so 33
    // steps restore the value.
    const std::vector<Case> cases = {
        {"LSL by 0 clears C, keeps X", 0xE3A8, 0x80000001, 0, 1, 0x80000001, 0, 1, 0},
        {"ROXL by 0 copies X into C", 0xE3B0, 0x1, 0, 1, 0x1, 1, 1, 0},
        {"ASL.L by 63", 0xE3A0, 0x1, 63, 0, 0, 0, 0, 1},
        {"ASL.L by 32 keeps the last bit out", 0xE3A0, 0x1, 32, 0, 0, 1, 1, 1},
        {"LSR.L by 32", 0xE2A8, 0x80000000, 32, 0, 0, 1, 1, 0},
        {"LSR.L by 33", 0xE2A8, 0x80000000, 33, 1, 0, 0, 0, 0},
        {"ASR.L by 63 negative", 0xE2A0, 0x80000000, 63, 0, 0xFFFFFFFF, 1, 1, 0},
        {"ROL.L by 36", 0xE3B8, 0x80000001, 36, 0, 0x00000018, 0, 0, 0},
        {"ROXR.L by 33 is a full turn", 0xE2B0, 0x12345678, 33, 1, 0x12345678, 1, 1, 0},
        {"ASL.B sign change", 0xE320, 0x40, 1, 0, 0x80, 0, 0, 1},
        {"ASL.B by 2 sign back", 0xE320, 0xC0, 1, 0, 0x80, 1, 1, 0},
    };
    for (const Case& k : cases) {
        cpu.D[0] = k.value;
        cpu.D[1] = k.count;
        cpu.X = k.x;
        // C and V start at the opposite of the expected value, so an operation that leaves them
        // alone fails. X can't be treated this way, as it is an input.
        cpu.C = 1 - k.c;
        cpu.V = 1 - k.v;
        Run({k.opcode});
        // Opcode bits 7-6 hold the operand size: 0 for byte, 1 for word, 2 for long. It picks the
        // mask that limits the comparison to the shifted part.
        const uint32_t size = (k.opcode >> 6) & 3;
        EXPECT_EQ(cpu.D[0] & M68K::kMask[size], k.result) << k.name;
        EXPECT_EQ(cpu.C, k.c) << k.name;
        EXPECT_EQ(cpu.X, k.xAfter) << k.name;
        EXPECT_EQ(cpu.V, k.v) << k.name;
    }
}

TEST_F(M68KTest, DecimalArithmetic) {
    cpu.X = 1;
    // Starts at 1 because a zero decimal result leaves Z as it was, while a nonzero result clears
    // it.
    cpu.Z = 1;
    EXPECT_EQ(cpu.Bcd(true, 0x45, 0x54), 0x00);  // 45 + 54 + 1 = 100
    EXPECT_EQ(cpu.C, 1);
    EXPECT_EQ(cpu.X, 1);
    EXPECT_EQ(cpu.Z, 1);
    // Takes in the X left by the previous sum: 19 + 19 + 1 = 39.
    EXPECT_EQ(cpu.Bcd(true, 0x19, 0x19), 0x39);
    EXPECT_EQ(cpu.C, 0);
    EXPECT_EQ(cpu.Z, 0);
    cpu.D[0] = 0x10;
    cpu.D[1] = 0x01;
    cpu.X = 0;
    Run({0x8101});  // SBCD D1,D0
    EXPECT_EQ(cpu.D[0], 0x09u);
    cpu.D[0] = 0x01;
    cpu.X = 0;
    // Subtracts from zero: 0 - 01 borrows and gives 99 with C set.
    Run({0x4800});  // NBCD D0
    EXPECT_EQ(cpu.D[0], 0x99u);
    EXPECT_EQ(cpu.C, 1);
}

// ---- exceptions and interrupts ----

TEST_F(M68KTest, InterruptMaskDecidesEntry) {
    struct Case {
        uint8_t mask, level;
        bool taken;
    };
    // A level must exceed the mask to be taken, except level 7, which gets through mask 7. Level 0
    // means that nothing is pending.
    const Case cases[] = {{7, 6, false}, {7, 7, true}, {2, 2, false}, {2, 4, true}, {0, 0, false}};
    for (const Case& k : cases) {
        cpu.mask = k.mask;
        // A taken interrupt changes the mask and pushes a frame, so the mask, mode and stack are
        // set for each case.
        cpu.S = 1;
        cpu.A[7] = 0x010000;
        cpu.pendingLevel = k.level;
        bus.acknowledged.clear();
        EXPECT_EQ(cpu.TakeInterrupt(), k.taken) << int(k.mask) << " " << int(k.level);
        EXPECT_EQ(bus.acknowledged.size(), k.taken ? 1u : 0u);
    }
}

TEST_F(M68KTest, InterruptFromUserModeUsesTheSupervisorStack) {
    cpu.S = 0;
    cpu.mask = 2;
    cpu.A[7] = 0x008000;       // user stack
    cpu.otherStack = 0x020000;  // supervisor stack
    cpu.PC = 0x1234;
    cpu.stopped = 1;
    cpu.pendingLevel = 4;
    cpu.wait = 1;
    // Interrupt level n uses vector 24 + n, here 28.
    bus.Poke32(4 * 28, 0x5000);
    const uint64_t before = cpu.cycles;
    ASSERT_TRUE(cpu.TakeInterrupt());
    // TakeInterrupt adds just the waits here; the 44 cycles of the entry itself appear in what
    // Step returns.
    EXPECT_EQ(cpu.cycles - before, 3u + 2 + 3);  // frame words, vector pair, three more
    EXPECT_EQ(cpu.PC, 0x5000u);
    // Six bytes: one status word and a long return address.
    EXPECT_EQ(cpu.A[7], 0x020000u - 6);
    EXPECT_EQ(cpu.otherStack, 0x008000u);
    EXPECT_EQ(cpu.S, 1);
    // The mask rises to the accepted level, which holds off further interrupts at level 4 or
    // below.
    EXPECT_EQ(cpu.mask, 4);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(cpu.pendingLevel, 0);  // cleared by the bus's acknowledge
    EXPECT_EQ(bus.Word(cpu.A[7]), 0x0200);  // old status: user mode, mask 2
    EXPECT_EQ(bus.Word(cpu.A[7] + 4), 0x1234);
    EXPECT_EQ(bus.acknowledged, std::vector<uint32_t>{4});
}

TEST_F(M68KTest, StepTakesInterruptsAndWaitsWhenStopped) {
    bus.Poke32(4 * 30, 0x5000);
    // STOP loads its operand into the status register: supervisor mode, mask 0, so any level can
    // wake the processor.
    Run({0x4E72, 0x2000});  // STOP #$2000
    EXPECT_EQ(cpu.stopped, 1);
    EXPECT_EQ(cpu.mask, 0);
    // While stopped with nothing pending, a step lets 4 cycles pass and runs no instruction.
    EXPECT_EQ(cpu.Step(), 4u);
    cpu.pendingLevel = 6;
    EXPECT_EQ(cpu.Step(), 44u);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(cpu.PC, 0x5000u);
    // The return address is past the two words of STOP, so returning from the handler doesn't stop
    // again.
    EXPECT_EQ((uint32_t(bus.Word(cpu.A[7] + 2)) << 16) | bus.Word(cpu.A[7] + 4), kCode + 4);
}

TEST_F(M68KTest, TrapKeepsMaskAndReturnRestoresUserMode) {
    cpu.S = 0;
    cpu.mask = 3;
    cpu.A[7] = 0x008000;
    cpu.otherStack = 0x020000;
    bus.Poke32(4 * 32, 0x6000);
    cpu.PC = 0x1002;
    // The -1 leaves the interrupt mask alone, unlike an interrupt entry, which raises it to the
    // level taken.
    cpu.Exception(32, 0x1002, -1);
    EXPECT_EQ(cpu.mask, 3);
    EXPECT_EQ(cpu.S, 1);
    EXPECT_EQ(cpu.PC, 0x6000u);
    // Pops the frame from the supervisor stack. The restored status has S at 0, so the user stack
    // comes back into A7.
    cpu.ReturnFromException();
    EXPECT_EQ(cpu.S, 0);
    EXPECT_EQ(cpu.PC, 0x1002u);
    EXPECT_EQ(cpu.A[7], 0x008000u);
    EXPECT_EQ(cpu.otherStack, 0x020000u);  // just past the frame
}

TEST_F(M68KTest, UnrunOpcodesGoThroughVectorFour) {
    bus.Poke32(4 * 4, 0x7000);
    for (uint16_t opcode : {uint16_t(0x4E74), uint16_t(0x4AFC)}) {
        // Each pass pushes a six-byte frame, so the stack starts afresh.
        cpu.A[7] = 0x010000;
        EXPECT_EQ(Run({opcode}), 34u);
        EXPECT_EQ(cpu.PC, 0x7000u);
        // The pushed address is that of the opcode itself, whereas division by zero pushes the
        // address after the instruction.
        EXPECT_EQ((uint32_t(bus.Word(cpu.A[7] + 2)) << 16) | bus.Word(cpu.A[7] + 4), kCode);
    }
}

// Runs body in a fresh process (the report counters are per process) with
// standard error sent to a file, and exits with the number of lines written.
int CountStderrLines(const std::function<void()>& body) {
    // mkstemp writes the final name over the X characters, so this must be a writable array.
    char path[] = "/tmp/m68k_stderr_XXXXXX";
    const int fd = mkstemp(path);
    // 255 differs from both expected counts, so a failure here fails the test.
    if (fd < 0) return 255;
    std::fflush(stderr);
    // Standard error isn't restored afterwards, so call this just in a process that is about to
    // exit.
    dup2(fd, 2);
    body();
    std::fflush(stderr);
    // Opens the file anew to read from its start, as the writes have moved the position of fd.
    FILE* f = std::fopen(path, "r");
    int lines = 0;
    for (int ch; f && (ch = std::fgetc(f)) != EOF;) lines += ch == '\n';
    if (f) std::fclose(f);
    unlink(path);
    return lines;
}

TEST(M68KReports, UnrunOpcodeReportsStopAtEight) {
    // The threadsafe style starts the test binary again for the child. A plain fork would inherit
    // report counts already raised by tests that ran earlier in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CountStderrLines([] {
                    FlatBus bus;
                    M68K cpu;
                    cpu.bus = &bus;
                    cpu.A[7] = 0x10000;
                    bus.Poke32(16, 0x7000);
                    bus.Poke16(0x1000, 0x4AFC);
                    // Nine runs against eight expected lines: the last one must be silent.
                    for (int i = 0; i < 9; ++i) cpu.Interpret(0x1000);
                    // The silent run must still trap. Exit code 100 can't be taken for the
                    // expected 8.
                    if (cpu.PC != 0x7000) std::exit(100);
                })),
                ::testing::ExitedWithCode(8), "");
}

TEST(M68KReports, WatchReportsStopAt2000) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit code carries 8 bits, too few for 2000, so the child compares the count itself and
    // exits with 0 or 1.
    EXPECT_EXIT(std::exit(CountStderrLines([] {
                    FlatBus bus;
                    M68K cpu;
                    cpu.bus = &bus;
                    cpu.watchLow = 0x100;
                    cpu.watchHigh = 0x101;
                    for (int i = 0; i < 2001; ++i) cpu.Write(0x100, 0, i);
                    // The last write stores 2000, whose low byte is 208. It shows that memory is
                    // written even after reporting has ended.
                    if (bus.memory[0x100] != 2000 % 256) std::exit(100);
                }) == 2000 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(M68KTest, WatchRangeOverlap) {
    struct Case {
        uint32_t low, high, address, size;
        std::string expected;
    };
    // Sizes are 0 for byte, 1 for word and 2 for long. A long at 0xFE reaches 0x101 and so touches
    // the range, while a word there ends at 0xFF. A low bound above the high one watches nothing.
    // The report gives the write's own address and the value cut to its size.
    const std::vector<Case> cases = {
        {1, 0, 0, 1, ""},
        {0x100, 0x101, 0xFE, 2, "watch: 001000 writes 11223344 to 0000FE (cycle 0)\n"},
        {0x100, 0x101, 0xFE, 1, ""},
        {0x100, 0x101, 0x101, 0, "watch: 001000 writes 44 to 000101 (cycle 0)\n"},
    };
    // The report prints this as the address of the writing instruction.
    cpu.instructionAddress = kCode;
    for (const Case& k : cases) {
        cpu.watchLow = k.low;
        cpu.watchHigh = k.high;
        ::testing::internal::CaptureStderr();
        cpu.Write(k.address, k.size, 0x11223344);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), k.expected);
    }
}

// ---- bus helpers, reset and saved state ----

TEST_F(M68KTest, BusHelpers) {
    bus.Poke16(0x2000, 0xABCD);
    EXPECT_EQ(cpu.ReadProgram(0x2001, 0), 0xCDu);
    EXPECT_EQ(cpu.ReadProgram(0x2000, 0), 0xABu);
    // Dropping the bits above 23 and bit 0 turns 0x1002001 into 0x2000.
    EXPECT_EQ(cpu.Read(0x1002001, 1), 0xABCDu);  // upper bits and bit 0 ignored
    // One past the 24-bit space, so the push lands on its last word.
    cpu.A[7] = 0x1000000;
    cpu.Push16(0x1234);
    EXPECT_EQ(bus.Word(0xFFFFFE), 0x1234);
    EXPECT_EQ(cpu.Pop16(), 0x1234);
    // This counter covers instruction words; the program reads, data reads and stack accesses
    // above leave it at 0.
    EXPECT_EQ(cpu.words, 0u);
    cpu.PC = 0x2000;
    cpu.Fetch32();
    EXPECT_EQ(cpu.words, 2u);
}

TEST_F(M68KTest, ResetLoadsVectorsAndKeepsCounters) {
    // Reset takes the stack pointer from address 0 and PC from address 4.
    bus.Poke32(0, 0x00FF8000);
    bus.Poke32(4, 0x00000400);
    cpu.wait = 1;
    cpu.cycles = 1000;
    cpu.D[3] = 7;
    cpu.A[2] = 9;
    cpu.pendingLevel = 5;
    cpu.S = 0;
    cpu.mask = 0;
    cpu.stopped = 1;
    cpu.Reset(false);
    EXPECT_EQ(cpu.A[7], 0x00FF8000u);
    EXPECT_EQ(cpu.PC, 0x400u);
    // Reading the two vectors takes four words with one wait each: 1000 + 4.
    EXPECT_EQ(cpu.cycles, 1004u);
    EXPECT_EQ(cpu.D[3], 7u);
    EXPECT_EQ(cpu.pendingLevel, 5);
    EXPECT_EQ(cpu.S, 1);
    EXPECT_EQ(cpu.mask, 7);
    EXPECT_EQ(cpu.stopped, 0);
    // With true, the registers and the pending level are cleared as well, but the cycle counter
    // still runs on.
    cpu.Reset(true);
    EXPECT_EQ(cpu.D[3], 0u);
    EXPECT_EQ(cpu.A[2], 0u);
    EXPECT_EQ(cpu.pendingLevel, 0);
    EXPECT_EQ(cpu.cycles, 1008u);
}

TEST_F(M68KTest, SavedRecordSizeAndRoundTrip) {
    // Nonzero values expose a field that loading leaves at zero.
    cpu.D[1] = 0x11111111;
    cpu.A[6] = 0x66666666;
    cpu.PC = 0x123456;
    cpu.X = 1;
    cpu.mask = 5;
    cpu.stopped = 1;
    cpu.pendingLevel = 2;
    cpu.cycles = 0x123456789ull;
    cpu.idleOn = 1;
    cpu.idleCycles = 500;
    cpu.idlePC = 0x2222;
    cpu.idleStack = 0xFF8000;
    cpu.idleFlag = 0x1234;
    std::vector<uint8_t> bytes;
    Archive out = Archive::ForSaving(bytes);
    cpu.Serialize(out);
    // The size is part of the saved format. It is asserted because the next check reads the first
    // four bytes.
    ASSERT_EQ(bytes.size(), 115u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "K86M");

    M68K back;
    Archive in = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(in);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(back.D[1], cpu.D[1]);
    EXPECT_EQ(back.A[6], cpu.A[6]);
    EXPECT_EQ(back.PC, cpu.PC);
    // Comparing the whole status register covers X, the mask and the mode in one check.
    EXPECT_EQ(back.SR(), cpu.SR());
    EXPECT_EQ(back.stopped, 1);
    EXPECT_EQ(back.pendingLevel, 2);
    EXPECT_EQ(back.cycles, cpu.cycles);
    EXPECT_EQ(back.idleOn, 1);
    EXPECT_EQ(back.idleCycles, 500u);
    EXPECT_EQ(back.idlePC, 0x2222u);
    EXPECT_EQ(back.idleStack, 0xFF8000u);
    EXPECT_EQ(back.idleFlag, 0x1234u);
}

TEST_F(M68KTest, DamagedRecordsClearOk) {
    std::vector<uint8_t> bytes;
    Archive out = Archive::ForSaving(bytes);
    cpu.Serialize(out);
    std::vector<uint8_t> badTag = bytes;
    badTag[0] = 'X';
    M68K back;
    Archive in = Archive::ForLoading(badTag, 0, 0);
    back.Serialize(in);
    EXPECT_FALSE(in.ok);

    // Keeps the tag and drops the last 15 bytes, so loading starts well and then runs out of data.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    M68K partial;
    partial.idleFlag = 77;
    Archive cutIn = Archive::ForLoading(cut, 0, 0);
    partial.Serialize(cutIn);
    EXPECT_FALSE(cutIn.ok);
    EXPECT_EQ(partial.idleFlag, 77u);  // not in the stream: left as it was
}

}  // namespace
}  // namespace arcrun
