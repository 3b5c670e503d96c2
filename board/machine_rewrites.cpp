/*
 * Stands in for two routines of the game that move settings words. AddSettingsMemory keeps the
 * record and registers ReadWords and WriteWords; each decodes the request with Asked, copies
 * words, sets the result registers and ends in Wait. Record and EEPROM pointer are shared by the
 * whole file, so a second record replaces the first for both rewrites.
 */
#include "board/machine_rewrites.h"

#include "board/m68k/m68k.h"
#include "game/game.h"
#include "runtime/hooks.h"

namespace arcrun {
namespace {

SettingsMemory g_settings;
Eeprom* g_eeprom = nullptr;

// The checker leaves D1, D2 and the flags alone: the game's routines leave
// loop leftovers there that nothing reads.
constexpr uint32_t kSettingsOptions = 0x10006;

struct Request {
    uint32_t buffer;
    uint32_t first;  // first EEPROM word
    uint32_t count;
};

uint32_t Variable(const M68K& m, int32_t offset) { return (m.A[5] + uint32_t(offset)) & 0xFFFFFF; }

uint32_t RamWord(uint32_t address) { return uint32_t(*Ram(address)) << 8 | *Ram(address + 1); }

// Byte position 6 and stored count 3 give buffer pointer + 6, first word 3 and 4 words.
Request Asked(const M68K& m) {
    const uint32_t w = RamWord(Variable(m, g_settings.indexOffset));
    const uint32_t at = Variable(m, g_settings.bufferOffset);
    const uint32_t p = RamWord(at) << 16 | RamWord(at + 2);
    const uint32_t n = RamWord(Variable(m, g_settings.countOffset));
    return {p + uint32_t(int32_t(int16_t(w))), (w >> 1) & 63, n + 1};
}

void ReadWords(M68K& m) {
    const Request r = Asked(m);
    uint32_t word = 0;
    for (uint32_t k = 0; k < r.count; ++k) {
        // Word numbers wrap from 63 to 0. Without an EEPROM every word reads 0xFFFF.
        word = g_eeprom ? g_eeprom->words[(r.first + k) & 63] : 0xFFFF;
        *Ram(r.buffer + 2 * k) = uint8_t(word >> 8);
        *Ram(r.buffer + 2 * k + 1) = uint8_t(word);
    }
    m.A[0] = r.buffer + 2 * r.count;
    m.D[5] |= 0xFFFF;
    m.D[0] = word;
    m.D[3] = 0xFFFF;
    // Only the low half of D4 changes: first word 3 and 4 words leave 0x187 there.
    m.D[4] = (m.D[4] & 0xFFFF0000u) | (((r.first | 0x180) + r.count) & 0xFFFF);
    Wait(m, g_settings.readCycles + uint64_t(g_settings.readCyclesPerWord) * r.count,
         Variable(m, g_settings.busyOffset));
}

void WriteWords(M68K& m) {
    const Request r = Asked(m);
    if (g_eeprom) {
        for (uint32_t k = 0; k < r.count; ++k)
            g_eeprom->words[(r.first + k) & 63] = uint16_t(RamWord(r.buffer + 2 * k));
        g_eeprom->dirty = 1;
    }
    m.D[5] |= 0xFFFF;
    m.D[0] = 0;
    m.D[3] = 0xFFFF;
    // Here the last word number wraps before the OR: first word 62 and 4 words give 0x142.
    m.D[4] = (m.D[4] & 0xFFFF0000u) | (((((r.first + r.count - 1) & 0x3F) | 0x140) + 1) & 0xFFFF);
    m.A[0] = r.buffer + 2 * r.count;
    Wait(m, g_settings.writeCycles + uint64_t(g_settings.writeCyclesPerWord) * r.count,
         Variable(m, g_settings.busyOffset));
}

}  // namespace

void SetEeprom(Eeprom* eeprom) { g_eeprom = eeprom; }

void AddSettingsMemory(const SettingsMemory& m) {
    g_settings = m;
    AddRewrite(m.readRoutine, "ReadSettingsWords", ReadWords, kSettingsOptions, 1);
    AddRewrite(m.writeRoutine, "WriteSettingsWords", WriteWords, kSettingsOptions, 1);
}

}  // namespace arcrun
