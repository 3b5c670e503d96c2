#include "board/romset/romset.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "board/romset/romset_graphics.h"
#include "board/romset/romset_zip.h"
#include "shared/file_reader.h"

namespace arcrun {
namespace {

// ---- List texts ----

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number as strtoul with base 16 does (an optional 0x
// prefix, digits of either case), saturating at 32 bits. Returns where the
// digits end; text itself when there is none, and value is then 0.
const char* ReadHex(const char* text, uint32_t& value) {
    value = 0;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    const char* digits = p;
    uint64_t v = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFu) v = 0x100000000u;  // stays "too large" without overflowing
    }
    if (p == digits) return text;
    value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
    return p;
}

// A CRC is 1 to 8 hexadecimal digits, optionally after 0x, and nothing
// else: anything looser would read a typo as 0, which turns checking off.
bool ReadCrc(const char* text, uint32_t& crc) {
    const char* p = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
    uint32_t value = 0;
    int digits = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p, ++digits) value = value * 16 + uint32_t(d);
    if (digits < 1 || digits > 8 || *p) return false;
    crc = value;
    return true;
}

bool ParseFiles(const char* role, const char* text, std::vector<RomFile>& files, std::string& error) {
    files.clear();
    const char* p = text;
    while (true) {
        while (*p && IsSpace(*p)) ++p;
        if (!*p) break;
        const char* begin = p;
        while (*p && !IsSpace(*p)) ++p;
        const std::string item(begin, p);
        RomFile file;
        const size_t colon = item.find(':');
        file.name = item.substr(0, colon);
        if (colon != std::string::npos && !ReadCrc(item.c_str() + colon + 1, file.crc)) {
            std::string shown = item.substr(0, 80);
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
            error = std::string("ROM list: ") + role + " item \"" + shown +
                    "\": the CRC must be 1 to 8 hexadecimal digits";
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

// ---- Finding and reading files ----

struct Places {
    std::vector<Zip> zips;
    std::string folder;  // empty when the path named a zip file
    std::string missingParent;  // why the parent set's zip looked for was not opened
    std::vector<std::string> read;  // every file opened, zips and loose files
};

// A view, not a copy: it is compared with every file of the list, for every
// member of a directory that may hold thousands.
std::string_view BaseName(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
}

uint32_t Crc32(const std::vector<uint8_t>& data) {
    return uint32_t(crc32(0, data.data(), uInt(data.size())));
}

// A file of a folder set, through the file layer: a folder, pipe or device
// in its place is no file, and a file larger than any file of a set is
// refused before it is read.
recomp::ReadStatus ReadLooseFile(const std::string& path, std::vector<uint8_t>& data, std::string& why) try {
    return recomp::ReadWholeFile(path, data, why, recomp::FileKind::RomFile);
} catch (const std::bad_alloc&) {
    data.clear();
    why = recomp::PathAndReason(path, "not enough memory to read it");
    return recomp::ReadStatus::Refused;
}

bool Matches(const RomFile& file, const Zip::Entry& entry) {
    return file.crc != 0 ? entry.crc == file.crc : BaseName(entry.name) == file.name;
}

// The size the file will have when read, for sizing the images ahead; 0
// when not known. Reading decides what is really there.
uint64_t ExpectedSize(const Places& places, const RomFile& file) {
    for (const Zip& zip : places.zips)
        for (const Zip::Entry& entry : zip.entries)
            if (Matches(file, entry)) return zip.PlausibleSize(entry);
    if (places.folder.empty()) return 0;
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(places.folder + "/" + file.name, ec);
    return ec || size > recomp::BoundOf(recomp::FileKind::RomFile) ? 0 : size;
}

// Where the file was found is said with it: a folder or a zip, and the
// member's own name when it differs.
std::string NotTheFile(const RomFile& file, uint32_t found, const std::string& where) {
    char crcs[48];
    std::snprintf(crcs, sizeof crcs, " (CRC32 %08x, expected %08x), in ", unsigned(found), unsigned(file.crc));
    return recomp::ShownPath(file.name) + " is not the file this port is made from" + crcs + recomp::ShownPath(where);
}

bool ReadFile(Places& places, const RomFile& file, std::vector<uint8_t>& data, std::string& error) {
    for (const Zip& zip : places.zips) {
        for (const Zip::Entry& entry : zip.entries) {
            if (!Matches(file, entry)) continue;
            std::string why;
            if (!zip.Unpack(entry, file.crc, data, why)) {
                error = "could not unpack " + recomp::ShownPath(entry.name) + " from " + recomp::ShownPath(zip.path) +
                        ": " + why;
                return false;
            }
            return true;
        }
    }
    if (places.folder.empty()) {
        // A member of the right name but another CRC is a damaged or
        // different file, not a missing one.
        for (const Zip& zip : places.zips) {
            for (const Zip::Entry& entry : zip.entries) {
                if (BaseName(entry.name) != file.name) continue;
                error = NotTheFile(file, entry.crc,
                                   entry.name == file.name ? zip.path : zip.path + " as " + entry.name);
                return false;
            }
        }
        error = "the set has no " + file.name + " (it may be in the parent set's zip, which should be beside this one";
        error += places.missingParent.empty() ? ")" : ": " + places.missingParent + ")";
        return false;
    }
    const std::string path = places.folder + "/" + file.name;
    std::string why;
    const recomp::ReadStatus read = ReadLooseFile(path, data, why);
    if (read == recomp::ReadStatus::Missing) {
        error = "missing file: " + recomp::ShownPath(path);
        return false;
    }
    if (read != recomp::ReadStatus::Read) {
        error = "cannot read " + why;
        return false;
    }
    places.read.push_back(path);
    if (file.crc != 0) {
        const uint32_t found = Crc32(data);
        if (found != file.crc) {
            error = NotTheFile(file, found, places.folder);
            return false;
        }
    }
    return true;
}

// Makes room for bytes in an empty buffer, only as a hint: sizes that a
// crafted zip claims may be far off, so a hint past 1 GB or one the memory
// cannot hold is dropped and the buffer grows with what really arrives.
// Large buffers are asked for in huge pages where the system offers them:
// the images are written once each, and faulting them in 4 KB at a time
// costs more than the copying.
void Reserve(std::vector<uint8_t>& buffer, uint64_t bytes) {
    constexpr uint64_t kMaxHint = uint64_t(1) << 30;
    if (bytes > kMaxHint) return;
    try {
        buffer.reserve(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return;
    }
#ifdef __linux__
    constexpr uintptr_t kHuge = 0x200000;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer.data()) + buffer.capacity()) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Appends data with the two bytes of every 16-bit word exchanged; an odd
// last byte is dropped.
void AppendSwapped(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    const size_t words = data.size() / 2;
    const size_t start = out.size();
    out.resize(start + 2 * words);
    uint8_t* d = out.data() + start;
    const uint8_t* s = data.data();
    for (size_t i = 0; i < words; ++i) {
        d[2 * i] = s[2 * i + 1];
        d[2 * i + 1] = s[2 * i];
    }
}

bool LoadInto(const std::string& path, const RomList& list, RomSet& set, std::string& error) {
    std::string copy = path;
    for (char& c : copy)
        if (c == '\\') c = '/';

    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(copy, ec);
    if (ec || !std::filesystem::exists(status)) {
        // Only a name that leads nowhere is "no set"; a link loop or a
        // folder on the way that cannot be entered is said as it is.
        const int code = ec.value();
        error = !ec || code == ENOENT || code == ENOTDIR ? "there is no " + recomp::ShownPath(path)
                                                         : "cannot read " + recomp::PathAndReason(path, ec.message().c_str());
        return false;
    }

    Places places;
    std::vector<std::string> zipPaths;
    std::string zipFolder;
    if (std::filesystem::is_directory(status)) {
        places.folder = copy;
        zipFolder = copy;
    } else {
        zipPaths.push_back(copy);
        const size_t slash = copy.rfind('/');
        zipFolder = slash == std::string::npos ? "." : copy.substr(0, slash);
    }
    for (const std::string* name : {&list.name, &list.parent}) {
        if (name->empty()) continue;
        const std::string candidate = zipFolder + "/" + *name + ".zip";
        if (candidate != copy) zipPaths.push_back(candidate);
    }
    for (size_t i = 0; i < zipPaths.size(); ++i) {
        Zip zip;
        std::string why;
        const Zip::Opened opened = zip.Open(zipPaths[i], why);
        if (opened == Zip::Opened::Yes) {
            places.read.push_back(zipPaths[i]);
            places.zips.push_back(std::move(zip));
            continue;
        }
        const auto unopened = [&](const std::string& shown) {
            return opened == Zip::Opened::Refused   ? "cannot read " + why
                   : opened == Zip::Opened::Damaged ? shown + " is a damaged zip file: " + why
                   : opened == Zip::Opened::Zip64   ? shown + " is a zip64 file, which this program cannot read"
                                                    : shown + " is not a zip file";
        };
        if (i == 0 && places.folder.empty()) {
            error = unopened(recomp::ShownPath(path));
            return false;
        }
        if (!list.parent.empty() && zipPaths[i] == zipFolder + "/" + list.parent + ".zip") {
            const bool none = opened == Zip::Opened::Refused && !std::filesystem::exists(zipPaths[i], ec) && !ec;
            places.missingParent = none ? "there is no zip at " + recomp::ShownPath(zipPaths[i])
                                        : unopened(recomp::ShownPath(zipPaths[i]));
        }
    }

    // Images are sized ahead from what the zips and the folder say, so that
    // they are built in place without regrowing.
    uint64_t programBytes = 0, graphicsBytes = list.graphicsStart, audioBytes = 0, samplesBytes = 0;
    uint64_t largestFile = 0, largestGraphics = 0;
    auto expect = [&](const RomFile& file, uint64_t& total, uint64_t& largest, bool evenOnly) {
        const uint64_t size = ExpectedSize(places, file);
        total += evenOnly ? size & ~uint64_t(1) : size;
        largest = std::max(largest, size);
        return size;
    };
    for (const RomFile& file : list.program) expect(file, programBytes, largestFile, true);
    for (size_t g = 0; g + 4 <= list.graphics.size(); g += 4) {
        uint64_t group = 0;
        for (size_t i = 0; i < 4; ++i) expect(list.graphics[g + i], group, largestGraphics, false);
        graphicsBytes += 4 * ExpectedSize(places, list.graphics[g]);
    }
    for (const RomFile& file : list.audio) expect(file, audioBytes, largestFile, false);
    for (const RomFile& file : list.samples) expect(file, samplesBytes, largestFile, true);

    std::vector<uint8_t> data;  // reused by every read
    Reserve(data, largestFile);
    set.program.clear();
    Reserve(set.program, programBytes);
    for (const RomFile& file : list.program) {
        if (!ReadFile(places, file, data, error)) return false;
        AppendSwapped(set.program, data);
    }
    // The board's instruction view is the data view itself.
    set.programFetch.clear();
    Reserve(set.programFetch, set.program.size());
    set.programFetch.assign(set.program.begin(), set.program.end());

    set.graphics.clear();
    Reserve(set.graphics, graphicsBytes);
    set.graphics.resize(size_t(list.graphicsStart));
    std::vector<uint8_t> group[4];
    for (std::vector<uint8_t>& file : group) Reserve(file, largestGraphics);
    for (size_t g = 0; g + 4 <= list.graphics.size(); g += 4) {
        for (size_t i = 0; i < 4; ++i) {
            if (!ReadFile(places, list.graphics[g + i], group[i], error)) return false;
            if (group[i].size() != group[0].size()) {
                error = "graphics files of different sizes";
                return false;
            }
        }
        const uint8_t* files[4] = {group[0].data(), group[1].data(), group[2].data(), group[3].data()};
        InterleaveGraphics(files, group[0].size(), set.graphics);
    }
    ReorderGraphics(set.graphics);

    set.audio.clear();
    Reserve(set.audio, audioBytes);
    for (const RomFile& file : list.audio) {
        if (!ReadFile(places, file, data, error)) return false;
        set.audio.insert(set.audio.end(), data.begin(), data.end());
    }

    set.samples.clear();
    Reserve(set.samples, samplesBytes);
    for (const RomFile& file : list.samples) {
        if (!ReadFile(places, file, data, error)) return false;
        AppendSwapped(set.samples, data);
    }
    set.files = std::move(places.read);
    return true;
}

}  // namespace

bool ParseRomList(const char* program, const char* graphics, const char* audio, const char* samples,
                  const char* name, const char* parent, RomList& list, std::string& error) {
    list = RomList{};
    const char* graphicsItems = graphics;
    if (graphics[0] == '@') {
        uint32_t start = 0;
        graphicsItems = ReadHex(graphics + 1, start);
        list.graphicsStart = start;
    }
    if (!ParseFiles("program", program, list.program, error) ||
        !ParseFiles("graphics", graphicsItems, list.graphics, error) ||
        !ParseFiles("audio", audio, list.audio, error) || !ParseFiles("samples", samples, list.samples, error))
        return false;
    list.name = name;
    list.parent = parent;
    return true;
}

bool LoadRomSet(const std::string& path, const RomList& list, RomSet& set, std::string& error) {
    std::string message;
    bool ok = false;
    try {
        ok = LoadInto(path, list, set, message);
    } catch (const std::bad_alloc&) {
        // Only images larger than memory get here: sizes read from zips are
        // checked against the files before anything is allocated.
        message = "not enough memory to load " + recomp::ShownPath(path);
    }
    if (!ok) error = message;
    return ok;
}

}  // namespace arcrun
