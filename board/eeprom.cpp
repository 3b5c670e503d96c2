/*
 * Acts out a serial EEPROM one clock edge at a time. SetLines gathers a start bit, two opcode bits
 * and six address bits, then hands them to Command. Command acts at once, starts a read through
 * outBits, or sets pending so that the next 16 bits are taken as data. Serial stores change the
 * words only while writeEnable is set, and that latch outlives a deselect. Files and saved states
 * share the byte form of ToFile and FromFile.
 */
#include "board/eeprom.h"

#include <cstdio>
#include <vector>

#include "shared/file_writer.h"

namespace arcrun {

// All ones is also what the erase commands leave behind.
Eeprom::Eeprom() {
    for (uint16_t& w : words) w = 0xFFFF;
}

void Eeprom::SetLines(bool cs, bool clk, bool dataIn) {
    if (!cs) {
        // Deselect abandons whatever command was under way.
        chipSelect = 0;
        // Remembered even while deselected, so selecting the chip with the clock already high does
        // not count as an edge.
        clock = clk;
        started = 0;
        shift = 0;
        bitCount = 0;
        outBits = -1;
        pending = 0;
        dataOut = 1;
        return;
    }
    const bool rising = clk && !clock;
    chipSelect = 1;
    clock = clk;
    if (!rising) return;

    const uint32_t di = dataIn ? 1 : 0;
    // outBits is the number of the bit now on dataOut, or -1 when no read is running. During a
    // read the data-in line is ignored.
    if (outBits >= 0) {
        if (outBits == 0) {
            // Reads run on into the following words for as long as the clock does.
            address = (address + 1) & (kWords - 1);
            outWord = words[address];
            outBits = 15;
        } else {
            outBits--;
        }
        dataOut = (outWord >> outBits) & 1;
        return;
    }
    if (!started) {
        // Zeros before the start bit are skipped; the first 1 opens a command and is not shifted
        // in.
        started = uint8_t(di);
        return;
    }
    shift = shift * 2 + di;
    bitCount++;
    if (pending) {
        // With writes disabled the 16 bits are still consumed, so the following command stays in
        // step.
        if (bitCount < 16) return;
        if (writeEnable) {
            const uint16_t value = uint16_t(shift);
            if (pending == 2) {
                for (uint16_t& w : words) w = value;
            } else {
                words[address & (kWords - 1)] = value;
            }
            dirty = 1;
        }
        pending = 0;
        started = 0;
        shift = 0;
        bitCount = 0;
        return;
    }
    if (bitCount < 8) return;
    // For example 0x85 is binary 10 000101: opcode 2, a read, at address 5.
    const uint32_t bits = shift & 0xFF;
    shift = 0;
    bitCount = 0;
    address = bits & 0x3F;
    Command(bits >> 6);
}

// Commands that finish here clear started so that a new start bit is awaited. A read leaves it set
// and runs until deselect; a write keeps it until its data is in.
void Eeprom::Command(uint32_t opcode) {
    switch (opcode) {
    case 2:  // read: a dummy 0, then the word's bits
        outWord = words[address];
        dataOut = 0;
        // One more than the top bit's number, because the dummy 0 is on the line first; the next
        // rising edge brings out bit 15.
        outBits = 16;
        break;
    case 1:  // write: 16 data bits follow
        pending = 1;
        break;
    case 3:  // erase
        if (writeEnable) {
            words[address] = 0xFFFF;
            dirty = 1;
        }
        started = 0;
        break;
    default:  // the extended commands, chosen by address bits 5-4
        // The low four address bits are ignored: 3 enables writes, 0 disables them, 1 fills every
        // word with the data that follows, 2 erases every word.
        switch (address >> 4) {
        case 3:
            writeEnable = 1;
            started = 0;
            break;
        case 0:
            writeEnable = 0;
            started = 0;
            break;
        case 1:
            pending = 2;
            break;
        case 2:
            if (writeEnable) {
                for (uint16_t& w : words) w = 0xFFFF;
                dirty = 1;
            }
            started = 0;
            break;
        }
        break;
    }
}

void Eeprom::ToFile(uint8_t out[kFileSize]) const {
    for (int i = 0; i < kWords; i++) {
        out[i * 2] = uint8_t(words[i]);
        out[i * 2 + 1] = uint8_t(words[i] >> 8);
    }
}

void Eeprom::FromFile(const uint8_t in[kFileSize]) {
    for (int i = 0; i < kWords; i++) words[i] = uint16_t(in[i * 2] | (in[i * 2 + 1] << 8));
}

// The order of these calls is the stored layout for both saving and loading, so moving one breaks
// existing states.
void Eeprom::Serialize(Archive& a) {
    a.Tag(kTagEeprom);
    uint8_t bytes[kFileSize];
    ToFile(bytes);
    a.Bytes(bytes, sizeof bytes);
    if (!a.saving) FromFile(bytes);
    a.Value(chipSelect);
    a.Value(clock);
    a.Value(dataOut);
    a.Value(writeEnable);
    a.Value(started);
    a.Value(shift);
    a.Value(bitCount);
    a.Value(outBits);
    a.Value(outWord);
    a.Value(address);
    a.Value(pending);
    if (!a.saving) {
        // A stored state only ever holds these ranges; keep a crafted one
        // from indexing outside the words or shifting past the word.
        address &= kWords - 1;
        if (outBits < -1 || outBits > 16) outBits = -1;
        if (pending > 2) pending = 0;
        if (bitCount > 16) bitCount = 16;
    }
}

bool Eeprom::Load(const std::string& path, std::string& error) {
    recomp::ReadStatus found;
    return Load(path, error, found);
}

bool Eeprom::Load(const std::string& path, std::string& error, recomp::ReadStatus& found,
                  recomp::FileIdentity* identity) {
    // Stops the build if the reader's size bound and the size checked below drift apart.
    static_assert(recomp::BoundOf(recomp::FileKind::Eeprom) == kFileSize);
    std::vector<uint8_t> bytes;
    std::string why;
    found = recomp::ReadWholeFile(path, bytes, why, recomp::FileKind::Eeprom, identity);
    if (found == recomp::ReadStatus::Missing || found == recomp::ReadStatus::Refused) {
        error = "cannot read " + why;
        return false;
    }
    if (found != recomp::ReadStatus::Read || bytes.size() != kFileSize) {
        error = recomp::ShownPath(path) + " is not a 128-byte EEPROM file";
        return false;
    }
    FromFile(bytes.data());
    return true;
}

// Leaves dirty as it was, so whoever tracks unsaved changes must clear it after a success.
bool Eeprom::Save(const std::string& path, std::string& error) const {
    uint8_t bytes[kFileSize];
    ToFile(bytes);
    // A failed write must never leave the player with a truncated settings file.
    return recomp::WriteFile(path, bytes, sizeof bytes, error, recomp::FileKind::Eeprom);
}

}  // namespace arcrun
