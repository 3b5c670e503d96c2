// Loads a ROM set with the compiled-in ROM list and prints the size and
// CRC-32 of each memory image it yields.
//   brmark_romcheck [ROMSET]   a folder or a zip; default: the built test set
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/romset/rom_list_texts.h"
#include "board/romset/romset.h"
#include "shared/file_reader.h"

namespace {

uint32_t Crc(const std::vector<uint8_t>& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes at most 4 GB at a time.
    for (size_t done = 0; done < data.size();) {
        uInt n = uInt(std::min<size_t>(data.size() - done, 0x40000000));
        crc = crc32(crc, data.data() + done, n);
        done += n;
    }
    return uint32_t(crc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "\"%s\": only one ROM set is taken (\"%s\" is given already)\n",
                     recomp::ShownPath(argv[2]).c_str(), recomp::ShownPath(argv[1]).c_str());
        std::fprintf(stderr, "usage: brmark_romcheck [ROMSET]\n");
        return 2;
    }
    const std::string path = argc > 1 ? argv[1] : BRMARK_DEFAULT_ROMSET;
    arcrun::RomList list;
    arcrun::RomSet set;
    std::string error;
    if (!arcrun::ParseRomList(arcrun::kRomListProgram, arcrun::kRomListGraphics, arcrun::kRomListAudio,
                              arcrun::kRomListSamples, arcrun::kRomSetName, arcrun::kRomParentName, list, error) ||
        !arcrun::LoadRomSet(path, list, set, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    struct Image {
        const char* name;
        const std::vector<uint8_t>* data;
    };
    const Image images[] = {
        {"program", &set.program},   {"programFetch", &set.programFetch},
        {"graphics", &set.graphics}, {"audio", &set.audio},
        {"samples", &set.samples},
    };
    std::printf("%s: set %s\n", recomp::ShownPath(path).c_str(), list.name.c_str());
    for (const Image& image : images)
        std::printf("  %-12s %10zu bytes  CRC32 %08x\n", image.name, image.data->size(),
                    Crc(*image.data));
    return 0;
}
