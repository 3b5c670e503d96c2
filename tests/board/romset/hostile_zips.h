#pragma once
// Zips that claim more than they hold, made in a moment and mostly sparse
// on disk: deflated gigabytes of zeros, members whose claimed sizes are far
// off, end records that claim a central directory of a gigabyte. One table
// of them, which the loader's users (the game program, brmark_romcheck,
// brmark_headless, the launcher's set check) are each run on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/board/romset/romset_fixture.h"

namespace arcrun::testing {

constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kRomFileBound = uint64_t(64) << 20;  // a ROM file's bound in the file layer

// Raw deflate of `zeros` zero bytes: one 64 MiB chunk deflated with a full
// flush (which leaves it byte-aligned and free of references before it)
// repeated, then a final empty block. 4 GiB of zeros make 4 MB of it.
inline Bytes DeflatedZeros(uint64_t zeros) {
    constexpr uint64_t kChunk = uint64_t(64) << 20;
    auto deflated = [](uint64_t bytes, int flush) {
        z_stream z{};
        // Runs of one byte are all the chunk holds: a match search would
        // find nothing more than run-length coding does, slower.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
        static const Bytes zero(1 << 20, 0);
        Bytes out;
        uint8_t buffer[1 << 16];
        uint64_t left = bytes;
        do {
            const uInt give = uInt(std::min<uint64_t>(left, zero.size()));
            left -= give;
            z.next_in = const_cast<Bytef*>(zero.data());
            z.avail_in = give;
            const int mode = left == 0 ? flush : Z_NO_FLUSH;
            do {
                z.next_out = buffer;
                z.avail_out = sizeof buffer;
                deflate(&z, mode);
                out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
            } while (z.avail_out == 0 || (mode != Z_NO_FLUSH && z.avail_in > 0));
        } while (left > 0);
        deflateEnd(&z);
        return out;
    };
    static const Bytes chunk = deflated(kChunk, Z_FULL_FLUSH);
    Bytes out;
    for (uint64_t done = 0; done + kChunk <= zeros; done += kChunk) out.insert(out.end(), chunk.begin(), chunk.end());
    const Bytes rest = deflated(zeros % kChunk, Z_FINISH);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A zip of one member: its packed bytes as given, and the method, CRC and
// unpacked size its records claim.
inline Bytes ZipOfPacked(const std::string& name, const Bytes& packed, uint16_t method, uint32_t crc,
                         uint32_t claimed) {
    ZipLayout at;
    Bytes zip = MakeZip({{name, packed, false}}, "", &at);
    for (size_t record : {at.local[0], at.central[0]}) {
        const size_t fields = record == at.local[0] ? 8 : 10;  // method; CRC and sizes follow it
        Set16(zip, record + fields, method);
        Set32(zip, record + fields + 6, crc);
        Set32(zip, record + fields + 14, claimed);
    }
    return zip;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::abort();
}

// Writes `bytes` at `offset` of the file at path, which is made (sparse,
// all zeros) `size` bytes long.
inline void WriteSparse(const std::string& path, uint64_t size,
                        const std::vector<std::pair<uint64_t, Bytes>>& pieces) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) std::abort();
    for (const auto& [offset, bytes] : pieces)
        if (pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size())) std::abort();
    close(fd);
}

inline Bytes EndRecord(uint16_t count, uint32_t dirBytes, uint32_t dirOffset) {
    Bytes end;
    Put32(end, 0x06054B50);
    Put32(end, 0);  // disk numbers
    Put16(end, count);
    Put16(end, count);
    Put32(end, dirBytes);
    Put32(end, dirOffset);
    Put16(end, 0);
    return end;
}

