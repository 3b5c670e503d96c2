#include "board/romset/romset_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "shared/file_reader.h"

namespace arcrun {
namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEntrySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kMaxCommentBytes = 65536;
constexpr uint64_t kEntryBytes = 46;
constexpr uint64_t kLocalBytes = 30;
// No deflate stream yields more than 1032 bytes per byte (a 258-byte match
// in two 1-bit codes); a member claiming more is corrupt, and refusing it
// keeps a crafted size from asking for gigabytes.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Closes the file on every way out.
struct File {
    std::FILE* f = nullptr;
    std::string refused;
    // Only a regular file, opened without waiting on a pipe.
    explicit File(const std::string& path) { recomp::OpenForReading(path, f, refused, recomp::FileKind::RomZip); }
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

bool SeekTo(std::FILE* f, uint64_t pos) {
#ifdef _WIN32
    return _fseeki64(f, int64_t(pos), SEEK_SET) == 0;
#else
    return fseeko(f, off_t(pos), SEEK_SET) == 0;
#endif
}

bool ReadExactly(std::FILE* f, void* p, uint64_t n) {
    if (n == 0) return true;
    return std::fread(p, 1, size_t(n), f) == size_t(n);
}

bool Inflate(const std::vector<uint8_t>& packed, std::vector<uint8_t>& data) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    uint8_t none = 0;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    // zlib refuses a null output pointer even for an empty member.
    z.next_out = data.empty() ? &none : data.data();
    z.avail_out = uInt(data.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.total_out == data.size();
    inflateEnd(&z);
    return whole;
}

}  // namespace

int64_t FileSizeOf(std::FILE* file) {
    // By seeking: the file layer's stream has no descriptor to ask, and it
    // refuses the end of a file grown past its bound.
#ifdef _WIN32
    const int64_t at = _ftelli64(file);
    if (at < 0 || _fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (_fseeki64(file, at, SEEK_SET) != 0) return -1;
#else
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    if (fseeko(file, at, SEEK_SET) != 0) return -1;
#endif
    return size < 0 ? -1 : int64_t(size);
}

bool Zip::Open(const std::string& zipPath) {
    std::string refused;
    return Open(zipPath, refused);
}

bool Zip::Open(const std::string& zipPath, std::string& refused) try {
    path = zipPath;
    entries.clear();
    fileSize = 0;
    refused.clear();
    File file(path);
    if (!file.f) {
        refused = file.refused;
        return false;
    }
    const int64_t found = FileSizeOf(file.f);
    if (found < 0) return false;
    const uint64_t total = uint64_t(found);
    fileSize = total;

    // The end record and at most a full-length archive comment behind it.
    const uint64_t tailBytes = std::min<uint64_t>(total, kEndRecordBytes + kMaxCommentBytes);
    if (tailBytes < kEndRecordBytes) return false;
    std::vector<uint8_t> tail(tailBytes);
    if (!SeekTo(file.f, total - tailBytes) || !ReadExactly(file.f, tail.data(), tailBytes)) return false;
    const uint8_t* end = nullptr;
    for (uint64_t i = tailBytes - kEndRecordBytes + 1; i-- > 0;) {
        if (Le32(&tail[i]) == kEndSignature) {
            end = &tail[i];
            break;
        }
    }
    if (!end) return false;
    const uint16_t count = Le16(end + 10);
    const uint32_t dirBytes = Le32(end + 12);
    const uint32_t dirOffset = Le32(end + 16);

    // A directory that would run past the file cannot be read whole; say so
    // before allocating what a crafted record claims.
    if (uint64_t(dirOffset) + dirBytes > total) return false;
    std::vector<uint8_t> dir(dirBytes);
    if (!SeekTo(file.f, dirOffset) || !ReadExactly(file.f, dir.data(), dirBytes)) return false;

    if (count == 0) return true;
    uint64_t at = 0;
    while (dir.size() - at >= kEntryBytes) {
        const uint8_t* r = dir.data() + at;
        if (Le32(r) != kEntrySignature) break;
        const uint16_t nameBytes = Le16(r + 28);
        const uint16_t extraBytes = Le16(r + 30);
        const uint16_t commentBytes = Le16(r + 32);
        if (nameBytes > dir.size() - at - kEntryBytes) break;
        Entry e;
        e.method = Le16(r + 10);
        e.crc = Le32(r + 16);
        e.packedSize = Le32(r + 20);
        e.size = Le32(r + 24);
        e.offset = Le32(r + 42);
        e.name.assign(reinterpret_cast<const char*>(r + kEntryBytes), nameBytes);
        entries.push_back(std::move(e));
        if (entries.size() == count) break;
        const uint64_t step = kEntryBytes + nameBytes + extraBytes + commentBytes;
        at = std::min<uint64_t>(dir.size(), at + step);
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

bool Zip::Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data) const {
    std::vector<uint8_t> packed;
    return Unpack(entry, crc, data, packed);
}

uint64_t Zip::PlausibleSize(const Entry& entry) const {
    if (entry.packedSize > fileSize) return 0;
    if (entry.method == 0) return entry.packedSize == entry.size ? entry.size : 0;
    return entry.size <= uint64_t(entry.packedSize) * kMaxInflateRatio + kInflateSlack ? entry.size : 0;
}

bool Zip::Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data, std::vector<uint8_t>& packed) const try {
    File file(path);
    if (!file.f) return false;
    const int64_t found = FileSizeOf(file.f);
    if (found < 0) return false;
    const uint64_t total = uint64_t(found);

    uint8_t local[kLocalBytes];
    if (uint64_t(entry.offset) + kLocalBytes > total) return false;
    if (!SeekTo(file.f, entry.offset) || !ReadExactly(file.f, local, kLocalBytes)) return false;
    if (Le32(local) != kLocalSignature) return false;
    const uint64_t start = uint64_t(entry.offset) + kLocalBytes + Le16(local + 26) + Le16(local + 28);
    // Every size is checked against the file before anything is allocated.
    if (start > total || entry.packedSize > total - start) return false;
    if (!SeekTo(file.f, start)) return false;

    if (entry.method == 0) {
        if (entry.packedSize != entry.size) return false;
        data.resize(entry.size);
        if (!ReadExactly(file.f, data.data(), entry.size)) return false;
    } else if (entry.method == 8) {
        if (entry.size > uint64_t(entry.packedSize) * kMaxInflateRatio + kInflateSlack) return false;
        packed.resize(entry.packedSize);
        if (!ReadExactly(file.f, packed.data(), entry.packedSize)) return false;
        data.resize(entry.size);
        if (!Inflate(packed, data)) return false;
    } else {
        return false;
    }
    if (crc != 0 && uint32_t(crc32(0, data.data(), uInt(data.size()))) != crc) return false;
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace arcrun
