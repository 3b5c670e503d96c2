/*
 * Checks that a feature list survives being written as text and read back, and that the reader
 * copes with text in other shapes. A line holds one feature, its fields split by tabs in the order
 * key, section, flags, label, description and, for a choice list, the labels split by bars. The
 * first test goes from structs to text and back, the last from hand-written text to structs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/settings.h"

namespace {

using recomp::FeatureInfo;

bool Same(const FeatureInfo& a, const FeatureInfo& b) {
    return a.key == b.key && a.section == b.section && a.label == b.label && a.description == b.description &&
           a.flags == b.flags && a.choices == b.choices;
}

// Brackets around each choice keep "no choices" apart from "one empty label": nothing against [].
// The reading test depends on this, since it compares these texts and not the structs.
std::string Show(const std::vector<FeatureInfo>& list) {
    std::string text;
    for (const FeatureInfo& f : list) {
        text += f.key + "/" + f.section + "/" + std::to_string(f.flags) + "/" + f.label + "/" + f.description + "/";
        for (const std::string& c : f.choices) text += "[" + c + "]";
        text += "\n";
    }
    return text;
}

TEST(FeatureList, WrittenAndReadBackFieldForField) {
    using namespace recomp;
    // The braces put flags fifth, the text puts them third. The last entry's flags must come back
    // as 4294967287, past the signed 32-bit range, and its empty first label must survive too.
    const std::vector<FeatureInfo> listed = {
        {"training_mode", "Training mode", "Training session", "Keeps the clock at 99.", kFeatureSession, {}},
        {"training_health", "Training mode", "Full health", "Restores both fighters' health.",
         kFeatureEnhanced | kFeatureTrainingAid, {}},
        {"dummy_record", "Dummy", "Record", "P1 controls P2.", kFeatureExclusive | kFeatureTrainingAid, {}},
        {"dummy_slot", "Dummy", "Recording slot", "", kFeatureTrainingAid, {"1", "2", "3"}},
        {"window_size", "Display", "Window size", "Drag its edges; sizes = 3x, 2x.", 0,
         {"3x", "2x", "4x", "5x", "6x"}},
        {"custom_soundtrack", "Sound", "Custom soundtrack", "Plays your own music files (songs.txt).",
         kFeatureEnhanced, {"Off", "On", "On, shuffled"}},
        {"launcher_side", "Video", "Vsync", "Über-smooth — ñ", kFeatureLauncher, {}},
        {"", "", "", "", 0xFFFFFFF7u, {"", "x"}},
    };
    const std::string text = FeatureListText(listed);
    // 34 is 2 for enhanced plus 32 for training aid. A toggle's line ends right after its
    // description, with no sixth field.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "training_health\tTraining mode\t34\tFull health\tRestores both fighters' health.\n");
    EXPECT_NE(text.find("dummy_slot\tDummy\t32\tRecording slot\t\t1|2|3\n"), std::string::npos);
    EXPECT_NE(text.find("custom_soundtrack\tSound\t2\tCustom soundtrack\tPlays your own music files (songs.txt).\t"
                        "Off|On|On, shuffled\n"),
              std::string::npos);
    EXPECT_EQ(text.find("training_mode"), std::string::npos);  // session-only never listed
    EXPECT_EQ(text.back(), '\n');

    const std::vector<FeatureInfo> back = ParseFeatureList(text);
    // A wrong count ends the test here, before the loop can index past the end of listed. The
    // offset of one below skips the session-only entry, which stands first.
    ASSERT_EQ(back.size(), listed.size() - 1) << Show(back);
    for (size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(Same(back[i], listed[i + 1])) << Show({back[i]});
}

TEST(FeatureList, EmptyListAndEmptyText) {
    EXPECT_EQ(recomp::FeatureListText({}), "");
    EXPECT_TRUE(recomp::ParseFeatureList("").empty());
    EXPECT_TRUE(recomp::ParseFeatureList("\n\r\n\n").empty());
}

TEST(FeatureList, ReadingSkipsWhatItCannotUse) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<FeatureInfo> features;
    };
    // Five fields make a line usable: "b" with four is dropped, while "c" with an empty fifth
    // stays. A bar at the very end closes the last label and opens no new one.
    const Case cases[] = {
        {"crlf reads like lf",
         "a\tS\t2\tA\tdesc\r\nb\tS\t0\tB\tdesc\tx|y\r\n",
         {{"a", "S", "A", "desc", 2, {}}, {"b", "S", "B", "desc", 0, {"x", "y"}}}},
        {"short and blank lines skipped",
         "a\tS\t2\tA\tdesc\n\nb\tS\t0\tB\n   \nc\tS\t4\tC\t\n",
         {{"a", "S", "A", "desc", 2, {}}, {"c", "S", "C", "", 4, {}}}},
        {"a seventh field ignored", "a\tS\t0\tA\td\tx|y\tmore\tand more\n", {{"a", "S", "A", "d", 0, {"x", "y"}}}},
        {"empty sixth field: a toggle", "a\tS\t0\tA\td\t\n", {{"a", "S", "A", "d", 0, {}}}},
        {"empty labels between bars, none after the last bar", "a\tS\t0\tA\td\t|x||y|\n",
         {{"a", "S", "A", "d", 0, {"", "x", "", "y"}}}},
        {"flags read by their leading digits", "a\tS\t12ab\tA\td\nb\tS\tab\tB\td\nc\tS\t 64\tC\td",
         {{"a", "S", "A", "d", 12, {}}, {"b", "S", "B", "d", 0, {}}, {"c", "S", "C", "d", 64, {}}}},
        {"nothing trimmed", " a \t S \t1\t A \t d \t x | y \n", {{" a ", " S ", " A ", " d ", 1, {" x ", " y "}}}},
        {"one carriage return only", "a\tS\t0\tA\td\r\r\n", {{"a", "S", "A", "d\r", 0, {}}}},
    };
    for (const Case& c : cases) {
        const std::vector<FeatureInfo> got = recomp::ParseFeatureList(c.text);
        EXPECT_EQ(Show(got), Show(c.features)) << c.name;
    }
}

}  // namespace