// A central-directory record whose name (zeros, in a sparse file) is
// nameBytes long.
inline Bytes EntryRecord(uint16_t nameBytes, uint32_t crc) {
    Bytes r;
    Put32(r, 0x02014B50);
    Put32(r, 0x00140014);  // versions
    Put16(r, 0);
    Put16(r, 8);
    Put32(r, 0);
    Put32(r, crc);
    Put32(r, 100);
    Put32(r, 1000);
    Put16(r, nameBytes);
    Put32(r, 0);  // extra and comment
    Put32(r, 0);
    Put32(r, 0);
    Put32(r, 0);  // local header offset
    return r;
}

// The process's peak memory (VmHWM) in KB.
inline long PeakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

// Sets the peak back to what the process uses now, so that what a step
// adds shows whatever ran before it; returns that.
inline long ResetPeakKb() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return PeakKb();
}

struct HostileZip {
    const char* what;
    // Writes the zip at path; `crc` is that of the file it stands in for.
    void (*make)(const std::string& path, uint32_t crc);
    // The loader's message: "@" stands for the zip's path, "#" for its
    // folder, "$" for the CRC-32 of the file it stands in for and "%" for
    // that of a ROM file's bound of zeros.
    const char* error;
};

// Each stands in for the first program file of the set (the CRC is the
// set's), so the load fails at the very first file.
inline const HostileZip kHostileZips[] = {
    {"4 GiB of zeros deflated, claiming 0xFFFFFFFF bytes (the zip64 mark)",
     [](const std::string& path, uint32_t crc) {
         WriteBytes(path, ZipOfPacked("bmk.p01", DeflatedZeros(4 * kGiB), 8, crc, 0xFFFFFFFF));
     },
     "could not unpack bmk.p01 from @: it is a zip64 member, which this program cannot unpack"},
    {"1 GiB of zeros deflated, claiming it",
     [](const std::string& path, uint32_t crc) {
         WriteBytes(path, ZipOfPacked("bmk.p01", DeflatedZeros(kGiB), 8, crc, uint32_t(kGiB)));
     },
     "could not unpack bmk.p01 from @: it claims 1073741824 bytes, more than a ROM file can be (67108864)"},
    {"4 GiB of zeros deflated, claiming as much as a ROM file can be",
     [](const std::string& path, uint32_t crc) {
         WriteBytes(path, ZipOfPacked("bmk.p01", DeflatedZeros(4 * kGiB), 8, crc, uint32_t(kRomFileBound)));
     },
     "could not unpack bmk.p01 from @: it unpacks to more than the 67108864 bytes it claims"},
    {"stored member of as much as a ROM file can be, sparse",
     [](const std::string& path, uint32_t crc) {
         const Bytes head = ZipOfPacked("bmk.p01", {}, 0, crc, 0);
         // The member's records as MakeZip lays them out: local header,
         // no data, then the directory.
         Bytes local(head.begin(), head.begin() + 30 + 7), dir(head.begin() + 30 + 7, head.end() - 22);
         for (Bytes* record : {&local, &dir}) {
             const size_t sizes = record == &local ? 18 : 20;
             Set32(*record, sizes, uint32_t(kRomFileBound));
             Set32(*record, sizes + 4, uint32_t(kRomFileBound));
         }
         const uint64_t dirAt = local.size() + kRomFileBound;
         const Bytes end = EndRecord(1, uint32_t(dir.size()), uint32_t(dirAt));
         WriteSparse(path, dirAt + dir.size() + end.size(), {{0, local}, {dirAt, dir}, {dirAt + dir.size(), end}});
     },
     "could not unpack bmk.p01 from @: its contents have CRC32 %, expected $"},
    {"1 GiB sparse, its end record claiming a directory of a gigabyte for one entry",
     [](const std::string& path, uint32_t) {
         WriteSparse(path, kGiB, {{kGiB - 22, EndRecord(1, uint32_t(kGiB - 22), 0)}});
     },
     "@ is a damaged zip file: its end record claims a central directory of 1073741802 bytes for 1 entry, more "
     "than that can take"},
    {"1 GiB sparse, its end record claiming a directory of a gigabyte for 65535 entries",
     [](const std::string& path, uint32_t) {
         WriteSparse(path, kGiB, {{kGiB - 22, EndRecord(65535, uint32_t(kGiB - 22), 0)}});
     },
     "@ is a damaged zip file: its central directory holds 0 of the 65535 entries its end record claims"},
    {"1 GiB sparse, a directory of 16372 names of 64 KiB",
     [](const std::string& path, uint32_t) {
         constexpr uint64_t kRecord = 46 + 0xFFFF;
         const uint64_t count = (kGiB - 22) / kRecord;
         std::vector<std::pair<uint64_t, Bytes>> pieces;
         for (uint64_t i = 0; i < count; ++i) pieces.push_back({i * kRecord, EntryRecord(0xFFFF, 0)});
         pieces.push_back({kGiB - 22, EndRecord(uint16_t(count), uint32_t(count * kRecord), 0)});
         WriteSparse(path, kGiB, pieces);
     },
     "the set has no bmk.p01 (it may be in the parent set's zip, which should be beside this one: there is no zip "
     "at #/brmkp.zip)"},
    {"zip64 file of a 4 GiB member, its end record holding the zip64 marks",
     [](const std::string& path, uint32_t crc) {
         Bytes zip = ZipOfPacked("bmk.p01", DeflatedZeros(4 * kGiB), 8, crc, 0xFFFFFFFF);
         const size_t endAt = zip.size() - 22;
         const uint32_t dirAt = uint32_t(zip[endAt + 16] | zip[endAt + 17] << 8 | zip[endAt + 18] << 16 |
                                         uint32_t(zip[endAt + 19]) << 24);
         // The zip64 end record and its locator, then the end record.
         Bytes zip64;
         Put32(zip64, 0x06064B50);
         Put32(zip64, 44);  // the record's size past this field, 64 bits
         Put32(zip64, 0);
         Put32(zip64, 0x002D002D);  // versions
         Put32(zip64, 0);           // disk numbers
         Put32(zip64, 0);
         for (uint64_t value : {uint64_t(1), uint64_t(1), uint64_t(endAt - dirAt), uint64_t(dirAt)}) {
             Put32(zip64, uint32_t(value));
             Put32(zip64, uint32_t(value >> 32));
         }
         Put32(zip64, 0x07064B50);
         Put32(zip64, 0);
         Put32(zip64, uint32_t(endAt));  // where the zip64 end record is
         Put32(zip64, 0);
         Put32(zip64, 1);  // disks
         zip.resize(endAt);
         zip.insert(zip.end(), zip64.begin(), zip64.end());
         const Bytes end = EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
         zip.insert(zip.end(), end.begin(), end.end());
         WriteBytes(path, zip);
     },
     "@ is a zip64 file, which this program cannot read"},
    {"bzip2 member",
     [](const std::string& path, uint32_t crc) {
         WriteBytes(path, ZipOfPacked("bmk.p01", Bytes(100, 0x42), 12, crc, 1000));
     },
     "could not unpack bmk.p01 from @: compressed with bzip2 (method 12), which this program cannot unpack"},
};

// The message a case expects for the zip at path standing in for a file of
// CRC-32 crc.
inline std::string ExpectedError(const HostileZip& zip, const std::string& path, uint32_t crc) {
    std::string text = zip.error;
    const auto replace = [&](char mark, const std::string& with) {
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 1, with);
    };
    replace('@', path);
    replace('#', path.substr(0, path.rfind('/')));
    replace('$', Hex(crc));
    uLong zeros = crc32(0, nullptr, 0);
    if (text.find('%') != std::string::npos) {
        const Bytes mebibyte(1 << 20, 0);
        for (uint64_t done = 0; done < kRomFileBound; done += mebibyte.size())
            zeros = crc32(zeros, mebibyte.data(), uInt(mebibyte.size()));
        replace('%', Hex(uint32_t(zeros)));
    }
    return text;
}

}  // namespace arcrun::testing
