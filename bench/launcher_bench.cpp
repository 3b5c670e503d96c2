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
#include "tests/board/romset_fixture.h"

namespace {

using arcrun::testing::Bytes;

// ROM-like bytes that deflate to about half.
Bytes RomLike(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t i = 0; i < size;) {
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
    std::string program, graphics, audio, samples, zip;
    arcrun::RomList list;

    FullSet() {
        std::vector<arcrun::testing::Member> own, parent;
        uint32_t seed = 1;
        auto add = [&](std::vector<arcrun::testing::Member>& to, std::string& text, std::string name, size_t size) {
            Bytes data = RomLike(size, seed++);
            if (!text.empty()) text += ' ';
            text += name;
            text += ':';
            text += arcrun::testing::Hex(arcrun::testing::Crc(data));
            to.push_back({std::move(name), std::move(data), true, 6});
        };
        for (int i = 0; i < 7; ++i) add(own, program, Name('p', i), 0x80000);
        for (int i = 0; i < 12; ++i) add(own, graphics, Name('g', i), i < 4 ? 0x400000 : 0x200000);
        for (int i = 0; i < 2; ++i) add(own, audio, Name('a', i), 0x40000);
        for (int i = 0; i < 2; ++i) add(parent, samples, Name('s', i), 0x400000);
        dir.Write("brmark.zip", arcrun::testing::MakeZip(own));
        dir.Write("brmkp.zip", arcrun::testing::MakeZip(parent));
        zip = dir.Path("brmark.zip");
        std::string error;
        arcrun::ParseRomList(program.c_str(), graphics.c_str(), audio.c_str(), samples.c_str(), "brmark", "brmkp",
                             list, error);
    }
    launcher::GameInfo Info() const {
        return {"brmark", "Brawlmark", "brmark", "brmkp", "Brawlmark",
                program.c_str(), graphics.c_str(), audio.c_str(), samples.c_str(), ""};
    }
};

FullSet& Set() {
    static FullSet set;
    return set;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_CheckRomSet(benchmark::State& state) {
    FullSet& set = Set();
    const launcher::GameInfo info = set.Info();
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
