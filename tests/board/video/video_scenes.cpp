// The test set's video scenes: the picture of chosen frames, in normal and
// widened shapes, in interpreter and blocks modes, against CRC-32s taken
// once from pictures that were looked at. With BRMARK_SCENE_PICTURES set
// to a folder, every checked picture is also written there as a PPM file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "tests/board/parsed_list.h"
#include "tests/romset/romset_list.h"
#include "tools/picture_file.h"

namespace arcrun {
namespace {

// How the game's display shape would set the video before each frame.
struct Shape {
    const char* name;
    int wide;
    uint8_t mirrorHoles, mirrorMarginHoles, mirrorEdges, blankMargins, fadeMargins, clipMargins, squareMargins;
};

const Shape kNormal = {"normal", 0, 0, 0, 0, 0, 0, 0, 0};
const Shape kWide = {"wide", 64, 0, 0, 0, 0, 0, 0, 0};
const Shape kWideFilled = {"wide_filled", 64, 1, 0, 0, 0, 0, 0, 0};
const Shape kWideMirrored = {"wide_mirrored", 64, 0, 1, 1, 0, 0, 0, 0};
const Shape kWideBlank = {"wide_blank", 64, 0, 0, 0, 1, 0, 1, 1};
const Shape kWideFaded = {"wide_faded", 64, 0, 0, 0, 0, 1, 0, 0};

struct Golden {
    int frame;
    const char* scene;
    uint32_t crc;
};

struct Check {
    const Shape* shape;
    std::vector<Golden> goldens;
};

uint32_t PictureCrc(const Machine& m) {
    const size_t bytes = size_t(m.pitch) * 224 * sizeof(uint32_t);
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.picture.data()), uInt(bytes)));
}

class VideoScenes : public ::testing::TestWithParam<M68K::Mode> {
protected:
    static void SetUpTestSuite() {
        const RomList list = ParsedList(testset::kRomListProgram, testset::kRomListGraphics,
                                          testset::kRomListAudio, testset::kRomListSamples, testset::kRomSetName,
                                          testset::kRomParentName);
        set_ = new RomSet;
        std::string error;
        loaded_ = LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark", list, *set_, error);
        if (!loaded_) std::fprintf(stderr, "%s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        delete set_;
        set_ = nullptr;
    }

    void Run(const Check& check) {
        ASSERT_TRUE(loaded_);
        const char* dump = std::getenv("BRMARK_SCENE_PICTURES");
        auto m = std::make_unique<Machine>(*set_);
        m->cpuMode = GetParam();
        const Shape& s = *check.shape;
        const int last = check.goldens.back().frame;
        size_t next = 0;
        for (int frame = 1; frame <= last; ++frame) {
            m->video.wide = s.wide;
            m->video.mirrorHoles = s.mirrorHoles;
            m->video.mirrorMarginHoles = s.mirrorMarginHoles;
            m->video.mirrorEdges = s.mirrorEdges;
            m->video.blankMargins = s.blankMargins;
            m->video.fadeMargins = s.fadeMargins;
            m->video.clipMargins = s.clipMargins;
            m->video.squareMargins = s.squareMargins;
            // Layer 2 at X scroll 0xFFC0 gives s = 21: 43 columns black at
            // the left (48 in steps of 8) and 15 (16) at the right.
            m->video.clipEdge = 70;
            m->video.clipLayer = 1;
            m->video.clipOrigin = 0xFFC0 - 20;
            m->video.clipStep = 8;
            m->RunFrame();
            m->sound.clear();
            if (frame != check.goldens[next].frame) continue;
            const Golden& g = check.goldens[next++];
            const uint32_t crc = PictureCrc(*m);
            EXPECT_EQ(m->pitch, 384 + 2 * s.wide);
            EXPECT_EQ(crc, g.crc) << s.name << " " << g.scene << " frame " << g.frame << ": got 0x" << std::hex
                                  << crc;
            if (dump) {
                std::string error;
                const std::string path = std::string(dump) + "/" + s.name + "_" + g.scene + ".ppm";
                EXPECT_TRUE(WritePicturePpm(path, m->picture.data(), m->pitch, 224, error)) << error;
            }
        }
    }

    static RomSet* set_;
    static bool loaded_;
};

RomSet* VideoScenes::set_ = nullptr;
bool VideoScenes::loaded_ = false;

// Frames in the middle of each scene: the program sets a scene up over a
// few frames and then holds it (the raster scene repeats its split).
constexpr int kWideScene = 60, kLayer1 = 124, kLayer2 = 188, kLayer3 = 252, kPriorities = 320, kObjects = 380,
              kRaster = 450, kPalette = 510;

TEST_P(VideoScenes, Normal) {
    Run({&kNormal,
         {{kWideScene, "wide", 0x851292c7},
          {kLayer1, "layer1", 0xd96ad4e8},
          {kLayer2, "layer2", 0x734e7d3e},
          {kLayer3, "layer3", 0x77c5797d},
          {kPriorities, "priorities", 0x0e65402b},
          {kObjects, "objects", 0x1a70ca2d},
          {kRaster, "raster", 0xe1a9d6c1},
          {kPalette, "palette", 0xd854f3bd}}});
}

TEST_P(VideoScenes, Wide) {
    Run({&kWide,
         {{kWideScene, "wide", 0xd3477b99},
          {kLayer1, "layer1", 0xe1e5dff7},
          {kLayer2, "layer2", 0x71c03319},
          {kLayer3, "layer3", 0x60d9c310},
          {kPriorities, "priorities", 0x4ab29ddb},
          {kObjects, "objects", 0x4dd5e1e8},
          {kRaster, "raster", 0xb17242e6},
          {kPalette, "palette", 0x0797a952}}});
}

TEST_P(VideoScenes, WideMarginShapes) {
    // The priority scene has no hole to fill: filling leaves it as drawn.
    Run({&kWideFilled, {{kWideScene, "wide", 0xb983ca3b}, {kPriorities, "priorities", 0x4ab29ddb}}});
    Run({&kWideMirrored, {{kWideScene, "wide", 0x859b8aef}, {kPriorities, "priorities", 0xc96395ba}}});
    Run({&kWideBlank, {{kWideScene, "wide", 0xe3e7ac3a}, {kObjects, "objects", 0x5b2c5f7b}}});
    Run({&kWideFaded, {{kWideScene, "wide", 0x224fad9e}, {kLayer3, "layer3", 0x7fc94274}}});
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoScenes, ::testing::Values(M68K::Mode::Interp, M68K::Mode::Blocks),
                         [](const ::testing::TestParamInfo<M68K::Mode>& info) {
                             return info.param == M68K::Mode::Interp ? "Interp" : "Blocks";
                         });

}  // namespace
}  // namespace arcrun
