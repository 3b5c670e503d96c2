#pragma once
// The test set the build makes, loaded once for the benchmarks that run it.
#include <string>

#include "board/romset/romset.h"
#include "tests/romset/romset_list.h"

namespace bench {

inline const arcrun::RomSet& TestSet() {
    static const arcrun::RomSet set = [] {
        arcrun::RomSet s;
        arcrun::RomList list;
        std::string error;
        if (arcrun::ParseRomList(arcrun::testset::kRomListProgram, arcrun::testset::kRomListGraphics,
                                 arcrun::testset::kRomListAudio, arcrun::testset::kRomListSamples,
                                 arcrun::testset::kRomSetName, arcrun::testset::kRomParentName, list, error))
            arcrun::LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark.zip", list, s, error);
        return s;
    }();
    return set;
}

}  // namespace bench
