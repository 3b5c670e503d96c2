#include "board/romset/romset_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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
// A zip64 file keeps its directory's count, size and place in a record of
// its own, found through a locator of 20 bytes just before the end record;
// the end record's fields, and a member's sizes and place, then hold all
// ones.
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint64_t kZip64LocatorBytes = 20;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kMaxCommentBytes = 65536;
constexpr uint64_t kEntryBytes = 46;
constexpr uint64_t kLocalBytes = 30;
// A directory record with the longest name, extra field and comment.
constexpr uint64_t kLargestEntryBytes = kEntryBytes + 3 * 0xFFFF;
// No deflate stream yields more than 1032 bytes per byte (a 258-byte match
// in two 1-bit codes); a member claiming more is corrupt.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;
// Packed bytes are read, and unpacked ones made room for, this much at a
// time.
constexpr size_t kChunkBytes = size_t(1) << 16;
constexpr size_t kGrowBytes = size_t(1) << 20;
constexpr uint16_t kEncrypted = 1;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string Number(uint64_t n) { return std::to_string(n); }
std::string Entries(uint64_t n) { return Number(n) + (n == 1 ? " entry" : " entries"); }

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

// Why a read of the file stopped short: it changed since it was measured,
// or the system said why.
std::string ShortRead(std::FILE* f) {
    return std::ferror(f) ? std::string("it cannot be read (") + std::strerror(errno) + ")"
                          : std::string("the zip ends before it does (it changed while read)");
}

// The names of the methods a zip may name, for saying which one is not
// unpacked here.
struct MethodName {
    uint16_t method;
    const char* name;
};
constexpr MethodName kMethodNames[] = {
    {1, "shrink"},     {2, "reduce"},     {3, "reduce"},      {4, "reduce"},
    {5, "reduce"},     {6, "implode"},    {9, "deflate64"},   {10, "PKWARE's DCL implode"},
    {12, "bzip2"},     {14, "LZMA"},      {18, "IBM TERSE"},  {19, "IBM LZ77"},
    {20, "Zstandard"}, {93, "Zstandard"}, {94, "MP3"},        {95, "xz"},
    {96, "JPEG"},      {97, "WavPack"},   {98, "PPMd"},       {99, "AES encryption"},
};

// The claims of a directory record that can be judged without reading the
// member, against the file they are in.
bool ClaimsHold(const Zip::Entry& e, uint64_t fileSize, std::string& why) {
    if (e.flags & kEncrypted) {
        why = "it is encrypted, which this program cannot unpack";
        return false;
    }
    if (e.method != 0 && e.method != 8) {
        why = "method " + Number(e.method);
        for (const MethodName& m : kMethodNames)
            if (m.method == e.method) why = std::string(m.name) + " (" + why + ")";
        why = "compressed with " + why + ", which this program cannot unpack";
        return false;
    }
    if (e.size == kZip64Marker || e.packedSize == kZip64Marker || e.offset == kZip64Marker) {
        why = "it is a zip64 member, which this program cannot unpack";
        return false;
    }
    const uint64_t largest = recomp::BoundOf(recomp::FileKind::RomFile);
    if (e.size > largest) {
        why = "it claims " + Number(e.size) + " bytes, more than a ROM file can be (" + Number(largest) + ")";
        return false;
    }
    if (e.packedSize > fileSize) {
        why = "it claims " + Number(e.packedSize) + " packed bytes, more than the whole zip (" + Number(fileSize) +
              ")";
        return false;
    }
    if (e.method == 0 && e.packedSize != e.size) {
        why = "it is stored as " + Number(e.packedSize) + " bytes but claims " + Number(e.size);
        return false;
    }
    if (e.method == 8 && e.size > uint64_t(e.packedSize) * kMaxInflateRatio + kInflateSlack) {
        why = "it claims " + Number(e.size) + " bytes from " + Number(e.packedSize) +
              " packed bytes, more than deflate can make of them";
        return false;
    }
    return true;
}

void EndInflate(z_stream* z) { inflateEnd(z); }

