/*
 * Builds the identity text and the hashes by which two netplay peers tell whether they run the
 * same game in the same state. The program file is digested, then joined with modes, image
 * checksums, feature values and replaced music into one text; a separate function folds the EEPROM
 * into a frame's state hash. The text follows the order of its inputs, so both sides must list
 * their features in the same order.
 */
#include "port/netplay/native_netplay_identity.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <zlib.h>

#include "board/romset/romset.h"
#include "port/platform/sha256.h"

namespace port {
namespace {

constexpr size_t kPathBuffer = 32768;
constexpr size_t kReadChunk = 65536;

uint32_t Crc(const std::vector<uint8_t>& bytes) {
    // zlib's length is 32-bit; images are fed in chunks that fit.
    uLong crc = crc32(0, nullptr, 0);
    const uint8_t* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const uInt chunk = static_cast<uInt>(left > UINT_MAX ? UINT_MAX : left);
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Adds a line of checksum and size, both decimal; an empty image gives "0:0".
void AddImage(std::string& text, const std::vector<uint8_t>& image) {
    text += std::to_string(Crc(image));
    text += ':';
    text += std::to_string(image.size());
    text += '\n';
}

}  // namespace

std::string NetExecutableHash(std::string& error) {
    std::unique_ptr<char[]> path(new char[kPathBuffer]);
    const ssize_t length = readlink("/proc/self/exe", path.get(), kPathBuffer);
    // readlink neither ends the text with a zero nor reports a cut, so a completely filled buffer
    // counts as too long.
    if (length <= 0 || static_cast<size_t>(length) >= kPathBuffer) {
        error = "Cannot locate netplay executable";
        return {};
    }
    // The link itself opens the running image even when its file has since
    // been replaced or removed.
    std::FILE* file = std::fopen("/proc/self/exe", "rb");
    if (!file) {
        error = "Cannot read netplay executable";
        return {};
    }
    Sha256 sha;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kReadChunk]);
    bool ok = sha.Ok();
    while (ok) {
        const size_t got = std::fread(chunk.get(), 1, kReadChunk, file);
        ok = sha.Update(chunk.get(), got);
        // A short read means end of file or an error; the ferror test after the loop tells them
        // apart.
        if (got < kReadChunk) break;
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    Sha256::Digest digest{};
    if (!ok || !sha.Finish(digest)) {
        error = "Cannot hash netplay executable";
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (uint8_t byte : digest) {
        // High half first: 0xA7 becomes "a7".
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::string NetIdentity(const NetIdentityInputs& in, const arcrun::RomSet& roms) {
    std::string text = "brmark-native-lockstep-v1\n";
    text += in.executableHash;
    text += '\n';
    text += in.cpu + ':' + in.sound + ':' + (in.noRewrites ? "1" : "0") + ':' + std::to_string(in.frameLimit);
    text += '\n';
    AddImage(text, roms.program);
    AddImage(text, roms.programFetch);
    AddImage(text, roms.graphics);
    AddImage(text, roms.audio);
    AddImage(text, roms.samples);
    for (const auto& [key, value] : in.features) {
        text += key;
        text += '=';
        text += std::to_string(value);
        text += '\n';
    }
    text += "soundtrack=";
    bool first = true;
    char code[24];
    for (size_t i = 0; i < in.replacedMusic.size(); ++i) {
        if (!in.replacedMusic[i]) continue;
        // Indexes are written in hexadecimal: bits 2 and 26 set give "soundtrack=2,1a", and no
        // bits leave nothing after the equals sign.
        std::snprintf(code, sizeof code, "%zx", i);
        if (!first) text += ',';
        text += code;
        first = false;
    }
    text += '\n';
    text += "initial=";
    text += std::to_string(in.initialHash);
    return text;
}

uint32_t NetplayHash(uint32_t stateHash, const uint16_t (&eepromWords)[64]) {
    uint8_t bytes[128];
    for (int i = 0; i < 64; ++i) {
        // Splitting by shifts gives the same bytes on any host: 0x1234 becomes 0x34, 0x12.
        bytes[2 * i] = static_cast<uint8_t>(eepromWords[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(eepromWords[i] >> 8);
    }
    // The state hash serves as the CRC's starting value, so a difference in either part reaches
    // the result.
    return static_cast<uint32_t>(crc32(stateHash, bytes, sizeof bytes));
}

}  // namespace port
