// The launcher's ROM-set check against the loader it wraps: check_rom_set
// on a full-size set (44 MB in deflated zips) over arcrun::LoadRomSet of the
// same set alone. The "ratio" counter is measured side by side; the check
// should cost no more than the load (target: at most 1.05).
// With the game program built, also the App's constructor (feature list from
// the real program, the test set checked) over output_of plus LoadRomSet of
// the same set, side by side (target: at most 1.2).
// The window: App::frame with Dear ImGui's rendering on SDL's software
// renderer at 980 x 660, per page, as a share of a 60 Hz frame ("share",
// target at most 0.25); and brmark-launcher's processor time per wall
// second on a display (DISPLAY), idle and while a stand-in game runs
// ("cpu", target at most 0.02 each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/romset/rom_list_texts.h"
#include "board/romset/romset.h"
#include "launcher/app.h"
#include "launcher/game_process.h"
#include "launcher/description.h"
#include "bench/full_set.h"
#include "launcher/platform/process.h"
#include "launcher/ui.h"
#include "tests/launcher/render_fixture.h"

#include <SDL3/SDL.h>
#include <unistd.h>

#include <csignal>
#include <iterator>
#include <sstream>
#include <thread>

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
            // The feature list comes in on a thread: the App is set up
            // once it has been taken.
            while (a.listing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            a.take_listed();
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

void BM_WindowFrame(benchmark::State& state) {
    arcrun::testing::TempDir home;
    setenv("BRMARK_HOME", home.Path().c_str(), 1);
    launcher_test::Renderer r;
    App app(r.window);
    app.selected = int32_t(state.range(0));
    for (int i = 0; i < 10; ++i) r.Frames(app, 1);  // fonts baked, values settled
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        r.Draw(app);
        SDL_RenderPresent(r.renderer);
        spent += Seconds(std::chrono::steady_clock::now() - t0);
    }
    state.counters["share"] = spent / double(state.iterations()) * 60.0;
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef BRMARK_LAUNCHER_BENCH_DIR
// Processor seconds of a child so far, from /proc.
double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// brmark-launcher beside a stand-in game that runs 10 s (and then ends by
// itself); with `play` a press script starts it. Measured over 4 s after
// 4 s of settling.
void LauncherCpu(benchmark::State& state, bool play) {
    namespace fs = std::filesystem;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (DISPLAY)");
        return;
    }
    arcrun::testing::TempDir dir;
    const fs::path folder = fs::path(dir.Path()) / "game";
    fs::create_directories(folder);
    fs::copy_file(fs::path(BRMARK_LAUNCHER_BENCH_DIR) / "bin" / "brmark-launcher", folder / "brmark-launcher");
    fs::copy_file(fs::path(BRMARK_LAUNCHER_BENCH_DIR) / "tests" / "launcher_helpers" / "launcher_standin",
                  folder / "brmark_app");
    setenv("BRMARK_HOME", dir.Path("home").c_str(), 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("STANDIN_SLEEP_MS", "10000", 1);
    fs::create_directories(dir.Path("home"));
    std::ofstream(dir.Path("home/launcher.ini")) << "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n";
    std::vector<std::string> words;
    if (play) words = {"--press", "rrddddde"};
    for (auto _ : state) {
        pid_t pid = 0;
        if (launcher::platform::spawn({folder / "brmark-launcher", words, dir.Path(), -1, -1}, pid) != 0) {
            state.SkipWithError("brmark-launcher did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double before = ProcessorSeconds(pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double cpu = ProcessorSeconds(pid) - before;
        const double wall = Seconds(std::chrono::steady_clock::now() - t0);
        kill(pid, SIGTERM);
        launcher::platform::wait_for(pid);
        state.counters["cpu"] = cpu / wall;
    }
    if (play && !fs::exists(dir.Path("home/logs/game.log"))) state.SkipWithError("the game did not start");
}
void BM_LauncherIdleCpu(benchmark::State& state) { LauncherCpu(state, false); }
void BM_LauncherCpuWhileAGameRuns(benchmark::State& state) { LauncherCpu(state, true); }
BENCHMARK(BM_LauncherIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LauncherCpuWhileAGameRuns)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace