// The port's cost around the board: headless frames a second through the
// port (with and without the hash log) against the bare board, and the
// state hash's share of one 16.77 ms screen frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "game/game.h"
#include "port/native_port.h"

namespace {

constexpr double kFrameSeconds = 0.016768;

std::unique_ptr<port::Port> Started(bool hashLog) {
    arcrun::ResetSharedState();
    auto p = std::make_unique<port::Port>();
    p->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    p->options.cpu = "interp";
    p->options.headless = true;
    // A file of its own: the log is refused on a device such as /dev/null.
    if (hashLog) p->options.hashLog = (std::filesystem::temp_directory_path() / "brmark_bench_hash.txt").string();
    std::string error;
    if (!p->Init(error)) return nullptr;
    for (int i = 0; i < 10; ++i) p->RunFrame();  // past the boot
    return p;
}

void BareBoard(benchmark::State& state) {
    auto p = Started(false);
    if (!p) return state.SkipWithError("the test set did not load");
    arcrun::Machine& m = *p->machine;
    for (auto _ : state) {
        m.RunFrame();
        m.sound.clear();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void PortFrames(benchmark::State& state, bool hashLog) {
    auto p = Started(hashLog);
    if (!p) return state.SkipWithError("the test set did not load");
    for (auto _ : state) {
        p->Tick();
        p->machine->sound.clear();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void StateHash(benchmark::State& state) {
    auto p = Started(false);
    if (!p) return state.SkipWithError("the test set did not load");
    uint32_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) sink ^= p->StateHash();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink);
    // One hash as a share of one screen frame, in percent.
    state.counters["pct_of_frame"] = seconds / double(state.iterations()) / kFrameSeconds * 100.0;
}

BENCHMARK(BareBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PortFrames, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PortFrames, hash_log, true)->Unit(benchmark::kMillisecond);
BENCHMARK(StateHash)->Unit(benchmark::kMicrosecond);

}  // namespace
