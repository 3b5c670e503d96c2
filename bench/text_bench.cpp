// Text and HUD drawing costs. "share" is one iteration's time as a fraction
// of one real frame (16.77 ms); "allocations" counts heap allocations per
// iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "game/game.h"
#include "port/menu/hud.h"
#include "port/menu/menu_text.h"
#include "shared/menu_words.h"

namespace {
// Measure reads this before and after the body and keeps the difference, so allocations made while
// a benchmark sets up are not reported. Relaxed order is enough because only the number matters
// and no other data is handed over with it.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the allocation function for the whole program, so memory taken inside strings and
// vectors is counted too. A size of 0 asks malloc for 1 byte, since malloc(0) may return null,
// which would be thrown here as bad_alloc.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory came from malloc, so it must go back through free, which also accepts null.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kFrameSeconds = 0.016768;

// Reports the share of a frame and the allocations of one iteration.
template <typename Body>
void Measure(benchmark::State& state, Body body) {
    double seconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        body();
        // Only the body lies between the two clock readings, so the cost of the loop itself stays
        // out of the share.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    const double n = static_cast<double>(state.iterations());
    // Mean seconds per iteration over the frame time: 167.68 microseconds give a share of 0.01.
    state.counters["share"] = seconds / n / kFrameSeconds;
    state.counters["allocations"] = static_cast<double>(allocations) / n;
}

void AsciiLine(benchmark::State& state) {
    std::vector<uint32_t> picture(384 * 224, 0xFF000000u);
    const recomp::text::Canvas canvas{picture.data(), 384, 224};
    const char* line = "Player 1 wins 12 rounds in 3:45 (Hard) !";  // 40 bytes
    Measure(state, [&] {
        canvas.Text(20, 100, 1, 0, recomp::text::Color{255, 255, 255, 255}, line);
        benchmark::DoNotOptimize(picture.data());
    });
}
BENCHMARK(AsciiLine);

// One menu drawing's worth of Japanese: 30 texts at 16 pixels.
void JapaneseMenuTexts(benchmark::State& state) {
    std::vector<uint32_t> picture(384 * 224, 0xFF000000u);
    const recomp::text::Canvas canvas{picture.data(), 384, 224};
    std::vector<std::string> texts;
    // The strings are built before Measure starts, so their allocations do not count. The word
    // table needs at least 30 rows.
    for (int row = 0; row < 30; ++row) texts.emplace_back(port::MenuWords()[row][port::kJapanese]);
    Measure(state, [&] {
        float y = 0;
        for (const std::string& t : texts) {
            canvas.Text(20, y, 2, 0, recomp::text::Color{255, 255, 255, 255}, t.c_str());
            // The 30 texts land at 0, 7 and so on up to 203; a 31st would start again at the top.
            y = y > 200 ? 0 : y + 7;
        }
        benchmark::DoNotOptimize(picture.data());
    });
}
BENCHMARK(JapaneseMenuTexts);

// A full training HUD: 20 lines and 90 boxes on the wide picture.
void TrainingHud(benchmark::State& state) {
    std::vector<arcrun::HudBox> boxes;
    for (int i = 0; i < 80; ++i) boxes.push_back({64 + i * 5, 200, 4, 8, 60, 200, 60, 255});
    for (int i = 0; i < 10; ++i) boxes.push_back({100 + i * 30, 60, 40, 90, 0, 80, 255, 48});
    std::vector<arcrun::HudLine> lines;
    for (int i = 0; i < 10; ++i) {
        lines.push_back({0.03f, 0.2f + 0.06f * i, -1, "236 LP " + std::to_string(i) + "f"});
        lines.push_back({0.97f, 0.2f + 0.06f * i, 1, "4 HK " + std::to_string(i * 3) + "f"});
    }
    // The lists are handed over once, outside the timing, so the counters show drawing alone and
    // not the building of 20 strings.
    arcrun::SetBoxes(boxes);
    arcrun::SetHud(lines);
    std::vector<uint32_t> picture(512 * 224, 0xFF402010u);
    Measure(state, [&] {
        port::DrawHud(picture.data(), 512, 224);
        benchmark::DoNotOptimize(picture.data());
    });
}
BENCHMARK(TrainingHud);

}  // namespace
