// The EEPROM file as the port reads it at start-up, then the serial lines
// the game drives on what was read. Whatever the file holds, only a file of
// exactly 128 bytes changes the contents (word n from bytes 2n, 2n+1, low
// byte first) and writing them out gives those bytes back; any other size
// leaves the contents alone with a reason. The chip's saved state must load
// back to the same bytes after any line sequence.
//
// Input: two bytes give the file's size (low byte first; 0xFFFF: no file
// at all), the file's bytes follow, and each byte after them sets the
// chip-select (bit 0), clock (bit 1) and data-in (bit 2) lines once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/eeprom.h"
#include "fuzz/fuzz_target.h"

namespace {

using fuzz::Check;

std::vector<uint8_t> Saved(arcrun::Eeprom& e) {
    std::vector<uint8_t> bytes;
    arcrun::Archive a = arcrun::Archive::ForSaving(bytes);
    e.Serialize(a);
    Check(a.ok);
    return bytes;
}

}  // namespace

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TempFolder& folder = fuzz::Folder();
    if (size < 2) return 0;
    const size_t wanted = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    const bool none = wanted == 0xFFFF;
    const size_t fileSize = none ? 0 : std::min(wanted, size);

    const std::string path = (folder.path / "eeprom.bin").string();
    std::filesystem::remove(path);
    if (!none) folder.Write("eeprom.bin", data, fileSize);

    arcrun::Eeprom e;
    uint8_t before[arcrun::Eeprom::kFileSize];
    e.ToFile(before);
    std::string error;
    const bool loaded = e.Load(path, error);
    uint8_t after[arcrun::Eeprom::kFileSize];
    e.ToFile(after);
    if (!none && fileSize == arcrun::Eeprom::kFileSize) {
        Check(loaded);
        Check(std::memcmp(after, data, sizeof after) == 0);
        for (int w = 0; w < arcrun::Eeprom::kWords; ++w)
            Check(e.words[w] == uint16_t(data[2 * w] | data[2 * w + 1] << 8));
    } else {
        Check(!loaded && !error.empty());
        Check(std::memcmp(after, before, sizeof after) == 0);
    }

    // The serial protocol on the loaded contents.
    for (size_t i = fileSize; i < size; ++i) e.SetLines(data[i] & 1, data[i] & 2, data[i] & 4);
    const std::vector<uint8_t> state = Saved(e);
    arcrun::Eeprom copy;
    std::vector<uint8_t> bytes = state;
    arcrun::Archive in = arcrun::Archive::ForLoading(bytes, 0, 0);
    copy.Serialize(in);
    Check(in.ok && in.pos == bytes.size());
    Check(Saved(copy) == state);
    return 0;
}
