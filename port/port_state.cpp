// Save states in files and the state hash that runs and players compare.
#include <zlib.h>

#include <cstring>

#include "game/game.h"
#include "port/native_port.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// "XSRT" as the file's first four bytes, read as a little-endian word.
constexpr uint32_t kStateMagic = 0x54525358;
constexpr uint32_t kStateVersion = 7;
constexpr uint32_t kOldestVersion = 5;
constexpr char kNetplayStates[] = "Local save states are unavailable during netplay";

// The board and the game's own part, through one archive.
void Stream(arcrun::Machine& m, arcrun::Archive& archive) {
    m.Serialize(archive);
    if (auto serialize = arcrun::TheGame().serialize) serialize(archive);
}

uint32_t Chain(uint32_t crc, const void* data, size_t size) {
    return uint32_t(crc32(crc, static_cast<const Bytef*>(data), uInt(size)));
}

}  // namespace

std::string Port::StatePath(int slot) const {
    const size_t slash = options.eeprom.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : options.eeprom.substr(0, slash + 1);
    return folder + "state" + std::to_string(slot) + ".bin";
}

std::vector<std::string> Port::StateSlots() const {
    std::vector<std::string> slots;
    for (int slot = 1; slot <= recomp::kStateSlots; ++slot) slots.push_back(StatePath(slot));
    return slots;
}

bool Port::SaveState(const std::string& path, std::string& error) {
    if (net) {
        error = kNetplayStates;
        return false;
    }
    std::vector<uint8_t> bytes;
    arcrun::Archive archive = arcrun::Archive::ForSaving(bytes);
    uint32_t magic = kStateMagic, version = kStateVersion;
    archive.Value(magic);
    archive.Value(version);
    Stream(*machine, archive);
    // Written beside the slot and renamed over it, so a failed write keeps
    // the older state whole.
    if (!recomp::WriteFile(path, bytes.data(), bytes.size(), error, recomp::FileKind::State)) return false;
    return true;
}

bool Port::LoadState(const std::string& path, std::string& error) {
    if (net) {
        error = kNetplayStates;
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    const recomp::ReadStatus read = recomp::ReadWholeFile(path, bytes, why, recomp::FileKind::State);
    if (read != recomp::ReadStatus::Read) {
        error = "cannot read " + why;
        return false;
    }
    const std::string refused = recomp::ShownPath(path) + " is not a state this build wrote";
    arcrun::Archive archive = arcrun::Archive::ForLoading(bytes, 0, 0);
    uint32_t magic = 0, version = 0;
    archive.Value(magic);
    archive.Value(version);
    // A foreign file is refused before the board is touched.
    if (!archive.ok || magic != kStateMagic || version < kOldestVersion || version > kStateVersion) {
        error = refused;
        return false;
    }
    // The game as it stands, to go back to when the file breaks off part way:
    // a bad slot must not cost the player the game in progress.
    std::vector<uint8_t> kept;
    arcrun::Archive keep = arcrun::Archive::ForSaving(kept);
    Stream(*machine, keep);

    archive.version = version;
    Stream(*machine, archive);
    if (archive.ok) return true;

    arcrun::Archive back = arcrun::Archive::ForLoading(kept, 0, 0);
    Stream(*machine, back);
    error = refused;
    return false;
}

uint32_t Port::StateHash() const {
    const arcrun::Machine& m = *machine;
    const size_t pictureBytes = size_t(m.pitch) * arcrun::Machine::kPictureLines * sizeof(uint32_t);
    if (options.hashPicture) return Chain(0, m.picture.data(), pictureBytes);

    const arcrun::M68K& c = m.m68k;
    uint32_t crc = Chain(0, c.D, sizeof c.D);
    crc = Chain(crc, c.A, sizeof c.A);
    crc = Chain(crc, &c.PC, sizeof c.PC);
    const uint16_t sr = uint16_t(c.C | c.V << 1 | c.Z << 2 | c.N << 3 | c.X << 4 | c.mask << 8 | c.S << 13 | c.T << 15);
    const uint8_t srBytes[2] = {uint8_t(sr), uint8_t(sr >> 8)};
    crc = Chain(crc, srBytes, 2);
    crc = Chain(crc, &c.cycles, sizeof c.cycles);
    crc = Chain(crc, m.workRam.data(), m.workRam.size());
    crc = Chain(crc, m.videoRam.data(), m.videoRam.size());
    crc = Chain(crc, m.objectRam.data(), m.objectRam.size());
    if (options.hashGame) {
        // The sound program's own handshake byte is left out with the Z80.
        crc = Chain(crc, m.sharedRam, 5);
        crc = Chain(crc, m.sharedRam + 6, sizeof m.sharedRam - 6);
    } else {
        crc = Chain(crc, m.sharedRam, sizeof m.sharedRam);
        crc = Chain(crc, m.z80Ram, sizeof m.z80Ram);
        const arcrun::Z80& z = m.z80;
        crc = Chain(crc, z.regs, sizeof z.regs);
        crc = Chain(crc, z.alternate, sizeof z.alternate);
        const uint16_t words[7] = {z.PC, z.SP, z.IX, z.IY, z.F, z.altF, z.R};
        uint8_t wordBytes[14];
        for (int i = 0; i < 7; ++i) {
            wordBytes[2 * i] = uint8_t(words[i]);
            wordBytes[2 * i + 1] = uint8_t(words[i] >> 8);
        }
        crc = Chain(crc, wordBytes, sizeof wordBytes);
        crc = Chain(crc, &z.cycles, sizeof z.cycles);
    }
    crc = Chain(crc, m.videoRegisters, sizeof m.videoRegisters);
    crc = Chain(crc, m.controlRegisters, sizeof m.controlRegisters);
    crc = Chain(crc, m.objectRegisters, sizeof m.objectRegisters);
    return Chain(crc, m.picture.data(), pictureBytes);
}

}  // namespace port
