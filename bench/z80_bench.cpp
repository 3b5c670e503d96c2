// Z80 interpreter speed: emulated T-states per second of host time, shown as
// a multiple of the board's 8 MHz clock ("x_realtime").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "board/z80/z80.h"
#include "tests/board/z80/z80_test_bus.h"

namespace {

using RamBus = arcrun::testing::FlatZ80Bus;

// A loop of the kind a sound program runs: a block copy, indexed loads and
// stores, arithmetic, a call with pushes and pops, bit tests and branches.
constexpr uint8_t kProgram[] = {
    0xdd, 0x21, 0x00, 0x81, 0xfd, 0x21, 0x00, 0x82, 0x21, 0x00, 0x80, 0x11, 0x00, 0x90, 0x01,
    0x40, 0x00, 0xed, 0xb0, 0x21, 0x00, 0x80, 0x06, 0x20, 0xdd, 0x7e, 0x03, 0x86, 0xfd, 0x77,
    0x05, 0x23, 0xa9, 0x07, 0xcd, 0x31, 0x00, 0xcb, 0x5f, 0x28, 0x03, 0xdd, 0x34, 0x01, 0x10,
    0xea, 0xc3, 0x08, 0x00, 0xc5, 0x4f, 0xcb, 0x39, 0xe6, 0x0f, 0xb1, 0xc1, 0xc9,
};

void BM_Z80Interpreter(benchmark::State& state) {
    auto bus = std::make_unique<RamBus>();
    for (size_t i = 0; i < sizeof kProgram; ++i) bus->mem[i] = kProgram[i];
    arcrun::Z80 z;
    z.bus = bus.get();
    z.Reset();
    z.SP = 0xF000;
    const uint64_t start = z.cycles;
    for (auto _ : state) {
        // One millisecond of board time per iteration, in slices as the
        // board runs it (one per output sample).
        const uint64_t end = z.cycles + 8000;
        while (z.cycles < end) z.Run(std::min(end, z.cycles + 332), arcrun::Z80::Mode::Interp);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(z.cycles - start) / 8e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80Interpreter);

}  // namespace
