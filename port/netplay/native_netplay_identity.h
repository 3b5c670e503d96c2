#pragma once
// What the two sides of a netplay session must share: the same program file,
// modes, ROM set, feature values, replaced music and starting state. The
// identity text carries all of it; the session refuses a peer whose text
// differs in any byte.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace arcrun { struct RomSet; }

namespace port {

// SHA-256 of the running program's file as 64 lower-case hexadecimal digits;
// an empty text with error set when the file cannot be found, read or hashed.
std::string NetExecutableHash(std::string& error);

struct NetIdentityInputs {
    std::string executableHash;
    std::string cpu;    // the mode names as start-up left them
    std::string sound;
    bool noRewrites = false;
    uint64_t frameLimit = 0;  // 0: none
    std::vector<std::pair<std::string, int>> features;  // registration order, stored values
    // The board's replaced-music bits: a replaced request rewrites the sound
    // command in shared RAM, which the state hash covers.
    std::vector<bool> replacedMusic;
    uint32_t initialHash = 0;
};

std::string NetIdentity(const NetIdentityInputs& in, const arcrun::RomSet& roms);

// The per-frame hash the peers compare: the EEPROM's 128 bytes (each word
// low byte first) chained onto the state hash.
uint32_t NetplayHash(uint32_t stateHash, const uint16_t (&eepromWords)[64]);

}  // namespace port
