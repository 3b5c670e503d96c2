// Cost of the sound driver: one iteration is one emulated second (250 timer
// ticks) with music on all 16 voices (a note every other sequencer tick,
// vibrato, tremolo and a moving effect pan) and an ADPCM sound repeating.
// The per-frame figure is the time divided by 59.637.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/driver/driver.h"
#include "tests/board/sound_image.h"

namespace {

using arcrun::sounddata::SoundImage;

SoundImage BusyImage() {
    SoundImage img;
    img.Command(0, 0x4100);
    img.bytes[0x4100] = 0;
    for (unsigned v = 0; v < 16; ++v) img.BeWord(0x4101 + 2 * v, 0x40);
    // Set-up, then a loop of two notes and two waits that never ends.
    img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0xC6, 0x01, 0xE1, 0x03, 0xC5, 0x02, 0xE2, 0x02, 0xD0,
                          0x8C, 0x30, 0x01, 0x02, 0x8D, 0x34, 0x01, 0x02, 0xD4, 0x00});
    img.Command(1, 0x4300);
    img.Bytes(0x4300, {0x90, 0x85, 0x02, 0x00, 0x02});
    img.AdpcmRecord(2, 3, 0x0100, 0x2000);
    img.Instrument(0, 0x8001, 0, 1, 1, 1, 1, 1);
    img.Sample(1, 2, 0x1000, 0x1800, 0x2000, 60);
    for (unsigned i = 0; i < 128; ++i) {
        img.TableWord(0x3685, i, 0x4000);
        img.TableWord(0x3785, i, 0x8000);
        img.TableWord(0x3885, i, 0x0100);
        img.TableWord(0x3985, i, 0x2000);
        img.TableWord(0x3A05, i, 0x0400);
        img.TableWord(0x3A85, i, 0x0800);
        img.TableWord(0x3B85, i, 0x0200);
        img.TableWord(0x3C85, i, 0x4000);
        img.TableWord(0x21F8, i, static_cast<uint16_t>(0x400 + 0x40 * i));
    }
    return img;
}

void BM_DriverSecond(benchmark::State& st) {
    SoundImage img = BusyImage();
    std::vector<uint8_t> shared(4096, 0);
    uint64_t writes = 0;
    arcrun::SoundDriver d(img.bytes, shared.data(), [&writes](uint8_t, uint16_t, uint32_t) { ++writes; });
    shared[0xFFD] = 0x88;
    shared[0xFFE] = 1;
    shared[0x00F] = 0xFF;
    for (int i = 0; i < 8; ++i) d.Interrupt();
    shared[0xFFF] = 0xFF;
    for (uint16_t code : {0, 1}) {
        shared[0] = 0;
        shared[1] = static_cast<uint8_t>(code);
        shared[15] = 0;
        for (int i = 0; i < 4; ++i) d.Interrupt();
    }
    writes = 0;
    for (auto _ : st) {
        for (int i = 0; i < 250; ++i) d.Interrupt();
    }
    st.counters["writes_per_second"] = benchmark::Counter(double(writes) / double(st.iterations()));
    st.counters["frames"] = benchmark::Counter(double(st.iterations()) * 59.637, benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriverSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
