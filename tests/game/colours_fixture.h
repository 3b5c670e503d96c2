#pragma once
// A small program image with three characters' palettes (ids that are not
// their indexes, one with a second file name), three sets of four lines, two
// colour ranges with program bytes between them and a code range to check,
// registered with a settings file in a fresh folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/machine.h"
#include "game/colour_editor.h"
#include "game/colours.h"
#include "game/colours_internal.h"
#include "game/game.h"
#include "tests/board/test_program.h"
#include "tests/game/registry_fixture.h"
#include "tests/shared/temp_folder.h"

namespace arcrun::colours::testing {

inline constexpr uint32_t kImageSize = 0x2000;
inline constexpr uint32_t kHero = 0x0800, kRook = 0x0980, kVex = 0x0C00;  // set 0 of each
inline constexpr int kIds[3] = {10, 20, 5};

inline int IndexOf(int id) { return id == 10 ? 0 : id == 20 ? 1 : 2; }
inline uint32_t TestSetAddress(int id, int set) {
    const uint32_t base[3] = {kHero, kRook, kVex};
    return base[IndexOf(id)] + 128u * uint32_t(set);
}
inline std::vector<std::pair<uint32_t, uint32_t>> TestRanges() { return {{0x0C00, 0x0D80}, {0x0800, 0x0B00}}; }

// The game's own colour: its bits name character, set, line and colour.
inline uint16_t GameRgb(int index, int set, int line, int colour) {
    return uint16_t(index << 10 | set << 8 | line << 6 | colour);
}
inline uint8_t Brightness(int line, int colour) {
    static const uint8_t kLevels[3] = {0, 8, 15};
    return kLevels[(line + colour) % 3];
}

// Viewer stubs the editor tests steer.
struct Viewer {
    bool active = true;
    int viewed = 10;
    std::vector<int> characters = {10, 20, 5};
    std::vector<int> lineAnswers;  // answers of animationForLine, in turn; then -1
    int lineAsked = 0;
    uint32_t live = 0xFF8000;
    int shown = 4;
    int started = 0;
};
inline Viewer& TheViewer() {
    static Viewer v;
    return v;
}

// A board on the test set, for the calls that take one.
inline Machine& Board() {
    static Machine* board = new Machine(arcrun::testing::TestSet());
    return *board;
}

class ColoursTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModule();
        ResetSharedState();
        TheViewer() = Viewer{};
        image_.assign(kImageSize, 0);
        for (uint32_t a = 0; a < kImageSize; ++a) image_[a] = uint8_t(a * 7 + 3);
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 3; ++s)
                for (int l = 0; l < 4; ++l)
                    for (int k = 0; k < 16; ++k) {
                        const uint32_t a = TestSetAddress(kIds[c], s) + 32u * l + 2u * k;
                        const uint16_t w = uint16_t(Brightness(l, k) << 12 | GameRgb(c, s, l, k));
                        image_[a] = uint8_t(w >> 8);
                        image_[a + 1] = uint8_t(w);
                    }
        SetProgram(image_.data(), kImageSize);
        Describe(TheDescription());
    }
    void TearDown() override {
        SetProgram(nullptr, 0);
        LoadFeatures("", "");
    }

    static void Describe(Description& d) {
        d.characters = {{10, "Hero", nullptr}, {20, "Rook", nullptr}, {5, "Vex", "Vexa"}};
        d.setNames = {"LIGHT", "DARK", "GOLD"};
        d.lines = 4;
        d.setAddress = TestSetAddress;
        d.colourRanges = TestRanges;
        d.romFile = "bmk.p01";
        d.romBase = 0;
        d.romSize = 0x1000;
        d.checkFrom = 0x0100;
        d.checkTo = 0x0200;
        d.swapped = true;
        d.romLabel = "BM1";
        d.featureText = "Colours from the palettes folder.";
        d.originalNote = "# Copy a file up one folder to use it.\n";
    }

    // Registers, then loads the features from a settings file in the folder.
    void Start(const std::string& features = "custom_colours", bool withSettings = true) {
        Register(TheDescription());
        settings_ = withSettings ? (folder_ / "settings.ini").string() : "";
        LoadFeatures(settings_, features);
    }

    // Runs a registered command by key.
    static void Run(const char* key) {
        for (const Command& c : TheGame().commands)
            if (std::string(c.key) == key) c.run(Board());
    }

    std::filesystem::path Palettes() const { return folder_ / "palettes"; }
    void PutFile(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((Palettes() / name).parent_path());
        brmark_test::PutBytes(Palettes() / name, text);
    }

    // The patched copy: the image from 0 for the copy's size, pairs swapped.
    std::string PatchedCopy() const {
        std::string bytes(0x1000, '\0');
        for (uint32_t i = 0; i < 0x1000; ++i) bytes[i ^ 1] = char(image_[i]);
        return bytes;
    }

    uint16_t Word(uint32_t a) const { return uint16_t(image_[a] << 8 | image_[a + 1]); }

    brmark_test::TempFolder folder_;
    std::string settings_;
    std::vector<uint8_t> image_;
};

}  // namespace arcrun::colours::testing
