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

#include "board/romset.h"
#include "tests/board/romset_fixture.h"

namespace {

using arcrun::testing::Bytes;

// ROM-like data that deflates to about half: runs, a small alphabet and
// some noise.
Bytes RomLike(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    size_t i = 0;
    while (i < size) {
        const uint32_t r = next();
        const size_t run = 1 + (r >> 28);
        const uint8_t v = (r & 0x300) ? uint8_t(r & 0x0F) : uint8_t(r >> 16);
        for (size_t k = 0; k < run && i < size; ++k) b[i++] = (r & 0x400) ? v : uint8_t(next());
    }
    return b;
}

std::string Name(char role, int i) {
    std::string name(1, role);
    name += std::to_string(i);
    return name;
}

struct FullSet {
    arcrun::testing::TempDir dir;
    arcrun::RomList list;
    std::string zipPath;
    std::string unzipCommand;

    FullSet() {
        std::vector<arcrun::testing::Member> own, parent;
        std::string program, graphics, audio, samples;
        uint32_t seed = 1;
        auto add = [&](std::vector<arcrun::testing::Member>& zip, std::string& text, const std::string& name,
                       size_t size) {
            Bytes data = RomLike(size, seed++);
            text += name + ":" + arcrun::testing::Hex(arcrun::testing::Crc(data)) + " ";
            zip.push_back({name, std::move(data), true, 6});
        };
        for (int i = 0; i < 7; ++i) add(own, program, Name('p', i), 0x80000);
        // Three groups of four: 16 MB, 8 MB and 8 MB of graphics.
        for (int i = 0; i < 12; ++i) add(own, graphics, Name('g', i), i < 4 ? 0x400000 : 0x200000);
        for (int i = 0; i < 2; ++i) add(own, audio, Name('a', i), 0x40000);
        for (int i = 0; i < 2; ++i) add(parent, samples, Name('s', i), 0x400000);
        dir.Write("brmark.zip", arcrun::testing::MakeZip(own));
        dir.Write("brmkp.zip", arcrun::testing::MakeZip(parent));
        std::string error;
        arcrun::ParseRomList(program.c_str(), graphics.c_str(), audio.c_str(), samples.c_str(), "brmark", "brmkp",
                             list, error);
        zipPath = dir.Path("brmark.zip");
        unzipCommand = "unzip -p '" + zipPath + "' > /dev/null && unzip -p '" + dir.Path("brmkp.zip") +
                       "' > /dev/null";
    }
};

FullSet& Set() {
    static FullSet set;
    return set;
}

double SecondsOf(auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Load(benchmark::State& state) {
    arcrun::RomSet set;
    std::string error;
    if (!arcrun::LoadRomSet(Set().zipPath, Set().list, set, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(set.graphics.data());
}

void Unzip(benchmark::State& state) {
    if (std::system(Set().unzipCommand.c_str()) != 0) state.SkipWithError("unzip failed");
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
