// Feeds arbitrary bytes to the ROM set loader as a zip file: reading the
// directory, unpacking every member and loading a set from it must end in
// success or in the loader's one-line error, never in a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "board/romset/romset_zip.h"
#include "fuzz/memory_file.h"

namespace {


void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Set(data, size);

    arcrun::Zip zip;
    if (zip.Open(file.path)) {
        std::vector<uint8_t> out;
        size_t tried = 0;
        for (const arcrun::Zip::Entry& e : zip.entries) {
            if (++tried > 32) break;
            // No member can unpack to more than deflate could make of the file.
            if (zip.Unpack(e, 0, out)) Check(out.size() <= size * 1032 + 1024);
            if (zip.Unpack(e, e.crc, out)) Check(out.size() == e.size);
        }
    }

    static const arcrun::RomList list = [] {
        arcrun::RomList l;
        std::string unused;
        arcrun::ParseRomList("p0 p1:0", "g0 g1 g2 g3", "a0", "s0", "brmark", "brmkp", l, unused);
        return l;
    }();
    arcrun::RomSet set;
    std::string error;
    if (arcrun::LoadRomSet(file.path, list, set, error)) {
        Check(error.empty());
        Check(set.programFetch == set.program);
        Check(set.graphics.size() % 4 == 0);
    } else {
        Check(!error.empty());
        Check(error.find('\n') == std::string::npos && error.find('\r') == std::string::npos);
    }
    return 0;
}
