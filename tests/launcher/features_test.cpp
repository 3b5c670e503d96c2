/*
 * Checks how a search text picks features and how preset and feature changes end up in
 * settings.ini. The search tests chain the launcher's functions: the text is split into words,
 * each feature is matched against them, and the resulting flags give both the match line and the
 * groups that remain. The settings test puts a file on disk, applies changes through an App and
 * compares the file, the row values and the interface language. That language is shared by the
 * whole process, so it is set to 0 around the cases.
 */
#include <gtest/gtest.h>

#include "launcher/app.h"
#include "launcher/feature_search.h"
#include "launcher/ui.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

// Words are split at spaces, tabs and line ends, a run of them counting as one, so blank text
// gives no words at all. Only ASCII letters are lowered.
TEST(FeatureSearch, Words) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"TRAIN dummy", {"train", "dummy"}},
        {"  Run\t\tFAST\n", {"run", "fast"}},
        {"\xc3\x89T\xc3\x89", {"\xc3\x89t\xc3\x89"}},  // bytes above 127 stay as they are
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(launcher::search_words(text), want) << text;
}

// Which features a search shows, the match line and the groups that remain.
TEST(FeatureSearch, MatchesLineAndGroups) {
    // The numbers in the cases below are positions in this list, so a feature inserted ahead of
    // others shifts them.
    const std::vector<recomp::FeatureInfo> list = {
        {"dummy_record", "training", "Dummy recording", "The training dummy repeats you.", 0, {}},
        {"hitboxes", "training", "Hit boxes", "Shows boxes.", 0, {}},
        {"wide_picture", "display", "Wide picture", "More of the stage.", 0, {}},
        {"speed", "display", "Game speed", "How fast.", 0, {"Arcade", "Turbo"}},
        {"train_dummy_ai", "Cpu", "Opponent", "Fights back.", 0, {}},
        {"run_dash", "moves", "Dash", "A quick \"run\" forward.", 0, {}},
    };
    // Pointers into `list`, in the same order, so flag i, feature i and row i all mean the same
    // feature.
    std::vector<const recomp::FeatureInfo*> features;
    for (const auto& f : list) features.push_back(&f);
    struct Case {
        const char* search;
        std::vector<size_t> shown;
        std::string line;
        std::vector<std::string> sections;
    };
    // Every word must be found, in any order and not all in one field: "train" is in the section
    // of feature 0 and "dummy" in its key, while feature 1 has only "train" and drops out. "box
    // stage" finds nothing because "box" is in feature 1 and "stage" in feature 2.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5}, "", {"training", "display", "Cpu", "moves"}},
        {"   ", {0, 1, 2, 3, 4, 5}, "", {"training", "display", "Cpu", "moves"}},
        {"TRAIN dummy", {0, 4}, "2 of 6 features", {"training", "Cpu"}},
        {"dummy TRAIN", {0, 4}, "2 of 6 features", {"training", "Cpu"}},
        {"turbo", {3}, "1 of 6 features", {"display"}},        // only in a choice
        {"wide_pic", {2}, "1 of 6 features", {"display"}},     // the key
        {"cpu", {4}, "1 of 6 features", {"Cpu"}},              // the section
        {"\"run\"", {5}, "1 of 6 features", {"moves"}},
        {"box stage", {}, "No features match.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const std::vector<std::string> words = launcher::search_words(c.search);
        std::vector<bool> shown;
        std::vector<size_t> which;
        for (size_t i = 0; i < list.size(); ++i) {
            shown.push_back(launcher::feature_matches(list[i], words));
            if (shown.back()) which.push_back(i);
        }
        EXPECT_EQ(which, c.shown);
        // Without words every feature is shown and no line is expected, so match_line is asked
        // only when there are words.
        EXPECT_EQ(words.empty() ? "" : launcher::match_line(which.size(), list.size()), c.line);
        std::vector<std::string> sections;
        for (const launcher::FeatureGroup& g : launcher::feature_groups(features, shown)) sections.push_back(g.section);
        EXPECT_EQ(sections, c.sections);
    }
    const std::vector<bool> all(list.size(), true);
    EXPECT_EQ(launcher::feature_groups(features, all)[0].rows, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(launcher::upper("training \xc3\xa9x"), "TRAINING \xc3\xa9X");
}

// settings.ini after the page's changes, byte for byte.
TEST(FeaturesPage, SettingsWrites) {
    // Only wide_picture carries the enhanced flag, so it alone becomes 1 under that preset.
    const std::vector<recomp::FeatureInfo> list = {
        {"wide_picture", "display", "Wide picture", "", recomp::kFeatureEnhanced, {}},
        {"scanlines", "display", "Scan lines", "", 0, {}},
        {"speed", "display", "Speed", "", 0, {"Arcade", "Turbo", "Fast"}},
        {"interface_language", "display", "Language", "", 0, {"English", "Portuguese", "Spanish", "Japanese", "French"}},
    };
    struct Step {  // a preset when named, else a feature change
        uint64_t index;
        int value;
        const char* preset;
    };
    struct Case {
        const char* name;
        std::string before;
        std::vector<Step> steps;
        std::string after;
        std::vector<int> values;
        int language;
    };
    // Under enhanced or pure, stored values are emptied but their lines stay: speed=2 becomes
    // "speed=" and then shows 0. The language is exempt and keeps its 3.
    const Case cases[] = {
        {"a change under pure writes every value and custom",
         "[features]\npreset=pure\n",
         {{1, 1, nullptr}},
         "[features]\npreset=custom\nwide_picture=0\nscanlines=1\nspeed=0\ninterface_language=0\n",
         {0, 1, 0, 0}, 0},
        {"enhanced empties the values and keeps the language",
         "[features]\npreset=custom\nwide_picture=0\nscanlines=1\nspeed=2\ninterface_language=3\n",
         {{0, 0, "enhanced"}},
         "[features]\npreset=enhanced\nwide_picture=\nscanlines=\nspeed=\ninterface_language=3\n",
         {1, 0, 0, 3}, 3},  // the launcher shows the language the file holds
        {"pure without a language stored adds none",
         "[features]\npreset=custom\nspeed=2\n",
         {{0, 0, "pure"}},
         "[features]\npreset=pure\nspeed=\n",
         {0, 0, 0, 0}, 0},
        {"custom keeps the values",
         "[features]\npreset=enhanced\nscanlines=1\n",
         {{0, 0, "custom"}},
         "[features]\npreset=custom\nscanlines=1\n",
         {0, 1, 0, 0}, 0},
        {"a value above 1 shows on and a click writes 0",
         "[features]\npreset=custom\nscanlines=7\n",
         {{1, 0, nullptr}},
         "[features]\npreset=custom\nscanlines=0\n",
         {0, 0, 0, 0}, 0},
        {"a choice out of range shows the first",
         "[features]\npreset=custom\nspeed=9\n",
         {},
         "[features]\npreset=custom\nspeed=9\n",
         {0, 0, 0, 0}, 0},
        {"the language switches at once",
         "[features]\npreset=custom\n",
         {{3, 4, nullptr}},
         "[features]\npreset=custom\ninterface_language=4\n",
         {0, 0, 0, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryApp lib;
        Put(lib.Settings(0), c.before);
        Put(lib.Home("launcher.ini"), "[launcher]\npreset_chosen.a=1\n");
        App& app = lib.Make(1, {}, false);
        App::Slot& slot = *app.slots[0];
        slot.features = list;
        // The case before may have left another language, such as 3 after the enhanced one, which
        // would hide a switch that did not happen.
        ui::set_language(0);
        // Compares addresses, not text: true only for the fifth case, the one with scanlines=7,
        // which must keep that place.
        if (c.name == cases[4].name) {
            EXPECT_EQ(app.feature_rows(0)[1].value, 1);  // before the click
        }
        for (const Step& s : c.steps) {
            if (s.preset) {
                app.set_preset(s.preset);
            } else {
                app.set_feature(slot, s.index, s.value);
            }
        }
        if (!c.steps.empty()) {
            EXPECT_EQ(Read(lib.Settings(0)), c.after);
        }
        // These are the values shown, which can differ from the file: speed=9 is outside the three
        // choices and shows as 0.
        std::vector<int> values;
        for (const App::FeatureRow& row : app.feature_rows(0)) values.push_back(row.value);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(ui::language(), c.language);
    }
    // Later tests in this process start from language 0 again, not from the 4 of the last case.
    ui::set_language(0);
}

}  // namespace
}  // namespace launcher_test
