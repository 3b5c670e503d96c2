// The launcher pages' work against what it stands on:
// - the feature list with 200 generated features and a two-word search
//   (rows, words, matching, groups), as a share of a 60 Hz frame
//   ("frame_share"), and the whole features page drawn with Dear ImGui
//   (target at most 0.1);
// - a frame with the browser open on a folder of 10,000 files, as a share of
//   a 60 Hz frame (target at most 0.25);
// - App::list_folder on a folder of 10,000 files over a bare directory walk
//   and sort of the same names ("ratio", target at most 1.5);
// - the game finder on the full-size set over arcrun::LoadRomSet of the same
//   set ("ratio", target at most 1.1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/full_set.h"
#include "board/romset/romset.h"
#include "launcher/app.h"
#include "launcher/ui.h"
#include "launcher/feature_search.h"
#include "launcher/library.h"
#include "tests/board/romset/romset_fixture.h"

namespace {

namespace fs = std::filesystem;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An App over one game with no game program, its player folder in dir.
std::unique_ptr<App> MakeApp(const arcrun::testing::TempDir& dir, std::vector<Target> served = targets(),
                             const launcher::Library* library = nullptr) {
    setenv("BRMARK_HOME", dir.Path().c_str(), 1);
    for (Target& t : served) t.folder = dir.Path();
    return std::make_unique<App>(nullptr, std::move(served), library);
}

// The first slot's 200 made-up features, and a search that narrows them.
void GiveFeatures(App& app) {
    App::Slot& slot = *app.slots[0];
    for (int i = 0; i < 200; ++i) {
        recomp::FeatureInfo f{"feature_" + std::to_string(i), "Section " + std::to_string(i % 12),
                              "Feature number " + std::to_string(i), "What feature " + std::to_string(i) +
                              " does, told in a sentence or two like the game's own.", 0, {}};
        if (i % 3 == 0) f.choices = {"Off", "Some", "All of it"};
        slot.features.push_back(std::move(f));
    }
    std::snprintf(app.search_text, sizeof app.search_text, "Number 1");
}

void BM_FeatureList(benchmark::State& state) {
    arcrun::testing::TempDir dir;
    std::unique_ptr<App> app = MakeApp(dir);
    GiveFeatures(*app);
    double total = 0;
    size_t shown_total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<App::FeatureRow> rows = app->feature_rows(0);
        const std::vector<std::string> words = launcher::search_words(app->search_text);
        std::vector<const recomp::FeatureInfo*> features;
        std::vector<bool> shown;
        size_t count = 0;
        for (const App::FeatureRow& row : rows) {
            features.push_back(row.feature);
            shown.push_back(launcher::feature_matches(*row.feature, words));
            count += shown.back();
        }
        const std::string line = launcher::match_line(count, rows.size());
        const std::vector<launcher::FeatureGroup> groups = launcher::feature_groups(features, shown);
        for (const launcher::FeatureGroup& g : groups) benchmark::DoNotOptimize(launcher::upper(g.section));
        benchmark::DoNotOptimize(line);
        total += Seconds(std::chrono::steady_clock::now() - t0);
        shown_total = count;
    }
    if (shown_total == 0 || shown_total == 200) state.SkipWithError("the search did not narrow the list");
    state.counters["frame_share"] = total / double(state.iterations()) / (1.0 / 60.0);
}
BENCHMARK(BM_FeatureList)->Unit(benchmark::kMicrosecond);

// A Dear ImGui context with the launcher's fonts and style and no window.
struct Frames {
    Frames() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(980, 660);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;  // glyphs baked on demand, never uploaded
        ui::load_fonts();
        ui::set_dark(false);
        ui::apply_style(1.0f);
    }
    ~Frames() { ImGui::DestroyContext(); }
    template <typename Body>
    void Frame(Body body) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ui::begin_frame(1.0f / 60);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
    // One frame of `body` per iteration; the mean as a share of a 60 Hz frame.
    template <typename Body>
    void Time(benchmark::State& state, Body body) {
        double total = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            Frame(body);
            total += Seconds(std::chrono::steady_clock::now() - t0);
        }
        state.counters["frame_share"] = total / double(state.iterations()) / (1.0 / 60.0);
    }
};

