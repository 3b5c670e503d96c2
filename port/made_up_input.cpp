// The made-up input of --auto: a seeded generator's pressed-bits words for
// the players, in place of a player at the controls.
#include <cstdint>

#include "port/native_port.h"

namespace port {

namespace {

// The twelve stick directions a made-up word picks from (none appears twice,
// right and left three times, so the fighters mostly walk about).
constexpr uint16_t kSticks[12] = {0, 2, 1, 8, 4, 6, 5, 10, 9, 0, 1, 2};

}  // namespace

void Port::MakeUpInput() {
    uint64_t s = autoState;
    // Every player steps the generator, so the sequence does not depend on
    // how many words are kept; only the first four have a place to go.
    for (int32_t i = 0; i < options.autoPlayers; ++i) {
        uint64_t t = s ^ (s << 13);
        t ^= t >> 7;
        const bool change = (t & 7) == 0;
        s = t ^ (t << 17);
        if (!change) continue;
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const uint64_t y = s;
        uint16_t word = uint16_t(((y >> 8) & (y >> 16) & 0x3F0) | kSticks[y % 12]);
        if ((y >> 32) % 24 == 0) word |= 0x400;
        if ((y >> 40) % 96 == 0) word |= 0x800;
        if (i < 4) autoInputs[i] = word;
    }
    autoState = s;
    inputs[0] = autoInputs[0];
    inputs[1] = autoInputs[1];
}

}  // namespace port
