/*
 * Runs short hand-written programs on the processor and checks registers, flags, T-states, port
 * traffic, interrupts and the saved state. The fixture joins a Z80 to a RAM bus and resets it; a
 * test then places code with Load, sets the registers it cares about and runs. RunOne fetches and
 * executes directly, without looking at interrupts or the halted state, so the tests about those
 * use Step or TakeInterrupt instead. The table tests call SetUp again for each row to start from
 * reset registers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/archive.h"
#include "board/z80/z80.h"
#include "tests/board/z80/z80_test_bus.h"

namespace {

using arcrun::Z80;

class RamBus : public arcrun::testing::FlatZ80Bus {
public:
    std::vector<uint16_t> portsRead;
    std::vector<std::pair<uint16_t, uint8_t>> portsWritten;
    // With this false, calls go on to the base class but inCalls still counts them, which is how a
    // test can see whether the processor asked the bus at all.
    bool portsWired = false;  // false: keep the base-class port defaults
    int inCalls = 0;

    uint8_t In(uint16_t port) override {
        ++inCalls;
        if (!portsWired) return Z80Bus::In(port);
        portsRead.push_back(port);
        return 0x5A;
    }
    void Out(uint16_t port, uint8_t v) override {
        if (!portsWired) return Z80Bus::Out(port, v);
        portsWritten.emplace_back(port, v);
    }
};

class Z80Test : public ::testing::Test {
protected:
    // Declared before z, so the bus outlives the processor that holds a plain pointer to it.
    std::unique_ptr<RamBus> bus = std::make_unique<RamBus>();
    Z80 z;

    // Calling this again inside a test resets the processor but not everything: memory stays as it
    // was, and so do IX, IY, the alternates and the cycle count, which Reset keeps. A table row
    // must set whatever of these it relies on.
    void SetUp() override {
        z.bus = bus.get();
        z.Reset();
    }
    void Load(uint16_t at, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes) bus->mem[at++] = b;
    }
    // One instruction as the run loop's interpreter step does it.
    uint32_t RunOne() {
        // Accounts for the first opcode byte; the instruction adds the steps for further ones. For
        // DD CB 05 06 the total is 3.
        ++z.R;
        z.instructionCycles = 0;
        // Cleared first, so that a 1 afterwards can only come from this instruction.
        z.computedJump = 0;
        z.Execute(z.Fetch(), 0);
        z.cycles += z.instructionCycles;
        return z.instructionCycles;
    }
    void SetHL(uint16_t v) { z.SetPair(2, 0, v); }
};

TEST_F(Z80Test, ResetSetsRegistersAndKeepsIndexAndAlternates) {
    z.IX = 0x1234;
    z.IY = 0x5678;
    z.alternate[0] = 0x9A;
    z.altF = 0x42;
    z.PC = 0x4000;
    z.IFF1 = z.IFF2 = 1;
    z.IM = 2;
    z.I = 0x33;
    z.cycles = 777;
    // SetUp has already reset once. This second reset starts from values that are neither 0 nor
    // 0xFF, which shows what is overwritten and what is kept.
    z.Reset();
    EXPECT_EQ(z.Pair(0, 0), 0xFFFF);
    EXPECT_EQ(z.Pair(1, 0), 0xFFFF);
    EXPECT_EQ(z.Pair(2, 0), 0xFFFF);
    EXPECT_EQ(z.regs[Z80::kA], 0xFF);
    EXPECT_EQ(z.F, 0xFF);
    EXPECT_EQ(z.SP, 0xFFFF);
    EXPECT_EQ(z.PC, 0);
    EXPECT_EQ(z.IFF1 | z.IFF2 | z.IM | z.I | z.R, 0);
    EXPECT_EQ(z.IX, 0x1234);
    EXPECT_EQ(z.IY, 0x5678);
    EXPECT_EQ(z.alternate[0], 0x9A);
    EXPECT_EQ(z.altF, 0x42);
    EXPECT_EQ(z.cycles, 777u);
}

// Flags and b decide the conditional cases: DJNZ with b = 1 counts down to 0 and falls through in
// 8 T-states, with b = 2 it reaches 1 and jumps in 13.
struct TimingCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t flags;  // F before
    uint8_t b;
    uint32_t cycles;
    uint8_t rAdvance;
};

TEST_F(Z80Test, InstructionTimesAndRefreshCounts) {
    // A useless prefix costs 4 T-states and one step of R: DD DD 21 takes 4 + 4 + 10 = 18 and
    // advances R by 3.
    const TimingCase cases[] = {
        {"LD A,(IX+d)", {0xDD, 0x7E, 0x05}, 0, 0, 19, 2},
        {"LD (IX+d),n", {0xDD, 0x36, 0x05, 0x11}, 0, 0, 19, 2},
        {"INC (IX+d)", {0xDD, 0x34, 0x05}, 0, 0, 23, 2},
        {"RLC (IX+d)", {0xDD, 0xCB, 0x05, 0x06}, 0, 0, 23, 3},
        {"BIT 0,(IX+d)", {0xFD, 0xCB, 0x05, 0x46}, 0, 0, 20, 3},
        {"RLC B", {0xCB, 0x00}, 0, 0, 8, 2},
        {"RLC (HL)", {0xCB, 0x06}, 0, 0, 15, 2},
        {"BIT 0,(HL)", {0xCB, 0x46}, 0, 0, 12, 2},
        {"DD DD LD HL,nn", {0xDD, 0xDD, 0x21, 0x00, 0x10}, 0, 0, 18, 3},
        {"LD IXH,n", {0xDD, 0x26, 0x10}, 0, 0, 11, 2},
        {"JR NZ taken", {0x20, 0x10}, 0, 0, 12, 1},
        {"JR NZ not taken", {0x20, 0x10}, Z80::kFlagZ, 0, 7, 1},
        {"DJNZ falls through", {0x10, 0xFE}, 0, 1, 8, 1},
        {"DJNZ taken", {0x10, 0xFE}, 0, 2, 13, 1},
        {"CALL Z taken", {0xCC, 0x00, 0x20}, Z80::kFlagZ, 0, 17, 1},
        {"CALL Z not taken", {0xCC, 0x00, 0x20}, 0, 0, 10, 1},
        {"RET C taken", {0xD8}, Z80::kFlagC, 0, 11, 1},
        {"RET C not taken", {0xD8}, 0, 0, 5, 1},
        {"LD A,I", {0xED, 0x57}, 0, 0, 9, 2},
        {"RLD", {0xED, 0x6F}, 0, 0, 18, 2},
        {"IN r,(C)", {0xED, 0x40}, 0, 0, 12, 2},
        {"SBC HL,BC", {0xED, 0x42}, 0, 0, 15, 2},
        {"LD (nn),BC", {0xED, 0x43, 0x00, 0x30}, 0, 0, 20, 2},
        {"RETN", {0xED, 0x45}, 0, 0, 14, 2},
        {"undefined ED", {0xED, 0x00}, 0, 0, 8, 2},
        {"DD ED undefined", {0xDD, 0xED, 0x00}, 0, 0, 12, 3},
        {"EX (SP),IX", {0xDD, 0xE3}, 0, 0, 23, 2},
    };
    for (const TimingCase& c : cases) {
        SetUp();
        // The pointers and the stack are kept away from the code at 0x1000, so no row writes over
        // its own instruction.
        SetHL(0x3000);
        z.IX = z.IY = 0x3000;
        z.SP = 0x8000;
        z.F = c.flags;
        z.regs[Z80::kB] = c.b;
        z.PC = 0x1000;
        Load(0x1000, c.code);
        const uint8_t r0 = z.R;
        EXPECT_EQ(RunOne(), c.cycles) << c.name;
        // The cast keeps the difference right even if R wraps past 0xFF.
        EXPECT_EQ(uint8_t(z.R - r0), c.rAdvance) << c.name;
    }
}

TEST_F(Z80Test, BlockLoadRepeatsWithTwentyOneAndEndsWithSixteen) {
    Load(0x1000, {0xED, 0xB0});
    z.PC = 0x1000;
    SetHL(0x2000);
    z.SetPair(1, 0, 0x3000);
    z.SetPair(0, 0, 2);
    bus->mem[0x2000] = 0x11;
    bus->mem[0x2001] = 0x22;
    // BC starts at 2. The first round copies 0x11, leaves BC at 1 and sets PC back to 0x1000 for
    // 21 T-states; the second copies 0x22, brings BC to 0 and moves on for 16. P is clear at the
    // end because BC is 0.
    EXPECT_EQ(RunOne(), 21u);
    EXPECT_EQ(z.PC, 0x1000);
    EXPECT_EQ(RunOne(), 16u);
    EXPECT_EQ(z.PC, 0x1002);
    EXPECT_EQ(bus->mem[0x3000], 0x11);
    EXPECT_EQ(bus->mem[0x3001], 0x22);
    EXPECT_EQ(z.F & Z80::kFlagP, 0);
}

TEST_F(Z80Test, IndexedRotateAlsoStoresIntoPlainRegister) {
    // The low three bits of the last byte, 2, name D. The byte at 0x4000 + 5 is 0x81; rotated left
    // it gives 0x03, with the old bit 7 in C.
    Load(0, {0xDD, 0xCB, 0x05, 0x02});  // RLC (IX+5),D
    z.IX = 0x4000;
    bus->mem[0x4005] = 0x81;
    RunOne();
    EXPECT_EQ(bus->mem[0x4005], 0x03);
    EXPECT_EQ(z.regs[Z80::kD], 0x03);
    EXPECT_EQ(z.F & Z80::kFlagC, Z80::kFlagC);
}

TEST_F(Z80Test, IndexedLoadUsesPlainRegisterAndOtherwiseIndexHalves) {
    // In the first instruction the prefix is used up by (IX+1), so H is the real H. The other two
    // have no memory operand, so H and L mean the index halves: IXL 0xF0 is copied to IXH, and A
    // becomes 1 + 3 = 4.
    Load(0, {0xDD, 0x66, 0x01,   // LD H,(IX+1)
             0xDD, 0x65,         // LD IXH,IXL
             0xFD, 0x84});       // ADD A,IYH
    z.IX = 0x40F0;
    z.IY = 0x0300;
    bus->mem[0x40F1] = 0x77;
    z.regs[Z80::kA] = 1;
    RunOne();
    EXPECT_EQ(z.regs[Z80::kH], 0x77);
    EXPECT_EQ(z.IX, 0x40F0);
    RunOne();
    EXPECT_EQ(z.IX, 0xF0F0);
    RunOne();
    EXPECT_EQ(z.regs[Z80::kA], 4);
}

struct FlagCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, f;
    uint16_t hl;
    uint8_t memAtHL;
    uint8_t wantA, wantF;
};

TEST_F(Z80Test, UndocumentedFlagBits) {
    // The wanted F values cover all eight bits. For CP 0x28, 0 - 0x28 borrows, giving S, H, N and
    // C (0x93), and the operand adds 0x28: 0xBB. For DAA, 0x3C + 6 = 0x42 sets H and even parity:
    // 0x14.
    const FlagCase cases[] = {
        // BIT n,(HL): Y and X come from H.
        {"BIT 0,(HL)", {0xCB, 0x46}, 0x00, 0x00, 0x2800, 0xFF, 0x00, 0x38},
        // CP: Y and X from the operand; SUB: from the result 0xD8.
        {"CP 0x28", {0xFE, 0x28}, 0x00, 0x00, 0, 0, 0x00, 0xBB},
        {"SUB 0x28", {0xD6, 0x28}, 0x00, 0x00, 0, 0, 0xD8, 0x9B},
        {"SCF from A", {0x37}, 0x28, 0x00, 0, 0, 0x28, 0x29},
        {"CCF moves C to H", {0x3F}, 0x00, 0x01, 0, 0, 0x00, 0x10},
        {"CPL", {0x2F}, 0x00, 0x00, 0, 0, 0xFF, 0x3A},
        {"DAA after 0x15+0x27", {0x27}, 0x3C, 0x00, 0, 0, 0x42, 0x14},
        {"NEG of 0x80", {0xED, 0x44}, 0x80, 0x00, 0, 0, 0x80, 0x87},
        {"NEG of 0", {0xED, 0x44}, 0x00, 0x01, 0, 0, 0x00, 0x42},
        {"INC of 0x7F keeps C", {0x3C}, 0x7F, 0x01, 0, 0, 0x80, 0x95},
        {"AND sets H", {0xE6, 0x0F}, 0xFF, 0x00, 0, 0, 0x0F, 0x1C},
    };
    for (const FlagCase& c : cases) {
        SetUp();
        z.PC = 0x1000;
        Load(0x1000, c.code);
        z.regs[Z80::kA] = c.a;
        z.F = c.f;
        SetHL(c.hl);
        bus->mem[c.hl] = c.memAtHL;
        RunOne();
        EXPECT_EQ(z.regs[Z80::kA], c.wantA) << c.name;
        EXPECT_EQ(z.F, c.wantF) << c.name;
    }
}

TEST_F(Z80Test, LoadAFromRSeesTheAdvancedRefreshRegister) {
    Load(0, {0xED, 0x5F});
    z.IFF2 = 1;
    // R goes from 0x7E to 0x80, and A receives all eight bits, hence S. P is a copy of IFF2.
    z.R = 0x7E;  // the run loop advances it for the ED byte, ED for the next
    RunOne();
    EXPECT_EQ(z.regs[Z80::kA], 0x80);
    EXPECT_EQ(z.F & (Z80::kFlagS | Z80::kFlagP), Z80::kFlagS | Z80::kFlagP);
    EXPECT_EQ(z.R, 0x80);
}

TEST_F(Z80Test, BlockPortStepsUseBAroundTheirDecrement) {
    bus->portsWired = true;
    Load(0, {0xED, 0xA2, 0xED, 0xA3});  // INI, OUTI
    z.regs[Z80::kB] = 1;
    z.regs[Z80::kC] = 0x34;
    z.F = Z80::kFlagC | Z80::kFlagS;
    SetHL(0x2000);
    RunOne();
    ASSERT_EQ(bus->portsRead.size(), 1u);
    // INI puts B on the upper port byte before counting it down, so the port is 0x0134. OUTI
    // counts down first and uses 0x0034.
    EXPECT_EQ(bus->portsRead[0], 0x0134);
    EXPECT_EQ(bus->mem[0x2000], 0x5A);
    EXPECT_EQ(z.regs[Z80::kB], 0);
    EXPECT_EQ(z.F, Z80::kFlagC | Z80::kFlagN | Z80::kFlagZ);
    z.regs[Z80::kB] = 1;
    // INI has moved HL on, so OUTI takes its byte from 0x2001.
    bus->mem[0x2001] = 0x99;
    RunOne();
    ASSERT_EQ(bus->portsWritten.size(), 1u);
    EXPECT_EQ(bus->portsWritten[0].first, 0x0034);
    EXPECT_EQ(bus->portsWritten[0].second, 0x99);
}

TEST_F(Z80Test, DefaultPortsReadFFAndAreNotCalledAgain) {
    Load(0, {0xED, 0x78, 0xED, 0x78, 0xDB, 0x10});  // IN A,(C) twice, IN A,(n)
    z.F = Z80::kFlagC;
    RunOne();
    EXPECT_EQ(z.regs[Z80::kA], 0xFF);
    // IN A,(C) sets the flags from 0xFF: S, Y, X and even parity make 0xAC, and C is kept.
    EXPECT_EQ(z.F, 0xAC | Z80::kFlagC);
    RunOne();
    z.F = 0x00;
    RunOne();
    EXPECT_EQ(z.regs[Z80::kA], 0xFF);
    EXPECT_EQ(z.F, 0x00);  // IN A,(n) leaves the flags
    // Once the default has answered, later reads no longer reach the bus, whichever form of IN
    // asks.
    EXPECT_EQ(bus->inCalls, 1);
}

TEST_F(Z80Test, InterruptModes) {
    struct Case { uint8_t mode; uint16_t wantPC; uint32_t wantCycles; };
    for (const Case c : {Case{0, 0x38, 13}, Case{1, 0x38, 13}, Case{2, 0xBEEF, 19}}) {
        SetUp();
        z.IM = c.mode;
        z.I = 0x12;
        // Mode 2 reads its target from I * 256 + 0xFF, here 0x12FF. The low byte 0xEF is there and
        // the high byte 0xBE on the next page at 0x1300, giving 0xBEEF.
        bus->mem[0x12FF] = 0xEF;
        bus->mem[0x1300] = 0xBE;
        z.PC = 0x4321;
        z.SP = 0x8000;
        z.IFF1 = z.IFF2 = 1;
        z.irq = 1;
        z.halted = 1;
        EXPECT_EQ(z.TakeInterrupt(), c.wantCycles);
        EXPECT_EQ(z.PC, c.wantPC);
        EXPECT_EQ(z.SP, 0x7FFE);
        EXPECT_EQ(bus->mem[0x7FFE], 0x21);
        EXPECT_EQ(bus->mem[0x7FFF], 0x43);
        EXPECT_EQ(z.irq | z.IFF1 | z.IFF2 | z.halted, 0);
        EXPECT_EQ(z.R, 1);
    }
    SetUp();
    z.irq = 1;  // disabled: not taken
    EXPECT_EQ(z.TakeInterrupt(), 0u);
    EXPECT_EQ(z.irq, 1);
}

TEST_F(Z80Test, InstructionAfterEIRunsBeforeThePendingInterrupt) {
    Load(0, {0xFB, 0x3C, 0x00});  // EI; INC A; NOP
    z.regs[Z80::kA] = 0;
    z.SP = 0x8000;
    z.IM = 1;
    // The request is pending from the start, but interrupts are off after the reset, so the first
    // Step can run EI.
    z.irq = 1;
    EXPECT_EQ(z.Step(), 4u);  // EI
    EXPECT_EQ(z.eiDelay, 1);
    EXPECT_EQ(z.Step(), 4u);  // INC A, no interrupt yet
    EXPECT_EQ(z.regs[Z80::kA], 1);
    EXPECT_EQ(z.Step(), 13u);  // now the interrupt
    EXPECT_EQ(z.PC, 0x38);
}

TEST_F(Z80Test, RetiAndRetnCopyIFF2IntoIFF1) {
    // 0x4D is RETI; 0x45 and 0x55 are two encodings of RETN. The flip-flops start out different,
    // so a missing copy would show.
    for (uint8_t op : {0x4D, 0x45, 0x55}) {
        SetUp();
        Load(0, {0xED, op});
        z.SP = 0x8000;
        bus->mem[0x8000] = 0x34;
        bus->mem[0x8001] = 0x12;
        z.IFF1 = 0;
        z.IFF2 = 1;
        RunOne();
        EXPECT_EQ(z.PC, 0x1234);
        EXPECT_EQ(z.IFF1, 1);
        EXPECT_EQ(z.computedJump, 1);
    }
}

TEST_F(Z80Test, HaltStaysPastItselfAndCountsFourWhileHalted) {
    Load(0, {0x76});
    EXPECT_EQ(z.Step(), 4u);
    EXPECT_EQ(z.halted, 1);
    // PC already points past HALT, so an interrupt would push the address of the next instruction.
    EXPECT_EQ(z.PC, 1);
    EXPECT_EQ(z.Step(), 4u);
    EXPECT_EQ(z.PC, 1);
}

TEST_F(Z80Test, SavedStateLayoutAndRoundTrip) {
    z.regs[Z80::kA] = 0x12;
    z.F = 0x34;
    z.IX = 0xA1B2;
    z.PC = 0x0102;
    z.irq = 1;
    z.eiDelay = 1;
    // Eight different bytes make the byte order visible: the lowest, 0x88, comes first at offset
    // 38, and the count ends the 46 bytes.
    z.cycles = 0x1122334455667788ull;
    std::vector<uint8_t> data;
    auto save = arcrun::Archive::ForSaving(data);
    z.Serialize(save);
    ASSERT_EQ(data.size(), 46u);
    EXPECT_EQ(data[0], 0x20);  // " 08Z"
    EXPECT_EQ(data[3], 'Z');
    EXPECT_EQ(data[11], 0x12);
    EXPECT_EQ(data[12], 0x34);
    EXPECT_EQ(data[22], 0xB2);
    EXPECT_EQ(data[28], 0x02);
    EXPECT_EQ(data[36], 1);
    EXPECT_EQ(data[38], 0x88);

    Z80 other;
    auto load = arcrun::Archive::ForLoading(data, 0, 0);
    other.Serialize(load);
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(other.regs[Z80::kA], 0x12);
    EXPECT_EQ(other.IX, 0xA1B2);
    EXPECT_EQ(other.irq, 1);  // a pending interrupt survives
    EXPECT_EQ(other.cycles, z.cycles);

    // A short stream clears ok and leaves what it no longer holds.
    std::vector<uint8_t> shortData(data.begin(), data.begin() + 40);
    Z80 partial;
    partial.cycles = 5;
    auto cut = arcrun::Archive::ForLoading(shortData, 0, 0);
    partial.Serialize(cut);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(partial.irq, 1);
    EXPECT_EQ(partial.cycles, 5u);

    data[0] ^= 1;  // wrong tag
    Z80 wrongTag;
    auto bad = arcrun::Archive::ForLoading(data, 0, 0);
    wrongTag.Serialize(bad);
    EXPECT_FALSE(bad.ok);
}

}  // namespace