// Inflates the `packed` bytes at the file's position into data, which ends
// up exactly `claimed` bytes long or the member is refused. Reads the
// packed bytes a chunk at a time, and makes room for the unpacked ones as
// they come, never past the claim: a member whose stream goes on is
// refused when the claim is full.
bool InflateMember(std::FILE* f, uint64_t packed, uint64_t claimed, std::vector<uint8_t>& data, std::string& why) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        why = "not enough memory to unpack it";
        return false;
    }
    const std::unique_ptr<z_stream, void (*)(z_stream*)> end(&z, EndInflate);
    std::vector<uint8_t> input(size_t(std::min<uint64_t>(packed, kChunkBytes)));
    uint64_t unread = packed;
    data.clear();
    data.reserve(size_t(claimed));  // address space only: pages are used as they are written
    uint8_t beyond = 0;             // where a byte past the claim would land
    while (true) {
        if (z.avail_in == 0 && unread > 0) {
            const size_t n = size_t(std::min<uint64_t>(unread, input.size()));
            if (!ReadExactly(f, input.data(), n)) {
                why = ShortRead(f);
                return false;
            }
            unread -= n;
            z.next_in = input.data();
            z.avail_in = uInt(n);
        }
        const uint64_t made = z.total_out;
        if (made < claimed) {
            if (made == data.size()) data.resize(size_t(std::min<uint64_t>(claimed, made + kGrowBytes)));
            z.next_out = data.data() + made;
            z.avail_out = uInt(data.size() - made);
        } else {
            z.next_out = &beyond;
            z.avail_out = 1;
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (z.total_out > claimed) {
            why = "it unpacks to more than the " + Number(claimed) + " bytes it claims";
            return false;
        }
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && unread == 0) {
            why = "its deflate data ends before its stream does";
        } else if (rc == Z_MEM_ERROR) {
            why = "not enough memory to unpack it";
        } else {
            why = std::string("its deflate data is damaged") + (z.msg ? std::string(" (") + z.msg + ")" : "");
        }
        return false;
    }
    if (z.total_out != claimed) {
        why = "it unpacks to " + Number(z.total_out) + " bytes, not the " + Number(claimed) + " it claims";
        return false;
    }
    return true;
}

}  // namespace

bool Zip::Open(const std::string& zipPath) {
    std::string why;
    return Open(zipPath, why) == Opened::Yes;
}

Zip::Opened Zip::Open(const std::string& zipPath, std::string& why) try {
    path = zipPath;
    entries.clear();
    fileSize = 0;
    why.clear();
    File file(path);
    if (!file.f) {
        why = file.refused;
        return Opened::Refused;
    }
    uint64_t total = 0;
    if (!recomp::StreamSize(file.f, total)) {
        why = recomp::PathAndReason(path, std::strerror(errno));
        return Opened::Refused;
    }
    fileSize = total;

    // The end record and at most a full-length archive comment behind it.
    const uint64_t tailBytes = std::min<uint64_t>(total, kEndRecordBytes + kMaxCommentBytes);
    if (tailBytes < kEndRecordBytes) return Opened::NotAZip;
    std::vector<uint8_t> tail(tailBytes);
    if (!SeekTo(file.f, total - tailBytes) || !ReadExactly(file.f, tail.data(), tailBytes)) return Opened::NotAZip;
    uint64_t endAt = 0;
    const uint8_t* end = nullptr;
    for (uint64_t i = tailBytes - kEndRecordBytes + 1; i-- > 0;) {
        if (Le32(&tail[i]) == kEndSignature) {
            end = &tail[i];
            endAt = total - tailBytes + i;
            break;
        }
    }
    if (!end) return Opened::NotAZip;
    const uint16_t count = Le16(end + 10);
    const uint32_t dirBytes = Le32(end + 12);
    const uint32_t dirOffset = Le32(end + 16);
    // A count of 0xFFFF may be a plain zip's own: only the locator tells.
    uint8_t locator[4] = {};
    if (dirBytes == kZip64Marker || dirOffset == kZip64Marker ||
        (endAt >= kZip64LocatorBytes && SeekTo(file.f, endAt - kZip64LocatorBytes) &&
         ReadExactly(file.f, locator, sizeof locator) && Le32(locator) == kZip64LocatorSignature))
        return Opened::Zip64;

    // The end record's claims, against the file and one another, before
    // any of the directory is read.
    if (dirOffset > endAt || dirBytes > endAt - dirOffset) {
        why = "its end record places the central directory (" + Number(dirBytes) + " bytes at offset " +
              Number(dirOffset) + ") past the end record itself (at offset " + Number(endAt) + ")";
        return Opened::Damaged;
    }
    if (dirBytes > count * kLargestEntryBytes) {
        why = "its end record claims a central directory of " + Number(dirBytes) + " bytes for " + Entries(count) +
              ", more than that can take";
        return Opened::Damaged;
    }
    if (count * kEntryBytes > dirBytes) {
        why = "its end record claims " + Entries(count) + " in a central directory of " + Number(dirBytes) +
              " bytes, too small to hold them";
        return Opened::Damaged;
    }

    // The directory a record at a time, so that only what it really holds
    // is kept.
    entries.reserve(count);
    uint64_t at = 0;
    while (entries.size() < count && dirBytes - at >= kEntryBytes) {
        uint8_t r[kEntryBytes];
        if (!SeekTo(file.f, dirOffset + at) || !ReadExactly(file.f, r, kEntryBytes)) break;
        if (Le32(r) != kEntrySignature) break;
        const uint16_t nameBytes = Le16(r + 28);
        const uint64_t step = kEntryBytes + nameBytes + Le16(r + 30) + Le16(r + 32);
        if (step > dirBytes - at) break;
        Entry e;
        e.flags = Le16(r + 8);
        e.method = Le16(r + 10);
        e.crc = Le32(r + 16);
        e.packedSize = Le32(r + 20);
        e.size = Le32(r + 24);
        e.offset = Le32(r + 42);
        const bool cut = nameBytes > kLongestName;
        e.name.reserve(cut ? kLongestName + 3 : nameBytes);
        e.name.resize(cut ? kLongestName : nameBytes);
        if (!ReadExactly(file.f, e.name.data(), e.name.size())) break;
        if (cut) e.name += "...";
        entries.push_back(std::move(e));
        at += step;
    }
    if (entries.size() < count) {
        why = "its central directory holds " + Number(entries.size()) + " of the " + Entries(count) +
              " its end record claims";
        entries.clear();
        return Opened::Damaged;
    }
    return Opened::Yes;
} catch (const std::bad_alloc&) {
    entries.clear();
    why = "not enough memory to read its central directory";
    return Opened::Damaged;
}

