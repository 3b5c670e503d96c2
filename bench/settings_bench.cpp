// What the settings layer costs a frame: the feature lookups that training,
// display and run-ahead code make, and republishing an unchanged HUD.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "tests/game/registry_fixture.h"

namespace {

constexpr double kFrameSeconds = 16.77e-3;

void RegisterAll() {
    arcrun::ResetSharedState();
    for (const arcrun::fixture::Row& row : arcrun::fixture::kRegistry)
        arcrun::TheGame().features.push_back({row.key, row.section, "", "", row.flags, {}});
    arcrun::TheGame().aidsActive = arcrun::fixture::FixtureTrainingActive;
    arcrun::LoadFeatures("", "training_mode,training_hitboxes,training_frame_meter,run_ahead=1,window_size=2");
}

// Time per iteration as a share of one 16.77 ms frame: the reported
// "frame_share" (a time in the counter's unit) read as seconds is the
// fraction, so 0.001 s means 0.1 % of a frame.
void FrameShare(benchmark::State& state) {
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void FeatureLookups(benchmark::State& state) {
    RegisterAll();
    // Short and long keys, aids behind the gate and plain features.
    const char* const keys[] = {"run_ahead", "training_combo_readout", "training_hitboxes", "window_size",
                                "dummy_replay_any", "training_frame_meter", "display_crt", "training_mode"};
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < 200; ++i) sum += arcrun::FeatureValue(keys[i & 7]);
        benchmark::DoNotOptimize(sum);
    }
    FrameShare(state);
}
BENCHMARK(FeatureLookups);

void UnchangedHud(benchmark::State& state) {
    std::vector<arcrun::HudBox> boxes;
    for (int i = 0; i < 40; ++i) boxes.push_back({i * 9, 40 + i, 30, 60, 255, 0, 0, 96});
    std::vector<arcrun::HudLine> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back({i & 1 ? 0.97f : 0.03f, 0.1f + 0.03f * static_cast<float>(i), i & 1 ? 1 : -1,
                         "Startup 5  Active 3  Recovery 12  +" + std::to_string(i)});
    arcrun::SetBoxes(boxes);
    arcrun::SetHud(lines);
    for (auto _ : state) {
        // The writers build fresh lists each frame; the copies are part of it.
        arcrun::SetBoxes(boxes);
        arcrun::SetHud(lines);
    }
    if (arcrun::Boxes().size() != 40) state.SkipWithError("boxes lost");
    FrameShare(state);
}
BENCHMARK(UnchangedHud);

void FrameOfSettings(benchmark::State& state) {
    RegisterAll();
    std::vector<arcrun::HudBox> boxes(40, arcrun::HudBox{1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<arcrun::HudLine> lines(20, arcrun::HudLine{0.5f, 0.5f, 0, "2 hits  34 damage"});
    const char* const keys[] = {"run_ahead", "training_combo_readout", "training_hitboxes", "window_size",
                                "dummy_replay_any", "training_frame_meter", "display_crt", "training_mode"};
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < 200; ++i) sum += arcrun::FeatureValue(keys[i & 7]);
        benchmark::DoNotOptimize(sum);
        arcrun::SetBoxes(boxes);
        arcrun::SetHud(lines);
    }
    FrameShare(state);
}
BENCHMARK(FrameOfSettings);

}  // namespace
