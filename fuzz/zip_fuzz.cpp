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
#include "fuzz/input_file.h"
#include "shared/file_reader.h"

namespace {

using fuzz::Check;

bool OneLine(const std::string& text) {
    return text.find('\n') == std::string::npos && text.find('\r') == std::string::npos;
}

}  // namespace

void fuzz::SetUp() { TheInputFile(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::TheInputFile();
    file.Set(data, size);

    arcrun::Zip zip;
    std::string why;
    const arcrun::Zip::Opened opened = zip.Open(file.path, why);
    // Only a damaged zip says why, and the input is always a file to read.
    Check(opened != arcrun::Zip::Opened::Refused && why.empty() != (opened == arcrun::Zip::Opened::Damaged));
    Check(OneLine(why));
    Check(opened == arcrun::Zip::Opened::Yes || zip.entries.empty());
    std::vector<uint8_t> out;
    size_t tried = 0;
    for (const arcrun::Zip::Entry& e : zip.entries) {
        if (++tried > 32) break;
        // A member unpacks to exactly what it claims, within a ROM file's
        // bound; or it is refused with the reason.
        for (const uint32_t crc : {uint32_t(0), e.crc}) {
            if (zip.Unpack(e, crc, out, why)) {
                Check(out.size() == e.size && e.size <= recomp::BoundOf(recomp::FileKind::RomFile));
            } else {
                Check(!why.empty() && OneLine(why));
            }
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
        Check(!error.empty() && OneLine(error));
    }
    return 0;
}
