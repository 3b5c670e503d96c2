#pragma once
// Small ROM set fixtures for the loader tests: a scratch folder, loose
// files and a tiny zip writer (stored or deflated members).
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace arcrun::testing {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc(const Bytes& b) { return uint32_t(crc32(0, b.data(), uInt(b.size()))); }

inline std::string Hex(uint32_t v) {
    char s[9];
    std::snprintf(s, sizeof s, "%08x", unsigned(v));
    return s;
}

// Bytes whose values depend on seed and position, so that a misplaced byte
// shows.
inline Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x);
    }
    return b;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("brmark_romset_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path() const { return path_.string(); }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

    void Write(const std::string& name, const Bytes& data) const {
        const std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }

private:
    std::filesystem::path path_;
};

struct Member {
    std::string name;
    Bytes data;
    bool deflate = true;
    int level = 9;
};

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline Bytes RawDeflate(const Bytes& data, int level = 9) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, uLong(data.size())));
    uint8_t none = 0;
    z.next_in = const_cast<Bytef*>(data.empty() ? &none : data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Where the records of a written zip lie, for tests that damage them.
struct ZipLayout {
    std::vector<size_t> local;    // local header of each member
    std::vector<size_t> central;  // central-directory record of each member
    size_t end = 0;               // end record
};

// Writes a zip of the members, in order, with an optional archive comment.
inline Bytes MakeZip(const std::vector<Member>& members, const std::string& comment = "",
                     ZipLayout* layout = nullptr) {
    Bytes zip;
    Bytes dir;
    ZipLayout where;
    for (const Member& m : members) {
        const Bytes packed = m.deflate ? RawDeflate(m.data, m.level) : m.data;
        const uint32_t crc = Crc(m.data);
        const uint32_t method = m.deflate ? 8 : 0;
        const size_t offset = zip.size();
        where.local.push_back(offset);
        Put32(zip, 0x04034B50);
        Put16(zip, 20);  // version needed
        Put16(zip, 0);   // flags
        Put16(zip, method);
        Put32(zip, 0);  // time and date
        Put32(zip, crc);
        Put32(zip, uint32_t(packed.size()));
        Put32(zip, uint32_t(m.data.size()));
        Put16(zip, uint32_t(m.name.size()));
        Put16(zip, 0);  // extra
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), packed.begin(), packed.end());

        where.central.push_back(dir.size());
        Put32(dir, 0x02014B50);
        Put16(dir, 20);  // made by
        Put16(dir, 20);  // needed
        Put16(dir, 0);
        Put16(dir, method);
        Put32(dir, 0);
        Put32(dir, crc);
        Put32(dir, uint32_t(packed.size()));
        Put32(dir, uint32_t(m.data.size()));
        Put16(dir, uint32_t(m.name.size()));
        Put16(dir, 0);  // extra
        Put16(dir, 0);  // comment
        Put16(dir, 0);  // disk
        Put16(dir, 0);  // internal attributes
        Put32(dir, 0);  // external attributes
        Put32(dir, uint32_t(offset));
        dir.insert(dir.end(), m.name.begin(), m.name.end());
    }
    const size_t dirOffset = zip.size();
    for (size_t& c : where.central) c += dirOffset;
    zip.insert(zip.end(), dir.begin(), dir.end());
    where.end = zip.size();
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, uint32_t(members.size()));
    Put16(zip, uint32_t(members.size()));
    Put32(zip, uint32_t(dir.size()));
    Put32(zip, uint32_t(dirOffset));
    Put16(zip, uint32_t(comment.size() & 0xFFFF));
    zip.insert(zip.end(), comment.begin(), comment.end());
    if (layout) *layout = where;
    return zip;
}

// Each 16-bit word's two bytes exchanged; an odd last byte dropped.
inline Bytes Swapped(const Bytes& b) {
    Bytes out;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        out.push_back(b[i + 1]);
        out.push_back(b[i]);
    }
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace arcrun::testing
