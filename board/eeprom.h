#pragma once
// The board's 64-word serial settings EEPROM: contents, the three-line
// serial protocol the game drives bit by bit, and the 128-byte file form.
#include <cstdint>
#include <string>

#include "board/archive.h"
#include "shared/file_reader.h"

namespace arcrun {

class Eeprom {
public:
    static constexpr int kWords = 64;
    static constexpr size_t kFileSize = 128;

    uint16_t words[kWords];
    uint8_t dirty = 0;  // set by every store; not part of saved states
    uint8_t chipSelect = 0;
    uint8_t clock = 0;
    uint8_t dataOut = 1;
    uint8_t writeEnable = 0;
    uint8_t started = 0;
    uint32_t shift = 0;
    uint32_t bitCount = 0;
    int32_t outBits = -1;
    uint32_t outWord = 0;
    uint32_t address = 0;
    uint32_t pending = 0;

    Eeprom();

    // One write of the chip-select, clock and data-in lines.
    void SetLines(bool cs, bool clk, bool dataIn);

    void Serialize(Archive& archive);

    // The file form: the 64 words in address order, each low byte first.
    void ToFile(uint8_t out[kFileSize]) const;
    void FromFile(const uint8_t in[kFileSize]);

    // Reads the file when it holds exactly 128 bytes; otherwise (missing,
    // no regular file, unreadable, other size) the contents are left as they
    // are and false comes back with the reason. `found` tells a missing file
    // (Missing) and one the reader refused (Refused) from a file of another
    // size (Read or TooLarge), which is the player's and worth keeping;
    // `identity` then tells which file that was.
    bool Load(const std::string& path, std::string& error);
    bool Load(const std::string& path, std::string& error, recomp::ReadStatus& found,
              recomp::FileIdentity* identity = nullptr);
    // Writes the 128 bytes whole to the path.
    bool Save(const std::string& path, std::string& error) const;

private:
    void Command(uint32_t opcode);
};

}  // namespace arcrun
