#pragma once
// Builds small sound-program images for the driver tests from a readable
// description: named tables, commands and sequences placed at fixed offsets.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace arcrun::sounddata {

class SoundImage {
public:
    static constexpr uint32_t kHeader = 0x4000;
    static constexpr uint32_t kSamples = 0x4400;
    static constexpr uint32_t kInstruments = 0x4500;

    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x8000, 0);

    SoundImage() {
        const char version[] = "2.01b /TRSX      1996  /APRIL";
        std::memcpy(bytes.data() + 22, version, sizeof version - 1);
        LeWord(0x3FE0, kHeader);
        LeWord(0x3FE2, kSamples);
        LeWord(0x3FE4, kInstruments);
        // Header: no codes yet, music and master level offsets 0.
        Bytes(kHeader, {0, 0, 0, 0, 0});
    }

    void Bytes(uint32_t at, std::initializer_list<uint8_t> b) {
        for (uint8_t x : b) bytes.at(at++) = x;
    }
    void LeWord(uint32_t at, uint16_t w) { Bytes(at, {uint8_t(w), uint8_t(w >> 8)}); }
    void BeWord(uint32_t at, uint16_t w) { Bytes(at, {uint8_t(w >> 8), uint8_t(w)}); }

    // Chip set-up list run at start-up: (register, value) pairs.
    void StartUpList(std::initializer_list<std::pair<uint8_t, uint16_t>> list) {
        uint32_t i = 0;
        for (auto [reg, value] : list) {
            bytes.at(0x0D5 + i) = reg;
            LeWord(0x0E1 + 2 * i, value);
            ++i;
        }
    }
    void Levels(uint8_t music, uint8_t master) { Bytes(kHeader + 2, {music, master}); }

    // Command code -> program offset of its data (kind byte first).
    void Command(uint16_t code, uint32_t at) {
        const uint16_t count = static_cast<uint16_t>(code + 1 > Count() ? code + 1 : Count());
        BeWord(kHeader, count);
        Bytes(kHeader + 5 + 4 * code, {uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at), 0});
    }
    uint16_t Count() const { return static_cast<uint16_t>((bytes[kHeader] << 8) | bytes[kHeader + 1]); }

    // Music or effect: kind byte, then per-voice big-endian offsets from `at`.
    void Tracks(uint32_t at, uint8_t kind, std::initializer_list<std::pair<unsigned, uint32_t>> voices) {
        bytes.at(at) = kind;
        for (auto [v, seq] : voices) BeWord(at + 1 + 2 * v, static_cast<uint16_t>(seq - at));
    }
    void Sequence(uint32_t at, std::initializer_list<uint8_t> code) { Bytes(at, code); }

    // Sample record n: bank, start, loop, end, root.
    void Sample(uint16_t n, uint8_t bank, uint16_t start, uint16_t loop, uint16_t end, uint8_t root) {
        const uint32_t at = kSamples + 8u * n;
        Bytes(at, {bank});
        LeWord(at + 1, start);
        LeWord(at + 3, loop);
        LeWord(at + 5, end);
        Bytes(at + 7, {root});
    }
    // ADPCM record n in the same table: bank, start, end.
    void AdpcmRecord(uint16_t n, uint8_t bank, uint16_t start, uint16_t end) {
        const uint32_t at = kSamples + 8u * n;
        Bytes(at, {bank, 0});
        LeWord(at + 2, start);
        LeWord(at + 4, end);
    }
    // Instrument n of the first instrument table.
    void Instrument(uint8_t n, uint16_t sample, int8_t fine, uint8_t attack, uint8_t decay, uint8_t sustain,
                    uint8_t sustainRate, uint8_t release) {
        const uint32_t at = kInstruments + 8u * n;
        LeWord(at, sample);
        Bytes(at + 2, {uint8_t(fine), attack, decay, sustain, sustainRate, release});
    }
    // Word n of a table whose index is doubled (and cut to 8 bits where the
    // driver does that; callers keep n small).
    void TableWord(uint32_t base, unsigned n, uint16_t w) { LeWord(base + 2 * n, w); }
};

}  // namespace arcrun::sounddata
