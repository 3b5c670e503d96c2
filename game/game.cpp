#include "game/game.h"

namespace arcrun {

namespace {
// Until the port registers the board's RAM, Ram() still points somewhere
// valid, so an early caller reads zeros instead of crashing.
uint8_t g_spareRam[0x10000];
uint8_t* g_ram = g_spareRam;
}  // namespace

Game& TheGame() {
    static Game game{};
    return game;
}

void SetRam(uint8_t* workRam) { g_ram = workRam ? workRam : g_spareRam; }

uint8_t* Ram(uint32_t address) { return g_ram + (address & 0xFFFF); }

}  // namespace arcrun
