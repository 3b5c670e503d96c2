/*
 * Checks how the value of each feature is worked out from the ini lines and how changes are
 * written back. A value comes from the text stored under [features] or, where that is missing or
 * empty, from the preset; then exclusive features of one section mask each other. The tests build
 * an Ini in memory, run FeatureValues, SetFeature or SetPreset on it, and compare either the
 * values by position or the resulting lines. They all share one feature list, whose order matters
 * both for masking and for the order in which new keys are written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/settings.h"

namespace {

using recomp::FeatureInfo;
using recomp::Ini;

// Positions in the list Features() returns, so the two must be kept in the same order. kCount
// comes out as the list's size and doubles as the first position past its end.
enum Index : size_t { kBoost, kPlain, kSize, kCrt, kOne, kSession, kRec, kPlay, kAny, kHold, kSolo, kCount };

// Toggles and choice lists, with and without the enhanced bit, a session-only
// feature and two exclusive groups.
std::vector<FeatureInfo> Features() {
    using namespace recomp;
    return {
        {"boost", "Game", "Boost", "", kFeatureEnhanced, {}},
        {"plain", "Game", "Plain", "", 0, {}},
        {"size", "Display", "Size", "", 0, {"a", "b", "c", "d", "e"}},
        {"crt", "Display", "CRT", "", kFeatureEnhanced, {"Off", "Light", "Strong"}},
        {"one", "Display", "One", "", kFeatureEnhanced, {"Only"}},
        {"session", "Training", "Session", "", kFeatureSession | kFeatureEnhanced, {}},
        {"rec", "Dummy", "Record", "", kFeatureExclusive, {}},
        {"play", "Dummy", "Replay", "", kFeatureExclusive, {}},
        {"any", "Dummy", "Any", "", kFeatureExclusive, {}},
        {"hold", "Dummy", "Hold", "", kFeatureExclusive, {}},
        {"solo", "Other", "Solo", "", kFeatureExclusive, {}},
    };
}

// Replaces the lines directly, so a test states the whole content itself and no file has to exist
// under that name.
Ini Lines(std::vector<std::string> lines) {
    Ini ini("unused.ini");
    ini.lines = std::move(lines);
    return ini;
}

TEST(FeatureValues, StoredTextOnToggleAndOnFiveChoices) {
    struct Case {
        const char* text;
        int toggle;
        int choice;
    };
    // Only the exact lower-case words and a plain "0" mean off; "Off", "NO" and "00" count as on.
    // For five choices a number from 0 to 4 is the index, one past the end gives 0, and a negative
    // number or a word gives 1. So "3x" gives 3, "5" gives 0 and "-2" gives 1. The two long
    // numbers must land on the same sides as 7 and -2, without wrapping into the range.
    const Case cases[] = {
        {"", 0, 0},         {"0", 0, 0},     {"no", 0, 0},     {"off", 0, 0},   {"false", 0, 0},
        {"00", 1, 1},       {"-1", 1, 1},    {"yes", 1, 1},    {"on", 1, 1},    {"true", 1, 1},
        {"Off", 1, 1},      {"NO", 1, 1},    {"2", 1, 2},      {"3", 1, 3},     {"4", 1, 4},
        {"5", 1, 0},        {"7", 1, 0},     {"-2", 1, 1},     {"abc", 1, 1},   {" 3 ", 1, 3},
        {"3x", 1, 3},       {"99999999999999", 1, 0},          {"-99999999999999", 1, 1},
    };
    const std::vector<FeatureInfo> features = Features();
    for (const Case& c : cases) {
        // Neither feature has the enhanced bit and the preset is custom, so empty text falls back
        // to a default of 0.
        const Ini ini = Lines({"[features]", "preset=custom", std::string("plain=") + c.text,
                               std::string("size=") + c.text});
        const std::vector<int> v = recomp::FeatureValues(ini, features);
        ASSERT_EQ(v.size(), features.size());
        EXPECT_EQ(v[kPlain], c.toggle) << '"' << c.text << '"';
        EXPECT_EQ(v[kSize], c.choice) << '"' << c.text << '"';
    }
}

TEST(FeatureValues, PresetsGiveTheDefaults) {
    struct Case {
        std::vector<std::string> lines;
        bool enhanced;
    };
    // Only the name "enhanced" in the [features] section turns defaults on. Spaces around the name
    // are ignored, but its case is not, and an unknown name gives the same values as pure.
    const Case cases[] = {
        {{}, false},
        {{"[features]"}, false},
        {{"[features]", "preset="}, false},
        {{"[features]", "preset=pure"}, false},
        {{"[features]", "preset=custom"}, false},
        {{"[features]", "preset=Enhanced"}, false},
        {{"[features]", "preset=arcade"}, false},
        {{"[features]", "preset=enhanced"}, true},
        {{"[features]", "preset = enhanced "}, true},
        {{"[other]", "preset=enhanced"}, false},
    };
    const std::vector<FeatureInfo> features = Features();
    for (const Case& c : cases) {
        const Ini ini = Lines(c.lines);
        std::vector<int> expected(kCount, 0);
        // The session feature carries the enhanced bit as well but stays 0, because neither a
        // preset nor a stored value reaches it.
        if (c.enhanced) expected[kBoost] = expected[kCrt] = 1;  // "one" has one choice: index 1 is past it
        EXPECT_EQ(recomp::FeatureValues(ini, features), expected) << (c.lines.size() > 1 ? c.lines[1] : "");
    }
    // A missing or empty preset reads as pure, while an unknown name is handed back unchanged even
    // though its defaults are those of pure.
    EXPECT_EQ(recomp::Preset(Lines({"[features]", "preset="})), "pure");
    EXPECT_EQ(recomp::Preset(Lines({})), "pure");
    EXPECT_EQ(recomp::Preset(Lines({"[features]", "preset=arcade"})), "arcade");
}

TEST(FeatureValues, SessionOnlyNeverReadsTheFile) {
    const Ini ini = Lines({"[features]", "preset=enhanced", "session=1"});
    EXPECT_EQ(recomp::FeatureValues(ini, Features())[kSession], 0);
}

TEST(FeatureValues, FirstExclusiveFeatureOnWinsInItsSection) {
    struct Case {
        std::vector<std::string> stored;
        std::vector<int> dummy;  // rec, play, any, hold
        int solo;
    };
    // List order decides, not the order of the lines. With rec, play and any all stored as 1, rec
    // wins and the others read 0; with rec=0, play wins. Solo is exclusive too but stands alone in
    // its section, so it is never masked here.
    const Case cases[] = {
        {{"rec=1", "play=1", "any=1", "solo=1"}, {1, 0, 0, 0}, 1},
        {{"rec=0", "play=1", "any=1"}, {0, 1, 0, 0}, 0},
        {{"rec=off", "play=", "any=yes", "hold=1"}, {0, 0, 1, 0}, 0},
        {{"hold=1", "solo=1"}, {0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"[features]", "preset=custom"};
        lines.insert(lines.end(), c.stored.begin(), c.stored.end());
        const std::vector<int> v = recomp::FeatureValues(Lines(lines), Features());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<int>{v[kRec], v[kPlay], v[kAny], v[kHold]}), c.dummy) << ::testing::PrintToString(c.stored);
        EXPECT_EQ(v[kSolo], c.solo);
    }
}

TEST(SetFeature, FreezesThePresetInListOrderThenWritesCustom) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        size_t index;
        int value;
        std::vector<std::string> after;
    };
    // Leaving a preset other than custom first stores every current value except the session-only
    // one, so that switching to custom does not change them. Existing keys are rewritten where
    // they stand, and missing ones go at the end of the section, just before the next header.
    // Under custom only the changed key is touched, unless an exclusive feature is turned on: then
    // a mate stored as 1 becomes 0, one already off keeps its text, and one with no line gets a 0.
    const Case cases[] = {
        {"no features section under pure",
         {"[keyboard1]", "up=W"},
         kSize,
         3,
         {"[keyboard1]", "up=W", "", "[features]", "boost=0", "plain=0", "size=3", "crt=0", "one=0", "rec=0", "play=0",
          "any=0", "hold=0", "solo=0", "preset=custom"}},
        {"enhanced freezes its defaults and replaces the preset in place",
         {"[features]", "preset=enhanced", "plain=off", "", "[gamepad1]"},
         kPlain,
         1,
         {"[features]", "preset=custom", "plain=1", "", "boost=1", "size=0", "crt=1", "one=0", "rec=0", "play=0",
          "any=0", "hold=0", "solo=0", "[gamepad1]"}},
        {"another preset name freezes as pure",
         {"[features]", "preset=arcade", "size=2"},
         kBoost,
         1,
         {"[features]", "preset=custom", "size=2", "boost=1", "plain=0", "crt=0", "one=0", "rec=0", "play=0", "any=0",
          "hold=0", "solo=0"}},
        {"custom writes only the changed key", {"[features]", "preset=custom", "boost=1"}, kCrt, 2,
         {"[features]", "preset=custom", "boost=1", "crt=2"}},
        {"zero changes only that key", {"[features]", "preset=custom", "rec=1", "play=1"}, kRec, 0,
         {"[features]", "preset=custom", "rec=0", "play=1"}},
        {"negative numbers written with their sign", {"[features]", "preset=custom"}, kSize, -4,
         {"[features]", "preset=custom", "size=-4"}},
        {"exclusive on: mates stored 1, off and nothing",
         {"[features]", "preset=custom", "rec=1", "any=off", "solo=1"},
         kPlay,
         1,
         {"[features]", "preset=custom", "rec=0", "any=off", "solo=1", "play=1", "hold=0"}},
        {"session-only leaves the ini alone", {"[features]", "preset=pure"}, kSession, 1,
         {"[features]", "preset=pure"}},
        {"position past the end leaves the ini alone", {"[features]", "preset=pure"}, kCount, 1,
         {"[features]", "preset=pure"}},
    };
    const std::vector<FeatureInfo> features = Features();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ini ini = Lines(c.before);
        // Taken before the change, since SetFeature edits this same ini.
        const std::vector<int> was = recomp::FeatureValues(ini, features);
        recomp::SetFeature(ini, features, c.index, c.value);
        EXPECT_EQ(ini.lines, c.after);
        // Every value but the changed one and its exclusive mates (which it
        // may mask or unmask) is as before: the freeze alone changes none.
        const std::vector<int> now = recomp::FeatureValues(ini, features);
        for (size_t i = 0; i < features.size(); ++i) {
            // The check against kCount must come first, as one case passes a position past the
            // end. Mates are left out because storing rec=0 lets a stored play=1 show, so play
            // goes from 0 to 1.
            if (i == c.index || (c.index < kCount && (features[i].flags & recomp::kFeatureExclusive) &&
                                 features[i].section == features[c.index].section))
                continue;
            EXPECT_EQ(now[i], was[i]) << features[i].key;
        }
    }
}

TEST(SetPreset, ClearsStoredValuesUnlessCustom) {
    const std::vector<FeatureInfo> features = Features();
    Ini ini = Lines({"[features]", "preset=custom", "plain=1", "size=", "crt=2", "[keyboard1]", "plain=1"});
    recomp::SetPreset(ini, features, "enhanced");
    // Values are emptied rather than their lines removed, and a key without a line, such as boost,
    // gets none. Empty text falls back to the preset, so crt goes from its stored 2 to the
    // enhanced default of 1. The plain under [keyboard1] is another section's key and stays.
    EXPECT_EQ(ini.lines, (std::vector<std::string>{"[features]", "preset=enhanced", "plain=", "size=", "crt=",
                                                   "[keyboard1]", "plain=1"}));
    std::vector<int> expected(kCount, 0);
    expected[kBoost] = expected[kCrt] = 1;
    EXPECT_EQ(recomp::FeatureValues(ini, features), expected);

    Ini custom = Lines({"[features]", "preset=pure", "plain=1"});
    recomp::SetPreset(custom, features, "custom");
    EXPECT_EQ(custom.lines, (std::vector<std::string>{"[features]", "preset=custom", "plain=1"}));

    Ini fresh = Lines({});
    recomp::SetPreset(fresh, features, "My Preset");
    // Any name is stored as given, and in an empty ini the new section gets no blank line before
    // it.
    EXPECT_EQ(fresh.lines, (std::vector<std::string>{"[features]", "preset=My Preset"}));
}

}  // namespace
