#pragma once
// A flat 64 KB Z80 bus over a byte array, for the processor's tests and
// benchmark; tests that watch the ports add their own In and Out.
#include <cstdint>

#include "board/z80/z80.h"

namespace arcrun::testing {

class FlatZ80Bus : public Z80Bus {
public:
    uint8_t mem[65536] = {};
    uint8_t Read(uint16_t a) override { return mem[a]; }
    void Write(uint16_t a, uint8_t v) override { mem[a] = v; }
    bool ChangesMapping(uint16_t) override { return false; }
    uint32_t Mapping() override { return 0; }
    void SetMapping(uint32_t) override {}
};

}  // namespace arcrun::testing
