// Cost of the QSound chip: one iteration is one second of sound (24038
// steps) with all 16 voices playing, echo on.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/qsound/qsound.h"

namespace {

void BM_QSoundSecond(benchmark::State& st) {
    std::vector<uint8_t> rom(0x400000);
    // 37 is odd, so each aligned 256-byte run holds every byte value once; the shift moves the
    // pattern on by one every 512 bytes.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
    arcrun::QSound q;
    q.samples = rom.data();
    q.sampleSize = rom.size();
    for (int v = 0; v < 16; ++v) {
        // A voice's bank sits in the first register of the voice before it, hence the wrap: v = 0
        // writes register 120, v = 1 writes register 0.
        q.WriteRegister(static_cast<uint8_t>(8 * ((v + 15) % 16)), static_cast<uint16_t>(v % 4));
        q.WriteRegister(static_cast<uint8_t>(8 * v + 2), static_cast<uint16_t>(0x800 + 0x40 * v));
        q.WriteRegister(static_cast<uint8_t>(8 * v + 4), 0x4000);
        q.WriteRegister(static_cast<uint8_t>(8 * v + 5), 0x7000);
        q.WriteRegister(static_cast<uint8_t>(8 * v + 6), 0x0800);
        q.WriteRegister(static_cast<uint8_t>(0x80 + v), static_cast<uint16_t>(0x110 + 2 * v));
        q.WriteRegister(static_cast<uint8_t>(0xBA + v), 0x0400);
    }
    q.WriteRegister(0x93, 0x1000);
    q.WriteRegister(0xD9, 1800);
    int16_t out[2];
    int64_t sink = 0;
    for (auto _ : st) {
        for (int i = 0; i < 24038; ++i) {
            q.Step(out);
            // Both channels feed the sink, so neither output goes unused.
            sink += out[0] ^ out[1];
        }
        benchmark::DoNotOptimize(sink);
    }
    // Items are steps: items/s divided by 24038 gives the multiple of real time.
    st.SetItemsProcessed(st.iterations() * 24038);
}
BENCHMARK(BM_QSoundSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
