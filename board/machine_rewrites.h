#pragma once
// Ready-made rewrites of a game's two settings routines, which move words
// between the EEPROM and a work-RAM buffer by clocking the serial protocol:
// the rewrites copy the words directly, leave the registers as the game's
// routines do and charge the time they would have taken.
#include <cstdint>

#include "board/eeprom.h"

namespace arcrun {

struct SettingsMemory {
    uint32_t readRoutine = 0;    // 0: none
    uint32_t writeRoutine = 0;   // 0: none
    int32_t bufferOffset = 0;    // from A5: 32-bit pointer to the buffer
    int32_t indexOffset = 0;     // from A5: 16-bit byte position in the settings
    int32_t countOffset = 0;     // from A5: 16-bit word count minus one
    int32_t busyOffset = 0;      // from A5: byte set while the time runs
    uint32_t readCycles = 115;
    uint32_t readCyclesPerWord = 8302;
    uint32_t writeCycles = 4151;
    uint32_t writeCyclesPerWord = 15712;
};

// The EEPROM the rewrites read and write; must outlive their use.
void SetEeprom(Eeprom* eeprom);

// Registers the read and write rewrites described by the record.
void AddSettingsMemory(const SettingsMemory& m);

}  // namespace arcrun
