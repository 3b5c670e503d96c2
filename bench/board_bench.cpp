// Whole-board frames per second, headless, on the test set.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "bench/test_set.h"

namespace {

using bench::TestSet;

void BoardFrames(benchmark::State& state, arcrun::M68K::Mode mode) {
    if (TestSet().program.empty()) {
        state.SkipWithError("the test set did not load");
        return;
    }
    auto m = std::make_unique<arcrun::Machine>(TestSet());
    m->cpuMode = mode;
    for (int i = 0; i < 10; i++) m->RunFrame();  // past the boot
    for (auto _ : state) {
        m->RunFrame();
        m->sound.clear();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Multiple of the board's own 59.637 frames a second.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / 59.63740458015267, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BoardFrames, interp, arcrun::M68K::Mode::Interp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoardFrames, blocks, arcrun::M68K::Mode::Blocks)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The sound side alone, a frame's worth of Z80 cycles at a time, once the
// 68000 has handed over its two commands (at vertical blanks 20 and 60): the
// test set's Z80 program against the sound driver on the same commands.
void SoundSide(benchmark::State& state, int32_t soundMode) {
    if (TestSet().program.empty()) {
        state.SkipWithError("the test set did not load");
        return;
    }
    auto m = std::make_unique<arcrun::Machine>(TestSet());
    m->soundMode = soundMode;
    for (int i = 0; i < 80; i++) m->RunFrame();
    constexpr int32_t kFrameCycles = 512 * 262;
    for (auto _ : state) {
        m->RunSound(kFrameCycles);
        m->sound.clear();
    }
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * (1.0 / 59.63740458015267),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(SoundSide, z80_program, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SoundSide, driver, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
