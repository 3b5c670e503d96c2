#pragma once
// One sound-chip register write as the board queues, times and compares it.
#include <cstdint>

namespace arcrun {

struct ChipWrite {
    uint8_t reg = 0;
    uint8_t reserved0 = 0;
    uint16_t data = 0;
    uint16_t pc = 0;        // the Z80's PC at the write; 0 for the driver's
    uint16_t reserved1 = 0;
    uint32_t delay = 0;     // Z80 cycles since the previous write of that side
};
static_assert(sizeof(ChipWrite) == 12, "stored records are 12 bytes");

}  // namespace arcrun
