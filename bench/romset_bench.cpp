// Loading a full-size ROM set (44 MB: 3.5 MB program, 32 MB graphics,
// 0.5 MB audio, 8 MB samples) from deflated zips, against unzip -p of the
// same zips to /dev/null. Inflate and CRC-32 are the floor of both; the
// "ratio" counter is the loader's time over unzip's, measured side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "bench/full_set.h"

namespace {

using bench::FullSet;

FullSet& Set() { return bench::TheFullSet(); }

std::string UnzipCommand() {
    const std::string parent = Set().dir.Path("brmkp.zip");
    return "unzip -p '" + Set().zip + "' > /dev/null && unzip -p '" + parent + "' > /dev/null";
}

double SecondsOf(auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Load(benchmark::State& state) {
    arcrun::RomSet set;
    std::string error;
    if (!arcrun::LoadRomSet(Set().zip, Set().list, set, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(set.graphics.data());
}

void Unzip(benchmark::State& state) {
    if (std::system(UnzipCommand().c_str()) != 0) state.SkipWithError("unzip failed");
}

void BM_RomSetLoad(benchmark::State& state) {
    Set();  // the set is made before the clock runs
    for (auto _ : state) Load(state);
}
BENCHMARK(BM_RomSetLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RomSetUnzip(benchmark::State& state) {
    Set();
    for (auto _ : state) Unzip(state);
}
BENCHMARK(BM_RomSetUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both, alternating, so that both see the same machine load.
void BM_RomSetLoadOverUnzip(benchmark::State& state) {
    Set();
    double loader = 0, unzip = 0;
    for (auto _ : state) {
        loader += SecondsOf([&] { Load(state); });
        unzip += SecondsOf([&] { Unzip(state); });
    }
    state.counters["loader_ms"] = 1000 * loader / double(state.iterations());
    state.counters["unzip_ms"] = 1000 * unzip / double(state.iterations());
    state.counters["ratio"] = unzip > 0 ? loader / unzip : 0;
}
BENCHMARK(BM_RomSetLoadOverUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
