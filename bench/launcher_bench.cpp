// The launcher's ROM-set check against the loader it wraps: check_rom_set
// on a full-size set (44 MB in deflated zips) over arcrun::LoadRomSet of the
// same set alone. The "ratio" counter is measured side by side; the check
// should cost no more than the load (target: at most 1.05).
// With the game program built, also the App's constructor (feature list from
// the real program, the test set checked) over output_of plus LoadRomSet of
// the same set, side by side (target: at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/rom_list_texts.h"
#include "board/romset.h"
#include "launcher/app.h"
#include "launcher/game_process.h"
#include "launcher/description.h"
#include "bench/full_set.h"

namespace {

using bench::FullSet;

FullSet& Set() { return bench::TheFullSet(); }

launcher::GameInfo InfoOf(const FullSet& set) {
    return {"brmark", "Brawlmark", "brmark", "brmkp", "Brawlmark",
            set.program.c_str(), set.graphics.c_str(), set.audio.c_str(), set.samples.c_str(), ""};
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_CheckRomSet(benchmark::State& state) {
    FullSet& set = Set();
    const launcher::GameInfo info = InfoOf(set);
    double check = 0, load = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const launcher::FileCheck result = launcher::check_rom_set(info, set.zip);
        auto t1 = std::chrono::steady_clock::now();
        arcrun::RomSet images;
        std::string error;
        const bool loaded = arcrun::LoadRomSet(set.zip, set.list, images, error);
        auto t2 = std::chrono::steady_clock::now();
        if (result.state != 0 || !loaded) state.SkipWithError("the set did not load");
        check += Seconds(t1 - t0);
        load += Seconds(t2 - t1);
    }
    state.counters["ratio"] = load > 0 ? check / load : 0;
}
BENCHMARK(BM_CheckRomSet)->Unit(benchmark::kMillisecond)->MinTime(3);

#ifdef BRMARK_BIN_DIR
void BM_AppConstructor(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The App looks for the game program beside its own program: this one.
    const fs::path app = base_path() / "brmark_app";
    std::error_code ec;
    if (!fs::exists(app)) fs::create_hard_link(fs::path(BRMARK_BIN_DIR) / "brmark_app", app, ec);
    if (ec) fs::copy_file(fs::path(BRMARK_BIN_DIR) / "brmark_app", app, ec);
    arcrun::testing::TempDir home;
    setenv("BRMARK_HOME", home.Path().c_str(), 1);
    const std::string zip = BRMARK_ROMSET_DIR "/brmark.zip";
    std::ofstream(home.Path("launcher.ini")) << "[launcher]\npreset_chosen=1\n[game]\nrom=" << zip << "\n";
    arcrun::RomList list;
    std::string error;
    arcrun::ParseRomList(arcrun::kRomListProgram, arcrun::kRomListGraphics, arcrun::kRomListAudio,
                         arcrun::kRomListSamples, arcrun::kRomSetName, arcrun::kRomParentName, list, error);
    double built = 0, parts = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t features = 0;
        int32_t check = 2;
        {
            App a(nullptr);
            features = a.slots[0]->features.size();
            check = a.slots[0]->check_state;
        }
        auto t1 = std::chrono::steady_clock::now();
        const std::string text = GameProcess::output_of(app, {"--list-features"});
        arcrun::RomSet images;
        const bool loaded = arcrun::LoadRomSet(zip, list, images, error);
        auto t2 = std::chrono::steady_clock::now();
        if (features == 0 || check != 0 || text.empty() || !loaded) state.SkipWithError("the App is not set up");
        built += Seconds(t1 - t0);
        parts += Seconds(t2 - t1);
    }
    state.counters["ratio"] = parts > 0 ? built / parts : 0;
}
BENCHMARK(BM_AppConstructor)->Unit(benchmark::kMillisecond)->MinTime(3);
#endif

}  // namespace
