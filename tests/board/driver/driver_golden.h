#pragma once
// Chip writes of the sound driver on the standard test data, which the test
// set's audio image also carries behind its Z80 program: shared by the
// driver's own tests and the board's run of the test set in driver mode.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "board/chip_write.h"

namespace arcrun {

// Writes compare by register, data and delay (the driver's carry no PC).
inline bool operator==(const ChipWrite& a, const ChipWrite& b) {
    return a.reg == b.reg && a.data == b.data && a.delay == b.delay;
}
inline void PrintTo(const ChipWrite& w, std::ostream* os) {
    char s[40];
    std::snprintf(s, sizeof s, "{%02X=%04X +%u}", w.reg, w.data, unsigned(w.delay));
    *os << s;
}

namespace driver_golden {

inline ChipWrite Write(uint8_t reg, uint16_t data, uint32_t delay) { return ChipWrite{reg, 0, data, 0, 0, delay}; }

// Start-up, on the eighth timer tick after a reset: the chip set-up list,
// then every voice, the ADPCM channels and the echo silenced.
inline std::vector<ChipWrite> StartUp() {
    std::vector<ChipWrite> w = {Write(0x93, 0, 100), Write(0xD9, 0x556, 100), Write(0xE3, 0, 100)};
    for (uint8_t v = 0; v < 16; ++v) {
        w.push_back(Write(uint8_t(0xBA + v), 0, 200));
        w.push_back(Write(uint8_t(8 * v + 6), 0, 100));
        w.push_back(Write(uint8_t(8 * v + 2), 0, 100));
        w.push_back(Write(uint8_t(8 * v + 2), 0x1000, 100));
    }
    for (const ChipWrite& x : {Write(0xCD, 0, 100), Write(0xD6, 1, 100), Write(0xD1, 0, 100), Write(0xD7, 1, 100),
                               Write(0xD5, 0, 100), Write(0xD8, 1, 100), Write(0xD9, 1370, 100)})
        w.push_back(x);
    return w;
}

// The music command (code 0) in its command slot: the pans of all voices.
inline std::vector<ChipWrite> MusicCommand() {
    std::vector<ChipWrite> w = {Write(0x80, 0x120, 4600), Write(0x81, 0x120, 3900)};
    for (uint8_t v = 2; v < 16; ++v) w.push_back(Write(uint8_t(0x80 + v), 0x120, 700));
    return w;
}

// The music's first sequencer tick: voice 0 takes its instrument, keys its
// note on and makes its first update; voice 1 only waits.
inline std::vector<ChipWrite> MusicFirstTick() {
    return {
        // instrument 0: sample 1
        Write(0x06, 0, 2350), Write(0x02, 0, 100), Write(0x01, 0x1000, 100), Write(0x05, 0x2000, 100),
        Write(0x04, 0x0800, 100), Write(0x78, 0x8002, 100),
        // note 48: key on
        Write(0x06, 0, 3581), Write(0x02, 0, 100), Write(0xBA, 0, 100), Write(0x01, 0x1000, 100),
        Write(0x03, 0x8000, 100),
        // wait: first update, volume 0x3FFF x level 0x1000, pitch 0x1234 + (5 << 2)
        Write(0x06, 0x03FF, 5105), Write(0x02, 0x1248, 880),
    };
}

}  // namespace driver_golden
}  // namespace arcrun
