// A patched copy of the program ROM in the palettes folder: only its changed
// colour words are taken, and only when its check range is the game's code.
#include <cstdio>

#include "game/colours_internal.h"
#include "game/game.h"
#include "shared/file_reader.h"

namespace arcrun::colours {

unsigned LoadRomFile(const std::string& folder) {
    const Description& d = TheDescription();
    if (!d.romFile) return 0;
    const std::string path = folder + "/" + d.romFile;
    auto reject = [&] {
        Diagnose(recomp::ShownPath(path) + ": not this set's " + d.romFile + " (" + (d.romLabel ? d.romLabel : "") +
                 "), changed or not; left alone");
        return 0u;
    };
    // No more than the copy's size is read: a wrong file may be huge.
    std::vector<uint8_t> bytes;
    std::string error;
    const recomp::ReadStatus read = recomp::ReadWholeFile(path, bytes, error, d.romSize);
    if (read == recomp::ReadStatus::Missing) return 0;
    if (read == recomp::ReadStatus::Refused) {
        Diagnose("cannot read " + error);
        return 0;
    }
    if (read != recomp::ReadStatus::Read || bytes.size() != d.romSize) return reject();

    const uint64_t end = uint64_t(d.romBase) + d.romSize;
    const uint64_t programEnd = ProgramSize();
    auto fileByte = [&](uint32_t a) { return bytes[(a - d.romBase) ^ (d.swapped ? 1u : 0u)]; };
    // A check range outside the copy or the image cannot prove anything.
    if (d.checkFrom < d.romBase || d.checkTo > end || d.checkTo > programEnd || d.checkFrom > d.checkTo ||
        (d.swapped && (d.romSize & 1)) || end > programEnd)
        return reject();
    for (uint32_t a = d.checkFrom; a < d.checkTo; ++a)
        if (fileByte(a) != *Program(a)) return reject();

    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (d.colourRanges) ranges = d.colourRanges();
    unsigned taken = 0, outside = 0;
    uint32_t first = 0;
    for (uint64_t a64 = d.romBase; a64 + 1 < end; a64 += 2) {
        const uint32_t a = uint32_t(a64);
        const uint8_t hi = fileByte(a), lo = fileByte(a + 1);
        if (hi == *Program(a) && lo == *Program(a + 1)) continue;
        bool inColours = false;
        for (const auto& [from, to] : ranges)
            if (from <= a && a < to) inColours = true;
        if (inColours) {
            *Program(a) = hi;
            *Program(a + 1) = lo;
            ++taken;
        } else {
            if (outside++ == 0) first = a;
        }
    }
    if (outside > 0) {
        char line[96];
        std::snprintf(line, sizeof line, " word%s changed outside the characters' colours (the first at %06X)",
                      outside == 1 ? "" : "s", first);
        Diagnose(recomp::ShownPath(path) + ": " + std::to_string(outside) + line + " left as the game's");
    }
    return taken;
}

}  // namespace arcrun::colours
