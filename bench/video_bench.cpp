// Rendering cost of a busy frame: all three scroll layers full of opaque
// tiles and a full object table of 1024 entries, 224 lines plus the
// end-of-frame pass. The "share" counter is the frame's time as a fraction
// of one real frame (16.77 ms).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/video/video.h"

namespace {

using namespace arcrun;

struct BusyFrame {
    std::vector<uint8_t> gfx = std::vector<uint8_t>(17 << 20);
    std::vector<uint8_t> vram = std::vector<uint8_t>(kVideoRamSize);
    uint16_t videoRegs[32] = {};
    uint16_t controlRegs[32] = {};
    uint16_t objectRegs[6] = {};
    std::vector<uint8_t> bank = std::vector<uint8_t>(8192);
    std::vector<uint32_t> picture = std::vector<uint32_t>(224 * 512);
    Video video;

    BusyFrame(int wide, int blocks) {
        std::mt19937 rng(12345);
        uint64_t x = 88172645463325252ull;  // xorshift: fast enough for 17 MB
        for (uint8_t& b : gfx) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            b = uint8_t(x >> 24);
        }
        for (uint8_t& b : vram) b = uint8_t(rng());
        videoRegs[1] = 0x000;  // maps at 0, 0x4000, 0x8000
        videoRegs[2] = 0x040;
        videoRegs[3] = 0x080;
        videoRegs[4] = 0x100;  // row-scroll table
        videoRegs[5] = 0x200;  // palette
        videoRegs[17] = 0x0D;  // layers 2, 3 on, row scroll on
        for (int r = 6; r <= 11; ++r) videoRegs[r] = uint16_t(rng());
        controlRegs[0x13] = 0x390E;
        controlRegs[0x18] = 0x3F;
        objectRegs[2] = 0x7530;
        // 1024 objects of 1 to `blocks` tiles each way, anywhere on screen.
        for (int i = 0; i < 1024; ++i) {
            const uint16_t w0 = uint16_t((rng() % 8) << 13 | (rng() % 420));
            const uint16_t w1 = uint16_t(rng() % 240);
            const uint16_t code = uint16_t(rng() % 0x7000);
            const uint16_t attr = uint16_t((rng() % blocks) << 12 | (rng() % blocks) << 8 | (rng() & 0x7F));
            const uint16_t words[4] = {w0, w1, code, attr};
            for (int k = 0; k < 4; ++k) {
                bank[8 * i + 2 * k] = uint8_t(words[k] >> 8);
                bank[8 * i + 2 * k + 1] = uint8_t(words[k]);
            }
        }
        video.graphics = gfx.data();
        video.graphicsSize = gfx.size();
        video.videoRam = vram.data();
        video.videoRegisters = videoRegs;
        video.controlRegisters = controlRegs;
        video.objectRegisters = objectRegs;
        video.wide = wide;
        if (wide) {
            video.mirrorHoles = 1;
            video.fadeMargins = 1;
            video.squareMargins = 1;
            video.flashCheck = 1;
        }
        video.CopyPalette();
        video.LatchObjects(bank.data());
    }

    void Frame() {
        const int pitch = 384 + 2 * video.wide;
        for (int row = 0; row < 224; ++row) video.RenderLine(row, picture.data() + row * pitch);
        video.FinishPicture(picture.data());
    }
};

void Run(benchmark::State& state, int wide, int blocks) {
    BusyFrame frame(wide, blocks);
    for (auto _ : state) {
        frame.Frame();
        benchmark::DoNotOptimize(frame.picture.data());
    }
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * 0.01677,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Objects of one tile: about 70 of them on every line.
void BM_BusyFrame(benchmark::State& state) { Run(state, 0, 1); }
void BM_BusyFrameWide64(benchmark::State& state) { Run(state, 64, 1); }
// Blocks of up to 4 x 4 tiles: about 17 times the line's width in object
// pixels, far past what a real frame shows.
void BM_OverloadedFrame(benchmark::State& state) { Run(state, 0, 4); }

BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyFrameWide64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverloadedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
void BM_LayersOnly(benchmark::State& state) {
    BusyFrame frame(0, 1);
    frame.video.layerMask = 14;
    for (auto _ : state) {
        frame.Frame();
        benchmark::DoNotOptimize(frame.picture.data());
    }
}
void BM_ObjectsOnly(benchmark::State& state) {
    BusyFrame frame(0, 1);
    frame.video.layerMask = 1;
    for (auto _ : state) {
        frame.Frame();
        benchmark::DoNotOptimize(frame.picture.data());
    }
}
BENCHMARK(BM_LayersOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectsOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