void BM_FeaturesPageDrawn(benchmark::State& state) {
    arcrun::testing::TempDir dir;
    std::unique_ptr<App> app = MakeApp(dir);
    app->slots[0]->features_error.clear();
    GiveFeatures(*app);
    Frames frames;
    for (int i = 0; i < 3; ++i) frames.Frame([&] { app->features_page(720); });
    frames.Time(state, [&] { app->features_page(720); });
}
BENCHMARK(BM_FeaturesPageDrawn)->Unit(benchmark::kMicrosecond);

void BM_BrowserOpen(benchmark::State& state) {
    arcrun::testing::TempDir dir;
    const fs::path folder = fs::path(dir.Path()) / "many";
    fs::create_directories(folder);
    for (int i = 0; i < 10000; ++i) std::ofstream(folder / ("A long file name of a game set " + std::to_string(i) + ".zip"));
    std::unique_ptr<App> app = MakeApp(dir);
    app->open_browser(0, false);
    app->list_folder(folder);
    Frames frames;
    for (int i = 0; i < 3; ++i) frames.Frame([&] { app->browser(); });
    if (!ImGui::IsPopupOpen("##browse", ImGuiPopupFlags_AnyPopupId)) state.SkipWithError("the browser did not open");
    frames.Time(state, [&] { app->browser(); });
}
BENCHMARK(BM_BrowserOpen)->Unit(benchmark::kMicrosecond);

void BM_ListFolder(benchmark::State& state) {
    arcrun::testing::TempDir dir;
    const fs::path folder = fs::path(dir.Path()) / "many";
    fs::create_directories(folder);
    for (int i = 0; i < 10000; ++i) {
        const char* ext = i % 4 == 0 ? ".txt" : ".zip";
        std::ofstream(folder / ("Game " + std::to_string(i * 7919 % 10007) + ext));
    }
    std::unique_ptr<App> app = MakeApp(dir);
    double listed = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        app->list_folder(folder);
        const auto t1 = std::chrono::steady_clock::now();
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        const auto t2 = std::chrono::steady_clock::now();
        if (app->browse_entries.size() != 7500 || names.size() != 10000) state.SkipWithError("wrong listing");
        listed += Seconds(t1 - t0);
        bare += Seconds(t2 - t1);
    }
    state.counters["ratio"] = bare > 0 ? listed / bare : 0;
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

void BM_Finder(benchmark::State& state) {
    bench::FullSet& set = bench::TheFullSet();
    static const std::string program = set.program, graphics = set.graphics, audio = set.audio,
                             samples = set.samples;
    const launcher::GameInfo info{"brmark", "Brawlmark", "brmark", "brmkp", "Brawlmark", program.c_str(),
                                  graphics.c_str(), audio.c_str(), samples.c_str(), ""};
    launcher::Description d = launcher::describe();
    d.check = [info](const std::string& path) { return launcher::check_rom_set(info, path); };
    d.candidates = [info](const fs::path& folder) { return launcher::rom_set_candidates(info, folder); };
    d.nearby = nullptr;
    // The finder serves games whose program is beside the launcher: here a
    // file of that name beside this program (it lists no features).
    const std::string short_name = "w28bench" + std::to_string(getpid());
    const fs::path placed = program_path(short_name);
    std::ofstream(placed).put('\n');
    Target t;
    t.description = &d;
    t.id = "a";
    t.title = "A";
    t.short_name = short_name;
    t.game_section = "game.a";
    t.video_section = "video.a";
    static const launcher::Library texts{"", "", "", ""};
    arcrun::testing::TempDir dir;
    std::unique_ptr<App> app = MakeApp(dir, {t}, &texts);
    const std::string folder = fs::path(set.zip).parent_path().string();
    double found = 0, load = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        app->find_in(folder);
        while (app->finding.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto t1 = std::chrono::steady_clock::now();
        arcrun::RomSet images;
        std::string error;
        const bool loaded = arcrun::LoadRomSet(set.zip, set.list, images, error);
        const auto t2 = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(app->mutex);
            if (app->found.size() != 1 || !loaded) state.SkipWithError("the set was not found");
            app->found.clear();
            app->found_ready = false;
        }
        found += Seconds(t1 - t0);
        load += Seconds(t2 - t1);
    }
    app.reset();
    std::error_code ec;
    fs::remove(placed, ec);
    state.counters["ratio"] = load > 0 ? found / load : 0;
}
BENCHMARK(BM_Finder)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
