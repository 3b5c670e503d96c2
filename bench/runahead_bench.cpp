// Run-ahead's cost: a real frame through the frame driver with run-ahead 1
// and 2 as a multiple of the same frame without it (targets 2.2 and 3.3),
// the board's save and load as a share of one board frame (target 20 %),
// into run-ahead's kept vector and into a new one, and the allocations a
// warm frame makes (target none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "board/archive.h"
#include "game/game.h"
#include "port/native_port.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC sees the benchmark's registration inlined through these and warns of
// a mismatch that is not there: new above is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// This thread's processor time, so that other programs on a busy machine do
// not count.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::unique_ptr<port::Port> Started() {
    arcrun::ResetSharedState();
    auto p = std::make_unique<port::Port>();
    p->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    p->options.cpu = "interp";
    p->options.headless = true;
    p->options.autoInput = true;  // input that changes, as a player's does
    p->options.autoSeed = 3;
    std::string error;
    if (!p->Init(error)) return nullptr;
    for (int i = 0; i < 60; ++i) p->RunFrame();  // past the boot
    p->machine->sound.clear();
    return p;
}

// Seconds per frame of `frames` real frames.
double PerFrame(port::Port& p, int frames) {
    const double start = Now();
    for (int i = 0; i < frames; ++i) {
        p.RunFrame();
        p.machine->sound.clear();
    }
    return (Now() - start) / frames;
}

void RunAheadFrames(benchmark::State& state) {
    auto p = Started();
    if (!p) return state.SkipWithError("the test set did not load");
    const int ahead = int(state.range(0));
    arcrun::SetFeatureValue("run_ahead", 0);
    const double plain = PerFrame(*p, 500);
    arcrun::SetFeatureValue("run_ahead", ahead);
    PerFrame(*p, 20);  // warm: the kept buffer reaches its size
    const uint64_t allocations = g_allocations;
    const double start = Now();
    for (auto _ : state) {
        p->RunFrame();
        p->machine->sound.clear();
    }
    const double seconds = (Now() - start);
    const double iterations = double(state.iterations());
    state.counters["x_plain_frame"] = seconds / iterations / plain;
    state.counters["allocs_per_frame"] = double(g_allocations - allocations) / iterations;
    arcrun::SetFeatureValue("run_ahead", 0);
}

// One save and one load of the whole board and the game's part, as
// run-ahead makes them, as a share of one bare board frame: into the kept
// vector run-ahead reuses on every frame (0), and into a new vector each
// time (1), as a state file's save and a load's copy of the game to go back
// to are made. The allocations a save makes are counted too.
void SaveAndLoad(benchmark::State& state) {
    auto p = Started();
    if (!p) return state.SkipWithError("the test set did not load");
    const bool fresh = state.range(0) == 1;
    arcrun::Machine& m = *p->machine;
    const auto serialize = arcrun::TheGame().serialize;  // the game's part, saved after the board's
    const double frameStart = Now();
    for (int i = 0; i < 200; ++i) {
        m.RunFrame();
        m.sound.clear();
    }
    const double frame = (Now() - frameStart) / 200;
    std::vector<uint8_t> kept;
    size_t bytes = 0;
    uint64_t allocations = 0;
    const double start = Now();
    for (auto _ : state) {
        if (fresh) kept = std::vector<uint8_t>();
        kept.clear();
        const uint64_t before = g_allocations;
        arcrun::Archive save = arcrun::Archive::ForSaving(kept);
        m.Serialize(save);
        if (serialize) serialize(save);
        allocations += g_allocations - before;
        arcrun::Archive load = arcrun::Archive::ForLoading(kept, 0, 0);
        m.Serialize(load);
        if (serialize) serialize(load);
        if (!load.ok) return state.SkipWithError("the board did not load back");
        bytes = kept.size();
    }
    const double seconds = (Now() - start);
    state.counters["pct_of_board_frame"] = seconds / double(state.iterations()) / frame * 100.0;
    state.counters["bytes"] = double(bytes);
    state.counters["allocs_per_save"] = double(allocations) / double(state.iterations());
}

BENCHMARK(RunAheadFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SaveAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
