#pragma once
// The zip reader of the ROM set loader: the central directory and the
// members stored or deflated. Internal to the loader (and its tests and
// fuzz target); the rest of the program uses board/romset/romset.h.
//
// Nothing a zip says about itself is believed past what the file can hold.
// The end record's central directory lies before the end record and holds
// the records it claims; a member's claimed size is one a ROM file may
// have (recomp::BoundOf(FileKind::RomFile)) and one its packed bytes can
// give, checked before anything is read or unpacked; unpacking never goes
// past the claimed size. So memory follows what the file really holds,
// never what it claims, and each refusal says which claim failed. A zip64
// file, or a member whose sizes are kept in zip64 form, is told as such.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace arcrun {

struct Zip {
    struct Entry {
        std::string name;  // full name, folder part included
        uint32_t crc = 0;
        uint32_t packedSize = 0;
        uint32_t size = 0;
        uint32_t offset = 0;  // of the local header
        uint16_t method = 0;
        uint16_t flags = 0;  // general purpose bits; bit 0: encrypted
    };

    // Names longer than this are kept cut, with "..." after them: no file
    // of a set has such a name, and a directory of thousands of them would
    // otherwise be held whole.
    static constexpr size_t kLongestName = 1024;

    enum class Opened {
        Yes,
        Refused,  // the file layer refused the file (missing, no access, no regular file, too large)
        NotAZip,  // no end record: no zip at all
        Damaged,  // an end record whose claims, or a directory whose records, cannot be right
        Zip64,    // a zip64 file, whose directory is found through records this reader does not read
    };

    std::string path;
    std::vector<Entry> entries;
    uint64_t fileSize = 0;  // as found by Open

    // Records path and reads the central directory. `why` is "PATH: why"
    // when Refused, what cannot be right (without the path) when Damaged,
    // and empty otherwise. Entries are kept only when the zip opened.
    Opened Open(const std::string& zipPath, std::string& why);
    bool Open(const std::string& zipPath);

    // Fills data with the member's contents. When crc is not 0 the contents
    // must have that CRC-32. False on any fault of the member, with `why`
    // saying it ("compressed with bzip2 (method 12), which this program
    // cannot unpack"); data is then not to be used.
    bool Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data, std::string& why) const;

    // The member's unpacked size when its claims hold for this file (see
    // the top), else 0. For sizing buffers ahead; Unpack makes the real
    // checks.
    uint64_t PlausibleSize(const Entry& entry) const;
};

}  // namespace arcrun
