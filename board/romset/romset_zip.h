#pragma once
// The zip reader of the ROM set loader: the central directory and the
// members stored or deflated. Internal to the loader (and its tests and
// fuzz target); the rest of the program uses board/romset/romset.h.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace arcrun {

// Size in bytes of an open file, found by seeking to its end (where it was
// read from is kept); -1 when it cannot be determined (a stream that cannot
// seek, or a file grown past its bound since it was opened).
int64_t FileSizeOf(std::FILE* file);

struct Zip {
    struct Entry {
        std::string name;  // full name, folder part included
        uint32_t crc = 0;
        uint32_t packedSize = 0;
        uint32_t size = 0;
        uint32_t offset = 0;  // of the local header
        uint16_t method = 0;
    };

    std::string path;
    std::vector<Entry> entries;
    uint64_t fileSize = 0;  // as found by Open

    // Records path and reads the central directory. False when the file
    // cannot be read or has no end record; malformed directory records only
    // cut the entry list short. `refused` is "PATH: why" when the file layer
    // refused the file (missing, no access, no regular file, too large) and
    // empty when it was read but is no zip.
    bool Open(const std::string& zipPath);
    bool Open(const std::string& zipPath, std::string& refused);

    // Fills data with the member's contents. When crc is not 0 the contents
    // must have that CRC-32. False on any fault of the member.
    bool Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data) const;
    // The same, with a buffer for the packed bytes that a caller reading
    // many members keeps from one call to the next.
    bool Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data, std::vector<uint8_t>& packed) const;

    // The member's unpacked size when it is plausible for this file (no
    // deflate stream grows a byte to more than 1032), else 0. For sizing
    // buffers ahead; Unpack makes the real checks.
    uint64_t PlausibleSize(const Entry& entry) const;
};

}  // namespace arcrun
