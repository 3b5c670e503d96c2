#pragma once
// The game's ROM set: the list of its files by role, and the loading of
// those files from a folder or from zips into the board's memory images.
#include <cstdint>
#include <string>
#include <vector>

namespace arcrun {

// One file of the set. A crc of 0 means the file is found by name alone and
// its contents are not verified.
struct RomFile {
    std::string name;
    uint32_t crc = 0;
};

// The set's description, built once from the compiled-in list texts.
struct RomList {
    std::vector<RomFile> program;   // 68000 program, in joining order
    std::vector<RomFile> graphics;  // used in consecutive groups of four
    std::vector<RomFile> audio;     // Z80 program, in joining order
    std::vector<RomFile> samples;   // QSound samples, in joining order
    std::string name;               // the set's zip is name + ".zip"
    std::string parent;             // empty: no parent zip is sought
    uint64_t graphicsStart = 0;     // zero bytes ahead of the graphics data
};

// The loaded images the board is built from.
struct RomSet {
    std::vector<uint8_t> program;       // data view, 68000 byte order
    std::vector<uint8_t> programFetch;  // instruction view, same size
    std::vector<uint8_t> graphics;      // interleaved and reordered
    std::vector<uint8_t> audio;         // Z80 program, unchanged
    std::vector<uint8_t> samples;       // bytes swapped in pairs
    // Every file the set was read from (its zips, the parent's, its loose
    // files), by the path it was opened at: a run writes none of them.
    std::vector<std::string> files;
};

// List texts: items separated by white space, each "name" or "name:crc",
// the crc 1 to 8 hexadecimal digits (an optional 0x before them). The
// graphics text may open with "@start" (hexadecimal). An item whose crc is
// malformed is refused with one line in error, rather than read as 0 (which
// would leave the file unchecked).
bool ParseRomList(const char* program, const char* graphics, const char* audio, const char* samples,
                  const char* name, const char* parent, RomList& list, std::string& error);

// Loads the set at path (a folder or a zip, slashes or backslashes). On
// failure returns false with one line in error; the set is then partly
// filled and must not be used. error is left alone on success.
bool LoadRomSet(const std::string& path, const RomList& list, RomSet& set, std::string& error);

}  // namespace arcrun
