#pragma once
// A CRC-32 over the 68000's saved record and the board's memories and
// registers: a cheap fingerprint of the board for comparing runs.
#include <cstdint>

namespace arcrun {

class Machine;

uint32_t BoardStateCrc(Machine& machine);

}  // namespace arcrun
