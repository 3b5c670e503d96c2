/*
 * Checks how feature values come together from the registry, the settings file and the
 * comma-separated option list, and how changes go back to the file. Rows are registered first,
 * then LoadFeatures takes the file and the list, and SetFeatureValue changes the live value and,
 * for a registered feature that outlasts the session, writes it through. FeatureSetting gives the
 * number as stored, while FeatureValue and FeatureOn read training aids as off while training is.
 * All of this is process-wide state, so every test starts from a reset.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "game/game.h"
#include "tests/game/registry_fixture.h"
#include "tests/shared/temp_folder.h"

namespace arcrun {
namespace {

using brmark_test::PutBytes;
using brmark_test::ReadBytes;
using brmark_test::TempFolder;

// ResetSharedState empties the registry, so the rows have to be registered after it. TearDown does
// not register them again: tests outside this fixture find no features and no settings path.
class Features : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        fixture::RegisterGameRows();
        LoadFeatures("", "");
    }
    void TearDown() override {
        ResetSharedState();
        LoadFeatures("", "");
    }
    // Lines that start with "features:" on standard error.
    static size_t Reports(const std::string& err) {
        size_t n = 0;
        // The search resumes one character past each find, or it would meet the same one forever.
        // The word counts wherever it stands in a line, so some tests count the line ends as well.
        for (size_t at = 0; (at = err.find("features:", at)) != std::string::npos; ++at) ++n;
        return n;
    }
};

TEST_F(Features, RegistryListsEveryFeatureInOrderWithItsFlags) {
    const std::vector<recomp::FeatureInfo> list = FeatureList();
    // Stops the test on a mismatch, because the loop uses the same index in the fixture's table.
    ASSERT_EQ(list.size(), 17u);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].key, fixture::kRegistry[i].key);
        EXPECT_EQ(list[i].section, fixture::kRegistry[i].section) << list[i].key;
        EXPECT_EQ(list[i].flags, fixture::kRegistry[i].flags) << list[i].key;
    }
    EXPECT_EQ(list[9].choices.size(), 17u);
    EXPECT_EQ(list[9].choices.front(), "Original choice");
    EXPECT_EQ(list[0].label, "Training session");

    // Unknown keys change nothing; marking twice keeps one bit.
    TrainingAids({"no_such_feature", "training_health", "wall_helper", "wall_helper"});
    OwnFeatures({"run_ahead", "dummy_slot"});
    const std::vector<recomp::FeatureInfo> marked = FeatureList();
    for (size_t i = 0; i < marked.size(); ++i) {
        // Marking adds a bit and keeps the rest. training_health needs no line here because its
        // row carries the aid bit from the start, and run_ahead is not among the rows registered.
        uint32_t expected = fixture::kRegistry[i].flags;
        if (marked[i].key == "wall_helper") expected |= kFeatureTrainingAid;
        if (marked[i].key == "dummy_slot") expected |= kFeatureOwn;
        EXPECT_EQ(marked[i].flags, expected) << marked[i].key;
    }

    ResetSharedState();
    EXPECT_TRUE(FeatureList().empty());
}

// What --list-features prints is what the launcher reads back: every feature
// but the session-only one, field for field, in registry order.
TEST_F(Features, RegistryTravelsThroughTheFeatureListText) {
    const std::vector<recomp::FeatureInfo> list = FeatureList();
    const std::vector<recomp::FeatureInfo> back = recomp::ParseFeatureList(recomp::FeatureListText(list));
    ASSERT_EQ(back.size(), list.size() - 1);
    EXPECT_EQ(list[0].key, "training_mode");
    for (size_t i = 0; i < back.size(); ++i) {
        // The text leaves out row 0, the session-only training_mode, so back[0] pairs with
        // list[1].
        const recomp::FeatureInfo& f = list[i + 1];
        EXPECT_EQ(back[i].key, f.key);
        EXPECT_EQ(back[i].section, f.section) << f.key;
        EXPECT_EQ(back[i].label, f.label) << f.key;
        EXPECT_EQ(back[i].description, f.description) << f.key;
        EXPECT_EQ(back[i].flags, f.flags) << f.key;
        EXPECT_EQ(back[i].choices, f.choices) << f.key;
    }
}

TEST_F(Features, NoFileAndNoListReadsZero) {
    for (const fixture::Row& row : fixture::kRegistry) {
        EXPECT_EQ(FeatureSetting(row.key), 0) << row.key;
        EXPECT_EQ(FeatureValue(row.key), 0) << row.key;
    }
    EXPECT_EQ(SettingsPath(), "");
}

TEST_F(Features, FeaturesOptionItems) {
    struct Case {
        const char* list;
        std::map<std::string, int> expected;  // names not listed read 0
    };
    // Items are split at commas, trimmed at both ends and then cut at the first =. A bare name
    // means 1 and a leading minus means 0. The blank before an = stays in the name: "
    // training_dummy = 3 " sets "training_dummy " to 3 and leaves training_dummy at 0. Numbers are
    // read up to the first character that does not fit, so +7z is 7 and abc is 0, and those too
    // large stop at the limits of int. The last item for a name wins.
    const Case cases[] = {
        {"training_health", {{"training_health", 1}}},
        {"training_mode,-training_mode", {}},
        {"-x", {{"x", 0}}},
        {"a,,b", {{"a", 1}, {"b", 1}}},
        {"=5", {{"", 5}}},
        {"-", {{"", 0}}},
        {"  ,\t, \r", {}},
        {"display_crt =2", {{"display_crt ", 2}}},
        {" training_dummy = 3 ", {{"training_dummy ", 3}}},
        {"window_size=4,window_size=-1", {{"window_size", -1}}},
        {"w=99999999999,v=-99999999999", {{"w", INT_MAX}, {"v", INT_MIN}}},
        {"x=abc,y=+7z", {{"x", 0}, {"y", 7}}},
        {"dummy_record,dummy_replay", {{"dummy_record", 1}, {"dummy_replay", 1}}},
        {"\r training_health \t", {{"training_health", 1}}},
        {"a=1=2", {{"a", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LoadFeatures("", c.list);
        std::vector<std::string> names = {"", "x", "a", "b", "w", "v", "y", "display_crt", "display_crt ",
                                          "training_dummy", "training_dummy ", "window_size"};
        // Every registered name is checked in every case, so an item that also sets some other
        // feature is noticed.
        for (const fixture::Row& row : fixture::kRegistry) names.push_back(row.key);
        for (const std::string& name : names) {
            const auto it = c.expected.find(name);
            EXPECT_EQ(FeatureSetting(name.c_str()), it == c.expected.end() ? 0 : it->second) << '"' << name << '"';
        }
    }
}

TEST_F(Features, TrainingAidsReadZeroWhileTrainingIsOff) {
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    // training_health has no line here: its 1 comes from the enhanced preset, while the 3 of
    // training_stage comes from its own line.
    PutBytes(settings, "[features]\npreset=enhanced\ntraining_mode=1\ntraining_stage=3\n");
    struct Case {
        const char* list;
        bool gate;  // the registry's aidsActive slot filled
        const char* name;
        int setting;
        int value;
    };
    const Case cases[] = {
        {"", true, "training_mode", 0, 0},  // session-only: the file's line is ignored
        {"", true, "training_health", 1, 0},
        {"", true, "training_stage", 3, 0},
        {"", true, "wall_helper", 0, 0},
        {"training_mode", true, "training_health", 1, 1},
        {"training_mode", true, "training_stage", 3, 3},
        {"", false, "training_health", 1, 1},
        {"wall_helper=2", true, "wall_helper", 2, 2},  // not an aid: never gated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.name + (c.gate ? " gated" : " ungated"));
        // With the slot empty, aids read as stored. With it filled, they read 0 until training
        // runs, which takes training_mode in the option list: the line in the file does not count.
        TheGame().aidsActive = c.gate ? fixture::FixtureTrainingActive : nullptr;
        LoadFeatures(settings.string(), c.list);
        EXPECT_EQ(FeatureSetting(c.name), c.setting);
        EXPECT_EQ(FeatureValue(c.name), c.value);
        EXPECT_EQ(FeatureOn(c.name), c.value != 0);
    }
    EXPECT_EQ(SettingsPath(), settings.string());
    // A load that cleared the stored path before using its argument would end up with no path
    // here.
    LoadFeatures(SettingsPath(), "");  // its own stored text as the argument
    EXPECT_EQ(SettingsPath(), settings.string());
}

TEST_F(Features, LoadStartsFromScratch) {
    LoadFeatures("", "unknown=4,training_health");
    TrainingAids({"wall_helper"});
    // The list sets wall_helper to 1, yet its value is 0 below, because it has become an aid and
    // training is off.
    LoadFeatures("", "wall_helper");
    EXPECT_EQ(FeatureSetting("unknown"), 0);
    EXPECT_EQ(FeatureSetting("training_health"), 0);
    EXPECT_EQ(FeatureValue("wall_helper"), 0);  // an aid now, as of this load
}

TEST_F(Features, ExclusiveFeaturesLiveAndInTheFile) {
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    PutBytes(settings, "[features]\npreset=custom\ndummy_replay=1\ndummy_slot=2\n");
    // training_mode is on so that the gate cannot be the reason a value reads 0 below.
    LoadFeatures(settings.string(), "training_mode,dummy_replay_any=1");
    SetFeatureValue("dummy_record", 1);
    EXPECT_EQ(FeatureValue("dummy_record"), 1);
    EXPECT_EQ(FeatureValue("dummy_replay"), 0);
    EXPECT_EQ(FeatureValue("dummy_replay_any"), 0);
    EXPECT_EQ(FeatureValue("dummy_slot"), 2);
    // Turning one of the three on turns the other two off. Keys already in the file change in
    // place, here dummy_replay. Missing ones go to the end of the section, the changed feature
    // first, then dummy_replay_any, which was on only through the list.
    EXPECT_EQ(ReadBytes(settings),
              "[features]\npreset=custom\ndummy_replay=0\ndummy_slot=2\ndummy_record=1\ndummy_replay_any=0\n");

    // Off touches nothing else, live or stored.
    LoadFeatures(settings.string(), "training_mode,dummy_replay=1,dummy_replay_any=1");
    SetFeatureValue("dummy_record", 0);
    EXPECT_EQ(FeatureValue("dummy_replay"), 1);
    EXPECT_EQ(FeatureValue("dummy_replay_any"), 1);
    // The ones given in the list hold for this session and do not reach the file: only the line of
    // dummy_record changes.
    EXPECT_EQ(ReadBytes(settings),
              "[features]\npreset=custom\ndummy_replay=0\ndummy_slot=2\ndummy_record=0\ndummy_replay_any=0\n");
}

TEST_F(Features, FirstChangeFreezesThePresetInRegistryOrder) {
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    PutBytes(settings, "; bindings below\n[keyboard1]\nup=W\n");
    LoadFeatures(settings.string(), "");
    // No preset is named as custom yet, so this first change writes down the current value of
    // every registered feature except the session-only one, then preset=custom. From then on a
    // change touches only its own line and those of features it excludes. The other sections keep
    // their text, and the new one follows after a blank line.
    SetFeature("wall_helper", true);
    std::string expected = "; bindings below\n[keyboard1]\nup=W\n\n[features]\n";
    for (const fixture::Row& row : fixture::kRegistry) {
        if (std::string(row.key) == "run_ahead") break;  // the port's rows are not registered here
        if (row.flags & kFeatureSession) continue;
        expected += std::string(row.key) + (std::string(row.key) == "wall_helper" ? "=1\n" : "=0\n");
    }
    expected += "preset=custom\n";
    EXPECT_EQ(ReadBytes(settings), expected);
    EXPECT_TRUE(FeatureOn("wall_helper"));
}

TEST_F(Features, SessionOnlyAndUnknownNamesStayLive) {
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    PutBytes(settings, "[features]\r\npreset=pure\r\n[keyboard1]\r\nup=W\r\n");
    LoadFeatures(settings.string(), "");
    // A session-only change does not freeze the preset: pure stays, and no training_mode line
    // appears.
    SetFeatureValue("training_mode", 1);
    EXPECT_EQ(FeatureValue("training_mode"), 1);
    // Rewritten unchanged but for the line ends.
    EXPECT_EQ(ReadBytes(settings), "[features]\npreset=pure\n[keyboard1]\nup=W\n");

    // The CR LF ends are put back as a marker: a rewrite would turn them into LF and show in the
    // comparison below.
    PutBytes(settings, "[features]\r\npreset=pure\r\n");
    SetFeatureValue("no_such_feature", 3);
    EXPECT_EQ(FeatureSetting("no_such_feature"), 3);
    EndSessionFeatures();
    EXPECT_EQ(FeatureValue("training_mode"), 0);
    EXPECT_EQ(ReadBytes(settings), "[features]\r\npreset=pure\r\n");  // neither wrote the file

    LoadFeatures("", "");
    SetFeatureValue("wall_helper", 2);
    EXPECT_EQ(FeatureValue("wall_helper"), 2);
    EXPECT_EQ(brmark_test::CountEntries(folder.path()), 1u);
}

TEST_F(Features, UnreadableSettingsFileIsNeverSavedOver) {
    // As root every file reads; a link that points at itself exists but
    // cannot be read, and a save would replace it with a lone [features].
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    // The target is a bare name, looked up in the link's own folder, so the link leads to itself.
    std::filesystem::create_symlink("settings.ini", settings);
    ::testing::internal::CaptureStderr();
    LoadFeatures(settings.string(), "");
    SetFeatureValue("wall_helper", 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FeatureValue("wall_helper"), 1);  // the change holds for the session
    // is_symlink looks at the link itself. A save that moved a new file into place would have left
    // a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_EQ(brmark_test::CountEntries(folder.path()), 1u);
    // Said once, at the load, with what becomes of the change made later.
    EXPECT_EQ(Reports(err), 1u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("; using the defaults; changes are kept for this session only\n"), std::string::npos) << err;
}

// A problem met again at every change is said once; problems that differ
// are said each, up to a cap for the process, which a reset starts afresh.
TEST_F(Features, FileProblemsAreSaidOnceAndCappedAndTheResetCountsAfresh) {
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    std::filesystem::create_symlink("settings.ini", settings);  // a loop: never read
    ::testing::internal::CaptureStderr();
    LoadFeatures(settings.string(), "");
    for (int i = 0; i < 10; ++i) SetFeatureValue("wall_helper", i % 2);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Reports(err), 1u) << err;

    // What stands at the name changes before every change: each problem is
    // not the last one said.
    ::testing::internal::CaptureStderr();
    // Even rounds leave a folder at the name and odd rounds a link loop, so the first round
    // already differs from the loop reported at the load.
    for (int i = 0; i < 10; ++i) {
        std::filesystem::remove(settings);
        if (i % 2)
            std::filesystem::create_symlink("settings.ini", settings);
        else
            std::filesystem::create_directory(settings);
        SetFeatureValue("wall_helper", i % 2);
    }
    err = ::testing::internal::GetCapturedStderr();
    // The load's message was the first since the reset in SetUp, so these 7 make 8 in all. The
    // eighth carries the note, and the remaining three of the ten rounds stay silent.
    EXPECT_EQ(Reports(err), 7u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 7) << err;
    EXPECT_TRUE(err.ends_with(" (further problems not shown)\n")) << err;

    ResetSharedState();
    EXPECT_EQ(SettingsPath(), "");
    EXPECT_EQ(FeatureSetting("wall_helper"), 0);
    fixture::RegisterGameRows();
    ::testing::internal::CaptureStderr();
    // The last round left the link loop in place. It is reported again only because the reset also
    // forgot what had been said.
    LoadFeatures(settings.string(), "");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Reports(err), 1u) << err;
}

TEST_F(Features, FailedWriteThroughKeepsTheOldFile) {
    TempFolder folder;
    // No room for a temporary file: every write fails.
    const auto settings = folder / "settings.ini";
    // A save goes through a temporary file, so when that cannot be made the old settings stay
    // whole. The live value changes all the same.
    const brmark_test::NoRoomForTemporaries noRoom;
    const std::string old = "[features]\npreset=enhanced\n[gamepad1]\nlp=X\n";
    std::ofstream(settings, std::ios::binary) << old;
    LoadFeatures(settings.string(), "");
    ::testing::internal::CaptureStderr();
    SetFeatureValue("training_dummy", 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FeatureSetting("training_dummy"), 2);
    EXPECT_EQ(ReadBytes(settings), old);
    EXPECT_EQ(Reports(err), 1u) << err;
    EXPECT_NE(err.find(settings.string() + ": File name too long"), std::string::npos) << err;
}

TEST_F(Features, LauncherSideFeatureMirrorsIntoAnExistingLauncherFile) {
    TheGame().features.push_back({"vsync", "Display", "Vertical sync", "", kFeatureLauncher, {}});
    TempFolder folder;
    const auto settings = folder / "settings.ini";
    const auto launcher = folder / "launcher.ini";
    PutBytes(settings, "[features]\npreset=custom\n");
    PutBytes(launcher, "[game]\nrom=brmark.zip\n[video]\nvsync=0\nfullscreen=1\n\n[sound]\nmute=0\n");
    LoadFeatures(settings.string(), "");

    // settings.ini keeps the number 5, but launcher.ini gets only on or off, so 1. Its other lines
    // and the blank one stay as they are.
    SetFeatureValue("vsync", 5);
    EXPECT_EQ(ReadBytes(launcher), "[game]\nrom=brmark.zip\n[video]\nvsync=1\nfullscreen=1\n\n[sound]\nmute=0\n");
    EXPECT_EQ(ReadBytes(settings), "[features]\npreset=custom\nvsync=5\n");
    SetFeatureValue("vsync", 0);
    EXPECT_EQ(ReadBytes(launcher), "[game]\nrom=brmark.zip\n[video]\nvsync=0\nfullscreen=1\n\n[sound]\nmute=0\n");
    SetFeatureValue("wall_helper", 1);  // no launcher flag: not mirrored
    EXPECT_EQ(ReadBytes(launcher).find("wall_helper"), std::string::npos);

    // Without launcher.ini nothing is created.
    std::filesystem::remove(launcher);
    SetFeatureValue("vsync", 1);
    EXPECT_FALSE(std::filesystem::exists(launcher));

    // A settings path without a folder looks in the working folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    PutBytes(launcher, "[video]\n");
    LoadFeatures("settings.ini", "");
    SetFeatureValue("vsync", 1);
    // The working folder belongs to the whole process, so it is put back before anything else can
    // depend on it.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(ReadBytes(launcher), "[video]\nvsync=1\n");
}

}  // namespace
}  // namespace arcrun
