// Interpreter speed on a loop that mixes moves, arithmetic, branches, memory
// accesses and a call, run the way the run loop interprets: reported as
// emulated 68000 cycles per second and as a multiple of the board's real
// rate (1024 x 262 cycles a frame at 59.637 frames a second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/m68k/m68k.h"

namespace {

using arcrun::M68K;

// Plain memory with nothing counted, so the figure is the interpreter's.
class FlatBus : public arcrun::M68KBus {
public:
    uint8_t Read8(uint32_t a) override { return memory[a]; }
    uint16_t Read16(uint32_t a) override { return uint16_t(memory[a] << 8 | memory[a + 1]); }
    void Write8(uint32_t a, uint8_t v) override { memory[a] = v; }
    void Write16(uint32_t a, uint16_t v) override {
        memory[a] = uint8_t(v >> 8);
        memory[a + 1] = uint8_t(v);
    }
    uint16_t Fetch16(uint32_t a) override { return uint16_t(memory[a] << 8 | memory[a + 1]); }
    void Poke16(uint32_t a, uint32_t v) {
        memory[a] = uint8_t(v >> 8);
        memory[a + 1] = uint8_t(v);
    }
    void Poke32(uint32_t a, uint32_t v) {
        Poke16(a, v >> 16);
        Poke16(a + 2, v);
    }
    std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 24);
};

constexpr double kRealCyclesPerSecond = 1024.0 * 262.0 * 59.637;

// start:  LEA $2000.L,A0; MOVEQ #63,D7
// loop:   MOVE.W (A0)+,D0; ADD.W D0,D1; MOVE.L D1,-(A7); BSR.W sub
//         MOVE.L (A7)+,D1; CMP.W #100,D0; BLT.S skip; SUB.W D0,D1
// skip:   AND.W #$FF,D1; DBF D7,loop; BRA.W start
// sub:    MOVE.W D0,D2; LSL.W #2,D2; ADD.W D2,D3; MOVE.W D3,$3000.L; RTS
constexpr uint16_t kProgram[] = {
    0x41F9, 0x0000, 0x2000, 0x7E3F,                  // 0x1000
    0x3018, 0xD240, 0x2F01, 0x6100, 0x0018,          // 0x1008 loop
    0x221F, 0xB07C, 0x0064, 0x6D02, 0x9240,          // 0x1012
    0xC27C, 0x00FF, 0x51CF, 0xFFE6, 0x6000, 0xFFDA,  // 0x101C skip
    0x3400, 0xE54A, 0xD642, 0x33C3, 0x0000, 0x3000, 0x4E75,  // 0x1028 sub
};

void Setup(FlatBus& bus, M68K& cpu) {
    cpu.bus = &bus;
    bus.Poke32(0, 0x00008000);
    bus.Poke32(4, 0x00001000);
    uint32_t at = 0x1000;
    for (uint16_t w : kProgram) {
        bus.Poke16(at, w);
        at += 2;
    }
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        bus.Poke16(0x2000 + 2 * i, (seed >> 16) % 200);
    }
    cpu.Reset(true);
}

void Interpreter(benchmark::State& state) {
    FlatBus bus;
    M68K cpu;
    cpu.wait = uint32_t(state.range(0));
    Setup(bus, cpu);
    const uint64_t start = cpu.cycles;
    for (auto _ : state) {
        // One slice of 10,000 instructions, as the run loop interprets them.
        for (int i = 0; i < 10000; ++i) {
            cpu.instructionCycles = 0;
            cpu.computedJump = 0;
            cpu.words = 0;
            cpu.Execute(cpu.Fetch());
            cpu.OneWordRule();
            cpu.cycles += cpu.instructionCycles;
        }
    }
    const double cycles = double(cpu.cycles - start);
    state.counters["cycles_per_s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(cycles / kRealCyclesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(Interpreter)->Arg(0)->Arg(1);

}  // namespace
