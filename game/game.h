#pragma once
// The process-wide game registry and the game's view of the board's memory.
#include <cstdint>
#include <string>
#include <vector>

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

// The 68000 program image as stored (the data view) and its size. Program()
// does no bound check: callers compare offsets with ProgramSize() first.
void SetProgram(uint8_t* program, uint32_t size);
uint8_t* Program(uint32_t offset);
uint32_t ProgramSize();

// Run-mode flags game code shares with the port.
void SetFastForward(bool on);
bool FastForward();
void SetRunningAhead(bool on);
bool RunningAhead();
void SetSlowMotion(int divisor);  // 0 or below stores 1
int SlowMotion();

// A HUD rectangle in picture pixels of the board's picture.
struct HudBox {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint8_t r = 0, g = 0, b = 0;
    uint8_t a = 0;  // 0 transparent to 255 opaque
};

// A HUD text line placed by fractions of the picture.
struct HudLine {
    float x = 0, y = 0;
    int32_t align = 0;  // below 0 starts at x, 0 centred on it, above 0 ends at it
    std::string text;   // UTF-8
};

// Publish the HUD lists; a list equal to the current one is dropped, so an
// unchanged HUD is not reallocated and HudSerial() stays still.
void SetBoxes(std::vector<HudBox> boxes);
void SetHud(std::vector<HudLine> lines);
const std::vector<HudBox>& Boxes();
const std::vector<HudLine>& Hud();
uint64_t HudSerial();  // goes up by 1 at each replacement

}  // namespace arcrun