uint64_t Zip::PlausibleSize(const Entry& entry) const {
    std::string why;
    return ClaimsHold(entry, fileSize, why) ? entry.size : 0;
}

bool Zip::Unpack(const Entry& entry, uint32_t crc, std::vector<uint8_t>& data, std::string& why) const try {
    why.clear();
    File file(path);
    if (!file.f) {
        why = "cannot read " + file.refused;
        return false;
    }
    uint64_t total = 0;
    if (!recomp::StreamSize(file.f, total)) {
        why = std::string("the zip's size cannot be told (") + std::strerror(errno) + ")";
        return false;
    }
    // Every claim is checked before anything is read or allocated.
    if (!ClaimsHold(entry, total, why)) return false;
    if (uint64_t(entry.offset) + kLocalBytes > total) {
        why = "its local header (at offset " + Number(entry.offset) + ") lies past the end of the zip (" +
              Number(total) + " bytes)";
        return false;
    }
    uint8_t local[kLocalBytes];
    if (!SeekTo(file.f, entry.offset) || !ReadExactly(file.f, local, kLocalBytes)) {
        why = ShortRead(file.f);
        return false;
    }
    if (Le32(local) != kLocalSignature) {
        why = "there is no local header at offset " + Number(entry.offset);
        return false;
    }
    const uint64_t start = uint64_t(entry.offset) + kLocalBytes + Le16(local + 26) + Le16(local + 28);
    if (start > total || entry.packedSize > total - start) {
        why = "its " + Number(entry.packedSize) + " packed bytes (from offset " + Number(start) +
              ") run past the end of the zip (" + Number(total) + " bytes)";
        return false;
    }
    if (!SeekTo(file.f, start)) {
        why = ShortRead(file.f);
        return false;
    }

    if (entry.method == 0) {
        data.resize(entry.size);
        if (!ReadExactly(file.f, data.data(), entry.size)) {
            why = ShortRead(file.f);
            return false;
        }
    } else if (!InflateMember(file.f, entry.packedSize, entry.size, data, why)) {
        return false;
    }
    if (crc != 0) {
        const uint32_t got = uint32_t(crc32(0, data.data(), uInt(data.size())));
        if (got != crc) {
            char text[80];
            std::snprintf(text, sizeof text, "its contents have CRC32 %08x, expected %08x", unsigned(got),
                          unsigned(crc));
            why = text;
            return false;
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    why = "not enough memory to unpack it";
    return false;
}

}  // namespace arcrun
