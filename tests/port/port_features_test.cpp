/*
 * Checks which feature rows RegisterPortFeatures adds, their wording, and how the accessors read
 * stored values back. Rows land in the shared arcrun::TheGame(), so the fixture resets that state
 * around each test. Order matters within a test: game rows or a sound count go in first, then
 * RegisterPortFeatures, and after that the list, the loads and the accessors.
 */
#include "port/port_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "tests/game/registry_fixture.h"

namespace port {
namespace {

class PortFeatures : public ::testing::Test {
protected:
    void SetUp() override { arcrun::ResetSharedState(); }
    // The empty load follows the reset, so a test's own last load, such as display_scaling=1 in
    // the clamp test, is not what the next test starts from.
    void TearDown() override {
        arcrun::ResetSharedState();
        arcrun::LoadFeatures("", "");
    }
};

// Puts a bar before a text once out holds something, so "Off" and "On" give "Off|On" and a row
// without choices gives an empty string.
std::string Joined(const std::vector<const char*>& texts) {
    std::string out;
    for (const char* t : texts) out += std::string(out.empty() ? "" : "|") + t;
    return out;
}

TEST_F(PortFeatures, NineRecordsAfterTheGameRows) {
    arcrun::fixture::RegisterGameRows();
    RegisterPortFeatures();
    const std::vector<recomp::FeatureInfo> list = arcrun::FeatureList();
    ASSERT_EQ(list.size(), std::size(arcrun::fixture::kRegistry));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].key, arcrun::fixture::kRegistry[i].key);
        EXPECT_EQ(list[i].section, arcrun::fixture::kRegistry[i].section) << list[i].key;
        EXPECT_EQ(list[i].flags, arcrun::fixture::kRegistry[i].flags) << list[i].key;
    }

    struct Row {
        const char* key;
        const char* label;
        const char* description;
        const char* choices;
    };
    const Row rows[] = {
        {"run_ahead", "Run-ahead", "Reduce input latency by simulating extra frames. Uses more CPU.",
         "Off|1 frame|2 frames"},
        {"arcade_timing", "Arcade timing", "Use TRS-X board timing, including original slowdowns.", ""},
        {"display_scaling", "Scaling", "Choose sharp, whole-pixel or smooth scaling.", "Sharp|Whole pixels|Smooth"},
        {"display_shape", "Picture shape",
         "Choose original 4:3, stretched fill, or wide scene rendering. Opening stays 4:3.",
         "4:3|Square pixels|Fill|Wide (safe)|Wide (experimental)"},
        {"interface_language", "Interface language",
         "Choose the language used by the PC game's menus. The arcade game's text stays original.",
         "English|Portuguese|Spanish|Japanese|French"},
        {"display_crt", "CRT filter", "Add CRT scanlines and a subtle colour mask.", "Off|Light|Strong"},
        {"display_curvature", "CRT geometry", "Curve the picture like CRT glass.", "Flat|Curved"},
        {"window_size", "Window size", "Set the initial window size. Drag its edges to resize it later.",
         "3x|2x|4x|5x|6x"},
        {"custom_soundtrack", "Custom soundtrack",
         "Plays your own music files in place of the board's music; the sound effects and voices are the board's. "
         "Files named for the game's songs (songs.txt in the folder lists them) replace those songs; a folder of any "
         "other music plays as a playlist, one file after another. The folder is chosen on the launcher's game page. "
         "Shuffled: the playlist in a random order.",
         "Off|On|On, shuffled"},
    };
    const std::vector<arcrun::Feature>& features = arcrun::TheGame().features;
    for (size_t i = 0; i < std::size(rows); ++i) {
        // The port's rows are expected right behind 17 game rows: run_ahead at 17,
        // custom_soundtrack at 25.
        const arcrun::Feature& f = features[17 + i];
        EXPECT_STREQ(f.key, rows[i].key);
        EXPECT_STREQ(f.label, rows[i].label) << f.key;
        EXPECT_STREQ(f.description, rows[i].description) << f.key;
        EXPECT_EQ(Joined(f.choices), rows[i].choices) << f.key;
    }
}

TEST_F(PortFeatures, NoSoundTableNoSoundtrack) {
    RegisterPortFeatures();
    ASSERT_EQ(arcrun::TheGame().features.size(), 8u);
    for (const arcrun::Feature& f : arcrun::TheGame().features) EXPECT_STRNE(f.key, "custom_soundtrack");
}

TEST_F(PortFeatures, SoundtrackOnlyInTheEnhancedPreset) {
    // The sound count goes in before registering; with it the list has nine rows, against eight in
    // the test above.
    arcrun::TheGame().soundCount = 64;
    RegisterPortFeatures();
    recomp::Ini ini("unused.ini");
    ini.lines = {"[features]", "preset=enhanced"};
    const std::vector<int> values = recomp::FeatureValues(ini, arcrun::FeatureList());
    ASSERT_EQ(values.size(), 9u);
    // The soundtrack is registered last, so the final 1 is its "On"; the preset leaves the other
    // eight at choice 0.
    EXPECT_EQ(values, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(PortFeatures, AccessorsClampTheStoredValues) {
    arcrun::fixture::RegisterGameRows();
    RegisterPortFeatures();
    struct Case {
        const char* list;
        int scaling, shape, height;
    };
    // A stored value is an index into the row's choices. WindowSize turns it into a multiple, so
    // in the order 3x, 2x, 4x, 5x, 6x index 1 gives 2 and index 3 gives 5. Values out of range go
    // to the nearest end: 7 becomes 4 and gives 6. Both wide choices, 3 and 4, read back as shape
    // 3.
    const Case cases[] = {
        {"", 0, 0, 3},
        {"window_size=7", 0, 0, 6},
        {"window_size=-1", 0, 0, 3},
        {"window_size=1", 0, 0, 2},
        {"window_size=4", 0, 0, 6},
        {"display_shape=4", 0, 3, 3},
        {"display_shape=3", 0, 3, 3},
        {"display_shape=-2,display_scaling=9", 2, 0, 3},
        {"display_scaling=-1,display_shape=1,window_size=3", 0, 1, 5},
        {"display_scaling=1", 1, 0, 3},
    };
    for (const Case& c : cases) {
        // Each load replaces the one before: display_shape=4 follows window_size=4 yet expects
        // height 3 again.
        arcrun::LoadFeatures("", c.list);
        EXPECT_EQ(DisplayScaling(), c.scaling) << c.list;
        EXPECT_EQ(DisplayShape(), c.shape) << c.list;
        EXPECT_EQ(WindowSize(), c.height) << c.list;
    }
}

}  // namespace
}  // namespace port
