// The presenter's costs for a 1080p window: the renderer path's per-frame
// effects pass (map reused) and its map build for the 1440 x 1080 rectangle
// of a 384 x 224 picture with strong CRT and curvature, and one GPU Show on
// whatever Vulkan device SDL finds (Mesa's software one here; it needs an X
// display, e.g. Xvfb). "share" is the time as a fraction of one 16.77 ms frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "port/present/present.h"
#include "port/present/present_effects.h"

namespace {

constexpr int kPictureWidth = 384, kPictureHeight = 224;

std::vector<uint32_t> Picture() {
    std::mt19937 random(1);
    std::vector<uint32_t> picture(size_t(kPictureWidth) * kPictureHeight);
    for (uint32_t& p : picture) p = random() & 0xFFFFFF;
    return picture;
}

port::EffectGeometry Strong1080p() {
    const SDL_FRect rect = port::FitPicture(1920, 1080, kPictureWidth, kPictureHeight, port::kShapeFourThree,
                                            port::kScalingSharp);
    port::EffectGeometry g;
    g.outputWidth = int(rect.w);
    g.outputHeight = int(rect.h);
    g.pictureWidth = kPictureWidth;
    g.pictureHeight = kPictureHeight;
    g.crt = 2;
    g.curvature = true;
    g.scaleX = (g.outputWidth + kPictureWidth - 1) / kPictureWidth;
    g.scaleY = (g.outputHeight + kPictureHeight - 1) / kPictureHeight;
    return g;
}

void Share(benchmark::State& state) {
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * 0.01677,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EffectsPass(benchmark::State& state) {
    const port::EffectGeometry g = Strong1080p();
    const std::vector<uint32_t> picture = Picture();
    std::vector<uint64_t> map;
    port::BuildEffectMap(g, map);
    std::vector<uint32_t> bloom, out(map.size());
    for (auto _ : state) {
        port::ApplyEffectMap(map.data(), map.size(), picture.data(), kPictureWidth, kPictureHeight, g.crt, bloom,
                             out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Share(state);
}
BENCHMARK(BM_EffectsPass)->Unit(benchmark::kMillisecond);

void BM_MapBuild(benchmark::State& state) {
    const port::EffectGeometry g = Strong1080p();
    std::vector<uint64_t> map;
    for (auto _ : state) {
        port::BuildEffectMap(g, map);
        benchmark::DoNotOptimize(map.data());
    }
    Share(state);
}
BENCHMARK(BM_MapBuild)->Unit(benchmark::kMillisecond);

void BM_GpuShow(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("present bench", 1920, 1080, 0);
    {
        port::Presenter presenter;
        std::string error;
        if (!window || !presenter.Open(window, true, error) || !presenter.device) {
            state.SkipWithError(window ? error.c_str() : SDL_GetError());
        } else {
            presenter.crt = 2;
            presenter.curvature = true;
            const std::vector<uint32_t> picture = Picture();
            const SDL_FRect rect = port::FitPicture(1920, 1080, kPictureWidth, kPictureHeight,
                                                    port::kShapeFourThree, port::kScalingSharp);
            for (auto _ : state) {
                presenter.Show(picture.data(), kPictureWidth, kPictureHeight, rect);
                SDL_WaitForGPUIdle(presenter.device);  // the frame's whole cost, not just its submission
            }
            Share(state);
        }
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_GpuShow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
