/*
 * Gives the processor tests a memory where every address is plain storage. Accesses by the
 * processor come through the overridden bus calls, which count them, while the Word, Poke and Code
 * helpers reach the same bytes uncounted. Words are kept high byte first, and addresses are cut to
 * 24 bits. An acknowledge is recorded and can act back on the processor through cpu.
 */
#pragma once
// A flat 16 MB 68000 bus over a byte array, for the processor's tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "board/m68k/m68k.h"

namespace arcrun::testing {

class FlatBus : public M68KBus {
public:
    FlatBus() : memory(1u << 24, 0) {}

    uint8_t Read8(uint32_t address) override {
        ++reads;
        return memory[address & 0xFFFFFF];
    }
    uint16_t Read16(uint32_t address) override {
        ++reads;
        return Word(address);
    }
    void Write8(uint32_t address, uint8_t value) override {
        ++writes;
        memory[address & 0xFFFFFF] = value;
        // Stores the even word address, so a byte write at an odd address is listed under its
        // word.
        if (trackWrites) written.push_back(address & 0xFFFFFE);
    }
    void Write16(uint32_t address, uint16_t value) override {
        ++writes;
        memory[address & 0xFFFFFF] = uint8_t(value >> 8);
        // The second byte is masked separately, so a word at 0xFFFFFF wraps to address 0.
        memory[(address + 1) & 0xFFFFFF] = uint8_t(value);
        if (trackWrites) written.push_back(address & 0xFFFFFE);
    }
    uint16_t Fetch16(uint32_t address) override {
        ++fetches;
        return Word(address);
    }
    void InterruptAck(uint32_t level) override {
        acknowledged.push_back(level);
        // Tests that leave cpu null still get the level recorded.
        if (clearOnAck && cpu) cpu->pendingLevel = 0;
    }

    uint16_t Word(uint32_t address) const {
        return uint16_t((memory[address & 0xFFFFFF] << 8) | memory[(address + 1) & 0xFFFFFF]);
    }
    void Poke16(uint32_t address, uint32_t value) {
        memory[address & 0xFFFFFF] = uint8_t(value >> 8);
        memory[(address + 1) & 0xFFFFFF] = uint8_t(value);
    }
    void Poke32(uint32_t address, uint32_t value) {
        Poke16(address, value >> 16);
        // Poke16 keeps the low 16 bits, so the value needs no mask.
        Poke16(address + 2, value);
    }
    // Places words one after another from the address.
    void Code(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Poke16(address, w);
            address += 2;
        }
    }

    std::vector<uint8_t> memory;
    uint64_t reads = 0, writes = 0, fetches = 0;
    bool trackWrites = false;
    std::vector<uint32_t> written;
    std::vector<uint32_t> acknowledged;
    // Like the board, clear the processor's pending level on acknowledge.
    bool clearOnAck = true;
    M68K* cpu = nullptr;
};

}  // namespace arcrun::testing
