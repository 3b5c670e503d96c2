// The Z80 run loop over a hand-made descriptor: two translated routines of a
// small program, written to the translator's output contract, must leave the
// same state and make the same bus accesses at the same cycle counts as the
// interpreter running the same program with the same granularity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "board/z80/z80.h"
#include "runtime/recomp_z80.h"

using arcrun::Z80;

namespace {

// 0000 ED 56     IM 1
// 0002 FB        EI
// 0003 06 04     LD B,4            block: after EI
// 0005 21 00 F0  LD HL,F000        block: after the instruction after EI
// 0008 7E        LD A,(HL)         block: DJNZ target
// 0009 C6 03     ADD A,3
// 000B 77        LD (HL),A
// 000C 23        INC HL
// 000D CD 20 00  CALL 0020
// 0010 10 F6     DJNZ 0008         block: return address
// 0012 C3 03 00  JP 0003
// 0020 3A 00 F0  LD A,(F000)       routine 0020
// 0023 3C        INC A
// 0024 32 10 F0  LD (F010),A
// 0027 C9        RET
// 0038 F5        PUSH AF           interrupt handler, no translated code
// 0039 3A 20 F0  LD A,(F020)
// 003C 3C        INC A
// 003D 32 20 F0  LD (F020),A
// 0040 F1        POP AF
// 0041 FB        EI
// 0042 C9        RET
const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kProgram = {
    {0x0000, {0xED, 0x56, 0xFB, 0x06, 0x04, 0x21, 0x00, 0xF0, 0x7E, 0xC6, 0x03, 0x77, 0x23, 0xCD, 0x20, 0x00,
              0x10, 0xF6, 0xC3, 0x03, 0x00}},
    {0x0020, {0x3A, 0x00, 0xF0, 0x3C, 0x32, 0x10, 0xF0, 0xC9}},
    {0x0038, {0xF5, 0x3A, 0x20, 0xF0, 0x3C, 0x32, 0x20, 0xF0, 0xF1, 0xFB, 0xC9}},
};

// The hand-made translated routines (in their own namespace here, so they
// cannot meet a generated routine of the same name).
void zfn_0020(Z80& z);

void zfn_0000(Z80& z) {
    switch (z.PC) {
    case 0x0000: goto b0000;
    case 0x0003: goto b0003;
    case 0x0005: goto b0005;
    case 0x0008: goto b0008;
    case 0x0010: goto b0010;
    default: arcrun::z80native::NotHere(z, 0x0000);
    }
b0000:
    if (z.cycles >= z.target) { z.PC = 0x0000; return; }
    z.R += 2; z.IM = 1; z.cycles += 8;
    z.R += 1; z.cycles += 4; z.IFF1 = z.IFF2 = 1; z.eiDelay = 1; z.PC = 0x0003;
    return;
b0003:
    if (z.cycles >= z.target) { z.PC = 0x0003; return; }
    z.R += 1; z.regs[Z80::kB] = 4; z.cycles += 7;
b0005:
    if (z.cycles >= z.target) { z.PC = 0x0005; return; }
    z.R += 1; z.SetPair(2, 0, 0xF000); z.cycles += 10;
b0008:
    if (z.cycles >= z.target) { z.PC = 0x0008; return; }
    z.R += 1; z.regs[Z80::kA] = z.Rd(z.Pair(2, 0)); z.cycles += 7;
    z.R += 1; z.Alu(0, 3); z.cycles += 7;
    z.R += 1; z.Wr(z.Pair(2, 0), z.regs[Z80::kA]); z.cycles += 7;
    z.R += 1; z.SetPair(2, 0, uint16_t(z.Pair(2, 0) + 1)); z.cycles += 6;
    z.R += 1; z.Push(0x0010); z.cycles += 17; z.PC = 0x0020;
    if (z.depth > 31) return;
    ++z.depth;
    zfn_0020(z);
    --z.depth;
    if (z.PC != 0x0010) return;
b0010:
    if (z.cycles >= z.target) { z.PC = 0x0010; return; }
    z.R += 1;
    if (--z.regs[Z80::kB]) { z.cycles += 13; goto b0008; }
    z.cycles += 8;
    z.R += 1; z.cycles += 10;
    goto b0003;
}

void zfn_0020(Z80& z) {
    if (z.PC != 0x0020) arcrun::z80native::NotHere(z, 0x0020);
    if (z.cycles >= z.target) return;
    z.R += 1; z.regs[Z80::kA] = z.Rd(0xF000); z.cycles += 13;
    z.R += 1; z.regs[Z80::kA] = z.Inc(z.regs[Z80::kA]); z.cycles += 4;
    z.R += 1; z.Wr(0xF010, z.regs[Z80::kA]); z.cycles += 13;
    z.R += 1; z.PC = z.Pop(); z.cycles += 10;
}

const arcrun::Z80Entry kEntries[] = {
    {0x0000, zfn_0000}, {0x0003, zfn_0000}, {0x0005, zfn_0000},
    {0x0008, zfn_0000}, {0x0010, zfn_0000}, {0x0020, zfn_0020},
};
const arcrun::Z80Range kRanges[] = {
    {0x0000, 0x0003}, {0x0003, 0x0005}, {0x0005, 0x0008}, {0x0008, 0x0010}, {0x0010, 0x0015}, {0x0020, 0x0028},
};
const arcrun::Z80Code kTestCode = {kEntries, 6, kRanges, 6};

struct Access {
    uint16_t address;
    uint8_t value;
    bool write;
    uint64_t cycles;
    bool operator==(const Access&) const = default;
};

class TraceBus : public arcrun::Z80Bus {
public:
    uint8_t mem[65536] = {};
    std::vector<Access> trace;
    const Z80* z = nullptr;
    uint8_t Read(uint16_t a) override {
        // Opcode fetches are the interpreter's own; translated code makes
        // only the data accesses, so only those are compared.
        return mem[a];
    }
    void Write(uint16_t a, uint8_t v) override {
        mem[a] = v;
        trace.push_back({a, v, true, z->cycles});
    }
    bool ChangesMapping(uint16_t) override { return false; }
    uint32_t Mapping() override { return 0; }
    void SetMapping(uint32_t) override {}
};

struct Rig {
    std::unique_ptr<TraceBus> bus = std::make_unique<TraceBus>();
    Z80 z;
    Rig() {
        for (const auto& [at, bytes] : kProgram) std::copy(bytes.begin(), bytes.end(), bus->mem + at);
        bus->z = &z;
        z.bus = bus.get();
        z.Reset();
        z.SP = 0xF800;
    }
};

auto Snapshot(const Z80& z) {
    return std::make_tuple(std::vector<uint8_t>(z.regs, z.regs + 8), z.F, z.SP, z.PC, z.R, z.IFF1, z.IFF2, z.IM,
                           z.cycles, z.irq, z.eiDelay, z.halted);
}

const std::unique_ptr<arcrun::Z80Tables>& Tables() {
    static const auto t = arcrun::BuildZ80Tables(kTestCode);
    return t;
}

TEST(Z80RunLoop, TranslatedRoutinesMatchTheInterpreterAtEveryBlockStart) {
    Rig native, blocks;
    uint64_t target = 0;
    // Slices of varying length with a timer interrupt now and then, so
    // targets fall inside routines, inside direct calls and after EI.
    for (int slice = 0; slice < 3000; ++slice) {
        target += 20 + (slice * 37) % 331;
        if (slice % 7 == 3) native.z.irq = blocks.z.irq = 1;
        arcrun::RunZ80(native.z, target, Z80::Mode::Native, *Tables());
        arcrun::RunZ80(blocks.z, target, Z80::Mode::Blocks, *Tables());
        ASSERT_EQ(Snapshot(native.z), Snapshot(blocks.z)) << "slice " << slice;
    }
    EXPECT_EQ(native.bus->trace, blocks.bus->trace);
    EXPECT_EQ(0, std::memcmp(native.bus->mem, blocks.bus->mem, sizeof native.bus->mem));
    EXPECT_GT(native.bus->mem[0xF020], 0);  // interrupts were taken
    EXPECT_GT(blocks.z.interpreted, native.z.interpreted);
}

TEST(Z80RunLoop, InterpModeReachesTheSameMemoryAsNative) {
    Rig native, interp;
    arcrun::RunZ80(native.z, 200000, Z80::Mode::Native, *Tables());
    // The loop has no interrupts here; run the interpreter to the same point
    // in the program's work (cycle counts agree at instruction boundaries).
    arcrun::RunZ80(interp.z, native.z.cycles, Z80::Mode::Interp, *Tables());
    EXPECT_EQ(interp.z.cycles, native.z.cycles);
    EXPECT_EQ(Snapshot(interp.z), Snapshot(native.z));
    EXPECT_EQ(interp.bus->trace, native.bus->trace);
}

TEST(Z80RunLoop, TargetAlreadyReachedRunsNothing) {
    Rig r;
    r.z.cycles = 500;
    arcrun::RunZ80(r.z, 400, Z80::Mode::Native, *Tables());
    EXPECT_EQ(r.z.target, 400u);
    EXPECT_EQ(r.z.cycles, 500u);
    EXPECT_EQ(r.z.PC, 0);
    EXPECT_EQ(r.z.R, 0);
}

TEST(Z80RunLoop, HaltedWithoutInterruptJumpsToTheTarget) {
    Rig r;
    r.bus->mem[0x0100] = 0x76;
    r.z.PC = 0x0100;
    arcrun::RunZ80(r.z, 1000, Z80::Mode::Interp, *Tables());
    EXPECT_EQ(r.z.halted, 1);
    EXPECT_EQ(r.z.cycles, 1000u);
    EXPECT_EQ(r.z.PC, 0x0101);
}

TEST(Z80RunLoop, InstructionAfterEIRunsFirstInTheNextRun) {
    for (const Z80::Mode mode : {Z80::Mode::Interp, Z80::Mode::Native}) {
        Rig r;
        arcrun::RunZ80(r.z, 9, mode, *Tables());  // IM 1 (8), EI (4): target passed after EI
        ASSERT_EQ(r.z.PC, 0x0003);
        ASSERT_EQ(r.z.eiDelay, 1);
        r.z.irq = 1;
        arcrun::RunZ80(r.z, 13, mode, *Tables());
        // LD B,4 ran before the interrupt could be taken.
        EXPECT_EQ(r.z.regs[Z80::kB], 4);
        EXPECT_EQ(r.z.irq, 1);
        EXPECT_EQ(r.z.PC, 0x0005);
        arcrun::RunZ80(r.z, 20, mode, *Tables());
        EXPECT_EQ(r.z.irq, 0);
        EXPECT_EQ(r.z.PC, 0x0038);
    }
}

TEST(Z80RunLoop, EmptyDescriptorMakesNativeBehaveAsInterp) {
    const arcrun::Z80Code empty = {nullptr, 0, nullptr, 0};
    const auto none = arcrun::BuildZ80Tables(empty);
    Rig native, interp;
    uint64_t target = 0;
    for (int slice = 0; slice < 500; ++slice) {
        target += 3 + slice % 17;
        if (slice % 5 == 0) native.z.irq = interp.z.irq = 1;
        arcrun::RunZ80(native.z, target, Z80::Mode::Native, *none);
        arcrun::RunZ80(interp.z, target, Z80::Mode::Interp, *none);
        ASSERT_EQ(Snapshot(native.z), Snapshot(interp.z)) << "slice " << slice;
    }
}

TEST(Z80RunLoop, JumpIntoTheMiddleOfABlockIsInterpretedToTheNextBlockStart) {
    Rig r;
    r.z.PC = 0x0009;  // ADD A,3 inside the block at 0008
    r.z.SetPair(2, 0, 0xF000);
    arcrun::RunZ80(r.z, 1, Z80::Mode::Native, *Tables());
    // ADD, LD (HL),A, INC HL, CALL: the call target is a block start.
    EXPECT_EQ(r.z.interpreted, 4u);
    EXPECT_EQ(r.z.PC, 0x0020);
}

TEST(Z80RunLoop, RecordsComputedTargetsWithoutEntries) {
    Rig r;
    r.z.recordEntries = 1;
    arcrun::RecordZ80(r.z, 0x0038, *Tables());   // no entry: recorded
    arcrun::RecordZ80(r.z, 0x0020, *Tables());   // has an entry
    arcrun::RecordZ80(r.z, 0x9000, *Tables());   // outside the program
    EXPECT_EQ(r.z.recorded, std::vector<uint16_t>{0x0038});
    // Interrupts taken at 0038 are recorded by the loop.
    r.z.recorded.clear();
    uint64_t target = 0;
    for (int i = 0; i < 40; ++i) {
        target += 200;
        if (i % 10 == 5) r.z.irq = 1;
        arcrun::RunZ80(r.z, target, Z80::Mode::Native, *Tables());
    }
    EXPECT_NE(std::find(r.z.recorded.begin(), r.z.recorded.end(), 0x0038), r.z.recorded.end());
    r.z.recordEntries = 0;
    r.z.recorded.clear();
    arcrun::RecordZ80(r.z, 0x0038, *Tables());
    EXPECT_TRUE(r.z.recorded.empty());
}

TEST(Z80RunLoop, RecordedListIsMadeUniqueWhenItGrowsPastTheLimit) {
    Rig r;
    r.z.recordEntries = 1;
    for (int i = 0; i <= 100000; ++i) arcrun::RecordZ80(r.z, uint16_t(0x7000 + i % 50), *Tables());
    EXPECT_EQ(r.z.recorded.size(), 50u);
    EXPECT_TRUE(std::is_sorted(r.z.recorded.begin(), r.z.recorded.end()));
}

TEST(Z80RunLoopDeathTest, RoutineEnteredWithoutABlockAborts) {
    Rig r;
    r.z.PC = 0x0001;
    EXPECT_DEATH(zfn_0000(r.z), "translated sound routine 0000 entered at 0001, where it has no block");
}

TEST(Z80RunLoopDeathTest, CheckModeIsNotBuiltIn) {
    Rig r;
    EXPECT_EXIT(arcrun::RunZ80(r.z, 100, Z80::Mode::Check, *Tables()), ::testing::ExitedWithCode(1),
                "this build cannot check translated code");
}

TEST(Z80RunLoop, ShippedDescriptorIsEmpty) { EXPECT_FALSE(arcrun::HasZ80Code()); }

}  // namespace
