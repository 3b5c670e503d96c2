/*
 * Drives the 68000 run loop and its translated-code tables with tiny hand-assembled programs in a
 * flat memory. The fixture writes the reset and interrupt vectors, points the processor at that
 * memory and resets it; a test then pokes a program, calls Run with a cycle target and a mode, and
 * reads back registers, counters and memory. Bus and processor point at each other, and the bus
 * needs its link to drop an interrupt request once it is acknowledged. The build carries no
 * translated code, so Native mode has to end in the same state as the interpreter.
 */
#include "runtime/recomp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace arcrun {
namespace {

// A 16 MB flat memory with the program at 0; counts acknowledges.
class FlatBus : public M68KBus {
public:
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x1000000, 0);
    int acks = 0;
    uint32_t lastAck = 0;
    uint8_t Read8(uint32_t a) override { return mem[a & 0xFFFFFF]; }
    uint16_t Read16(uint32_t a) override {
        // Clearing bit 0 and the top byte keeps a + 1 inside the array and folds sign-extended
        // addresses: $F000.W is 0xFFFFF000 and lands at 0xFFF000.
        a &= 0xFFFFFE;
        return uint16_t(mem[a] << 8 | mem[a + 1]);
    }
    void Write8(uint32_t a, uint8_t v) override { mem[a & 0xFFFFFF] = v; }
    void Write16(uint32_t a, uint16_t v) override {
        a &= 0xFFFFFE;
        mem[a] = uint8_t(v >> 8);
        mem[a + 1] = uint8_t(v);
    }
    uint16_t Fetch16(uint32_t a) override { return Read16(a); }
    void InterruptAck(uint32_t level) override {
        acks++;
        lastAck = level;
        // Left set, the request would be taken again after the handler's RTE, and acks would pass
        // 1.
        if (cpu) cpu->pendingLevel = 0;
    }
    void Put(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Write16(a, w);
            a += 2;
        }
    }
    M68K* cpu = nullptr;
};

// The processor holds raw pointers into bus->mem, so that vector must not be resized. bus is
// declared before cpu and therefore outlives it.
class RunLoop : public ::testing::Test {
protected:
    std::unique_ptr<FlatBus> bus = std::make_unique<FlatBus>();
    M68K cpu;
    // Some tests call this again to restart: the processor is rebuilt from scratch, but memory is
    // not cleared, so a program already written at 0x100 survives.
    void SetUp() override {
        cpu = M68K{};
        bus->cpu = &cpu;
        bus->Put(0, {0x0001, 0x0000, 0x0000, 0x0100});  // SP 0x10000, PC 0x100
        bus->Put(26 * 4, {0x0000, 0x0300});              // level 2 handler
        // Handler: ADDQ.W #1,$F000.W ; RTE
        bus->Put(0x300, {0x5278, 0xF000, 0x4E73});
        cpu.bus = bus.get();
        // The same bytes are seen two ways: cpu.ram[0x1234] is bus address 0xFF1234.
        cpu.ram = bus->mem.data() + 0xFF0000;
        cpu.program = bus->mem.data();
        cpu.programFetch = bus->mem.data();
        cpu.programSize = 0x10000;
        cpu.Reset(true);
    }
    uint16_t Word(uint32_t a) { return bus->Read16(a); }
};

// ADDQ.L #1,D0 ; BRA.S back: a loop of two instructions.
constexpr std::initializer_list<uint16_t> kLoop = {0x5280, 0x60FC};

