// The open menu's drawing: the full first page of the game menu over a
// 896 x 672 background, in English and in Japanese (system font). "share" is
// one Draw as a fraction of a 16.77 ms frame; the menu redraws at most every
// 8 ms, so it must stay well under that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/game.h"
#include "port/menu/menu.h"
#include "port/port_features.h"

namespace {

constexpr double kFrameSeconds = 0.016768;

void NoOp(arcrun::Machine&) {}

// The registry as the game program fills it, as far as the menu shows it.
void Register() {
    arcrun::Game& game = arcrun::TheGame();
    game = arcrun::Game{};
    game.soundCount = 64;
    game.groups.push_back({"Alternative modes", "", "Modes beyond the original arcade game.", true});
    game.groups.push_back(
        {"Training mode", "Alternative modes", "Practise against a second player or a basic dummy.", false});
    game.commands.push_back({"training_start", "Training mode", "Start", "", NoOp, 0});
    game.commands.push_back({"training_restart", "Training mode", "Start over", "", NoOp, 1});
    game.features.push_back({"training_mode", "Training mode", "Training session", "", arcrun::kFeatureSession, {}});
    game.features.push_back({"dummy_record", "Dummy", "Record", "", arcrun::kFeatureExclusive, {}});
    game.features.push_back({"wall_helper", "Display", "Wall helper", "", 0, {}});
    port::RegisterPortFeatures();
    arcrun::LoadFeatures("", "");
}

void DrawFirstPage(benchmark::State& state, int language) {
    Register();
    arcrun::SetFeatureValue("interface_language", language);
    port::Menu menu;
    menu.Open(true);
    const int w = 896, h = 672;
    std::vector<unsigned> background(size_t(w) * h);
    for (size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | unsigned(i * 2654435761u >> 8);
    std::vector<unsigned> picture(background.size());
    double seconds = 0;
    for (auto _ : state) {
        picture = background;  // as the window copies the background first
        const auto start = std::chrono::steady_clock::now();
        menu.menu.Draw(picture.data(), w, h);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["share"] = seconds / double(state.iterations()) / kFrameSeconds;
    arcrun::ResetSharedState();
}

void BM_MenuDrawEnglish(benchmark::State& state) { DrawFirstPage(state, 0); }
void BM_MenuDrawJapanese(benchmark::State& state) { DrawFirstPage(state, 3); }

BENCHMARK(BM_MenuDrawEnglish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDrawJapanese)->Unit(benchmark::kMicrosecond);

}  // namespace
