// The test set's program with the hand-made native routines against the
// interpreter: whole frames (native and blocks modes, the idle loop and the
// video included) and the routines' own work alone.
#include <benchmark/benchmark.h>

#include "native_symbols.h"
#include "runtime/hooks.h"
#include "runtime/native.h"
#include "test_board.h"

namespace {

void Frames(benchmark::State& state, arcrun::M68K::Mode mode) {
    auto board = handmade::TestBoard(mode, 0);
    if (!board) {
        state.SkipWithError("the test set did not load");
        return;
    }
    for (int f = 0; f < 60; ++f) board->RunFrame();
    for (auto _ : state) board->RunFrame();
    state.SetItemsProcessed(state.iterations());  // items/s = frames per second
}

void BM_FramesBlocks(benchmark::State& state) { Frames(state, arcrun::M68K::Mode::Blocks); }
void BM_FramesNative(benchmark::State& state) { Frames(state, arcrun::M68K::Mode::Native); }

// One pass through native.s's routines, called as the main loop calls it.
void Routines(benchmark::State& state, bool native) {
    auto board = handmade::TestBoard(arcrun::M68K::Mode::Native, 0);
    if (!board) {
        state.SkipWithError("the test set did not load");
        return;
    }
    for (int f = 0; f < 10; ++f) board->RunFrame();
    arcrun::M68K& m = board->m68k;
    uint64_t cycles = 0;
    for (auto _ : state) {
        const uint64_t before = m.cycles;
        if (native) {
            arcrun::Call(m, sym::native_frame);
        } else {
            m.A[7] -= 4;
            arcrun::native::W32(m, m.A[7], sym::main_loop);
            m.PC = sym::native_frame;
            m.RunToReturn();
        }
        cycles += m.cycles - before;
    }
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

void BM_RoutinesInterpreted(benchmark::State& state) { Routines(state, false); }
void BM_RoutinesNative(benchmark::State& state) { Routines(state, true); }

BENCHMARK(BM_FramesBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutinesInterpreted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutinesNative)->Unit(benchmark::kMicrosecond);

}  // namespace