TEST(NativeTables, BuildFromDescriptor) {
    auto a = [](M68K&) {};
    auto b = [](M68K&) {};
    const NativeEntry entries[] = {{0x100, a}, {0x110, b}, {0x110, a}, {0x300, b}};
    // The second range at 0x110 is shorter than the first and must not cut it back: 0x11E stays
    // covered. The last range is empty, so 0x300 counts only through its entry.
    const NativeRange ranges[] = {{0x100, 0x110}, {0x110, 0x120}, {0x110, 0x118}, {0x300, 0x300}};
    const NativeCode code = {entries, 4, ranges, 4, nullptr, 0};
    const NativeTables t = BuildTables(code);
    EXPECT_EQ(t.limit, 0x302u);  // an entry beyond the last range end raises it
    EXPECT_EQ(t.Routine(0x100), NativeRoutine(+a));
    EXPECT_EQ(t.Routine(0x110), NativeRoutine(+a));  // the later row wins
    EXPECT_EQ(t.Routine(0x300), NativeRoutine(+b));
    struct Case {
        uint32_t address;
        bool routine, insideWithout;
    };
    const Case cases[] = {
        {0x0FE, false, false}, {0x100, true, false},  {0x101, false, false},
        {0x102, false, true},  {0x10E, false, true},  {0x11E, false, true},
        {0x120, false, false}, {0x302, false, false}, {0xFFFFFFFE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(t.Routine(c.address) != nullptr, c.routine);
        // True only for an even address within a range that has no entry: 0x100 has one, 0x101 is
        // odd, and 0x120 is an exclusive end.
        EXPECT_EQ(t.InsideWithoutEntry(c.address), c.insideWithout);
    }
}

TEST(NativeTables, EmptyDescriptor) {
    EXPECT_FALSE(HasNativeCode());
    EXPECT_EQ(GetTables().limit, 0u);
    EXPECT_EQ(GetTables().Routine(0), nullptr);
    EXPECT_FALSE(GetTables().InsideWithoutEntry(0));
}

TEST_F(RunLoop, RunsToTargetInEveryMode) {
    // The branch at 0x102 has displacement -4, counted from 0x104, and so returns to 0x100.
    bus->Put(0x100, kLoop);
    std::vector<M68K> results;
    for (M68K::Mode mode : {M68K::Mode::Interp, M68K::Mode::Blocks, M68K::Mode::Native}) {
        SetUp();
        cpu.cycles = 0;
        cpu.Run(1000, mode);
        EXPECT_GE(cpu.cycles, 1000u);
        // The target is tested between instructions, so a run may overshoot, but by less than 20
        // cycles here.
        EXPECT_LT(cpu.cycles, 1000u + 20);
        EXPECT_EQ(cpu.target, 1000u);
        results.push_back(cpu);
    }
    for (const M68K& r : results) {
        EXPECT_EQ(r.D[0], results[0].D[0]);
        EXPECT_EQ(r.cycles, results[0].cycles);
        EXPECT_EQ(r.PC, results[0].PC);
        EXPECT_EQ(r.interpreted, results[0].interpreted);
    }
    // Already at the target: nothing runs.
    const uint64_t before = cpu.interpreted;
    cpu.Run(10, M68K::Mode::Interp);
    EXPECT_EQ(cpu.interpreted, before);
}

TEST_F(RunLoop, TakesInterruptsBetweenInstructions) {
    // Reset leaves the interrupt mask at 7, which would block level 2; this lowers it to 0 and
    // stays in supervisor mode. The first Run executes it before the request is raised.
    bus->Put(0x100, {0x46FC, 0x2000});  // MOVE #$2000,SR
    bus->Put(0x104, kLoop);
    cpu.Run(100, M68K::Mode::Interp);
    cpu.pendingLevel = 2;
    const uint64_t start = cpu.cycles;
    cpu.Run(start + 200, M68K::Mode::Interp);
    EXPECT_EQ(bus->acks, 1);
    EXPECT_EQ(bus->lastAck, 2u);
    EXPECT_EQ(Word(0xFFF000), 1);
    EXPECT_EQ(cpu.mask, 0);  // back from the handler
}

TEST_F(RunLoop, StoppedProcessor) {
    bus->Put(0x100, {0x4E72, 0x2000});  // STOP #$2000
    bus->Put(0x104, kLoop);
    cpu.Run(50, M68K::Mode::Interp);
    EXPECT_EQ(cpu.stopped, 1);
    cpu.Run(500, M68K::Mode::Interp);
    EXPECT_EQ(cpu.cycles, 500u);  // a stopped processor jumps to the target
    // With an interrupt pending it wakes and runs the handler in the same call.
    cpu.pendingLevel = 2;
    cpu.Run(1000, M68K::Mode::Blocks);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(Word(0xFFF000), 1);
    EXPECT_GE(cpu.cycles, 1000u);
}

TEST_F(RunLoop, IdleWaitSpendsCyclesAndClearsItsFlag) {
    bus->Put(0x100, kLoop);
    cpu.idleOn = 1;
    cpu.idlePC = 0x100;
    // The wait applies only while both PC and stack pointer match, so the stack is taken as Reset
    // left it.
    cpu.idleStack = cpu.A[7];
    cpu.idleCycles = 5000;
    cpu.idleFlag = 0x1234;
    cpu.ram[0x1234] = 0x77;
    cpu.Run(1000, M68K::Mode::Interp);
    EXPECT_EQ(cpu.cycles, 1000u);  // exactly the target: the rest waits
    EXPECT_EQ(cpu.idleCycles, 4000u);
    EXPECT_EQ(cpu.interpreted, 0u);
    EXPECT_EQ(cpu.ram[0x1234], 0x77);
    // The 4000 cycles left bring the count to 5000; then the flag byte is cleared and the loop
    // runs for the rest up to 6000.
    cpu.Run(6000, M68K::Mode::Interp);
    EXPECT_EQ(cpu.idleOn, 0);
    EXPECT_EQ(cpu.idleFlag, 0u);
    EXPECT_EQ(cpu.ram[0x1234], 0);
    EXPECT_GT(cpu.interpreted, 0u);  // the program went on after the wait
    EXPECT_GE(cpu.cycles, 6000u);
}

TEST_F(RunLoop, IdleWaitOnlyAtItsPlace) {
    bus->Put(0x100, kLoop);
    cpu.idleOn = 1;
    cpu.idlePC = 0x100;
    cpu.idleStack = cpu.A[7] + 4;  // another stack: not this wait
    cpu.idleCycles = 5000;
    cpu.Run(100, M68K::Mode::Interp);
    EXPECT_GT(cpu.interpreted, 0u);
    EXPECT_EQ(cpu.idleCycles, 5000u);
}

TEST_F(RunLoop, RecordsComputedJumpsOnlyWhenAsked) {
    // LEA $200,A0 ; JMP (A0) ; at $200: the loop.
    bus->Put(0x100, {0x41F8, 0x0200, 0x4ED0});
    bus->Put(0x200, kLoop);
    cpu.Run(100, M68K::Mode::Interp);
    EXPECT_TRUE(cpu.recorded.empty());
    // The fresh processor has recording off again, so recordEntries must be set after this call.
    SetUp();
    cpu.recordEntries = 1;
    cpu.Run(100, M68K::Mode::Interp);
    ASSERT_FALSE(cpu.recorded.empty());
    EXPECT_EQ(cpu.recorded[0], 0x200u);
}

TEST_F(RunLoop, RecordRules) {
    cpu.recordEntries = 1;
    cpu.Record(0x201);     // odd
    cpu.Record(0x10000);   // beyond the program
    EXPECT_TRUE(cpu.recorded.empty());
    // The loop makes 100,001 calls, one past the limit, which is what triggers the clean-up.
    for (int i = 0; i <= 100000; i++) cpu.Record(0x400);
    // Past 100,000 the list is sorted and cleared of duplicates.
    EXPECT_EQ(cpu.recorded.size(), 1u);
    cpu.Record(0x300);
    EXPECT_EQ(cpu.recorded.size(), 2u);
}

TEST_F(RunLoop, CheckModeEndsTheProgram) {
    // The call runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(cpu.Run(100, M68K::Mode::Check), ::testing::ExitedWithCode(1),
                "this build cannot check translated code \\(build the check target\\)");
}

TEST_F(RunLoop, NotHereAborts) {
    cpu.PC = 0x123456;
    EXPECT_DEATH(native::NotHere(cpu, 0x001000),
                 "translated routine 001000 entered at 123456, where it has no block");
}

}  // namespace
}  // namespace arcrun
