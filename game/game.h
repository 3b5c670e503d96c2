#pragma once
// The process-wide game registry and the game's view of the board's memory.
#include <cstdint>

namespace arcrun {

struct Game {
    // Asked only while the 68000 has wait states: a rewrite then runs only
    // when this is set and returns true.
    bool (*rewritesWhileWaiting)() = nullptr;
};

// The registry, created on first use and kept until exit.
Game& TheGame();

// Registers the board's 64 KB work RAM for Ram().
void SetRam(uint8_t* workRam);

// The work-RAM byte at the address's low 16 bits; words there are big-endian.
uint8_t* Ram(uint32_t address);

}  // namespace arcrun
