#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launcher/app.h"
#include "launcher/library.h"
#include "launcher/ui.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;
using Members = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(Library, JoinTitles) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""}, {{"A"}, "A"}, {{"A", "B"}, "A and B"}, {{"A", "B", "C"}, "A, B and C"},
        {{"A", "B", "C", "D"}, "A, B, C and D"},
    };
    for (const auto& [titles, want] : cases) EXPECT_EQ(launcher::join_titles(titles), want);
}

// The shared list from the games' feature lists: key and choices must agree,
// an own-flagged feature never joins, and an entry needs two members.
TEST(Library, SharedFeatures) {
    struct Case {
        const char* name;
        std::vector<std::vector<recomp::FeatureInfo>> lists;
        std::vector<std::pair<std::string, Members>> want;
    };
    recomp::FeatureInfo own = Switch("mine");
    own.flags = recomp::kFeatureOwn;
    recomp::FeatureInfo relabelled = Switch("wide", "other section");
    relabelled.label = "Another label";
    relabelled.flags = recomp::kFeatureEnhanced;
    const Case cases[] = {
        {"same key in two of three", {{Switch("wide")}, {Switch("wide")}, {Switch("other")}}, {{"wide", {{0, 0}, {1, 0}}}}},
        {"choices differ in count",
         {{Choice("speed", {"1", "2"})}, {Choice("speed", {"1", "2", "3"})}, {}},
         {}},
        {"choices differ in text", {{Choice("speed", {"1", "2"})}, {Choice("speed", {"1", "two"})}, {}}, {}},
        {"a third game matches one of two variants",
         {{Choice("speed", {"1", "2"})}, {Choice("speed", {"1", "2", "3"})}, {Choice("speed", {"1", "2", "3"})}},
         {{"speed", {{1, 0}, {2, 0}}}}},
        {"labels, sections and flags are not compared", {{Switch("wide")}, {relabelled}, {}}, {{"wide", {{0, 0}, {1, 0}}}}},
        {"own features never join", {{own, Switch("wide")}, {own, Switch("wide")}, {own}}, {{"wide", {{0, 1}, {1, 1}}}}},
        {"order of first meeting", {{Switch("x"), Switch("y")}, {Switch("y"), Switch("x")}, {Switch("z"), Switch("y")}},
         {{"x", {{0, 0}, {1, 1}}}, {"y", {{0, 1}, {1, 0}, {2, 1}}}}},
        {"only in one game", {{Switch("solo")}, {}, {}}, {}},
    };
    LibraryApp lib;
    App& app = lib.Make(3, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t s = 0; s < 3; ++s) app.slots[s]->features = c.lists[s];
        app.find_shared();
        ASSERT_EQ(app.shared.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(app.shared[i].key, c.want[i].first);
            EXPECT_EQ(app.shared[i].members, c.want[i].second);
        }
    }
    // The entry copies the first game's texts and flags.
    for (size_t s = 0; s < 3; ++s) app.slots[s]->features = s == 2 ? std::vector<recomp::FeatureInfo>{} : cases[4].lists[s];
    app.find_shared();
    ASSERT_EQ(app.shared.size(), 1u);
    EXPECT_EQ(app.shared[0].section, "display");
    EXPECT_EQ(app.shared[0].flags, 0u);

    LibraryApp one;
    App& single = one.Make(2, {}, false);
    for (auto& slot : single.slots) slot->features = {Switch("wide")};
    single.find_shared();
    EXPECT_TRUE(single.shared.empty());
}

// Rows of the shared list with their notes, each game's own rows, and a
// change written into every member's file.
TEST(Library, SharedRowsNotesAndWrites) {
    LibraryApp lib;
    App& app = lib.Make(3, {true, true, true});
    // Every game ran the stand-in's list: both of its features are shared.
    ASSERT_EQ(app.shared.size(), 2u);
    EXPECT_EQ(app.shared[0].members, (Members{{0, 0}, {1, 0}, {2, 0}}));

    app.slots[0]->features = {Switch("wide"), Switch("mine"), Choice("speed", {"slow", "fast"})};
    app.slots[1]->features = {Choice("speed", {"slow", "fast"}), Switch("wide")};
    app.slots[2]->features = {Switch("scan")};
    app.find_shared();
    ASSERT_EQ(app.shared.size(), 2u);

    struct Case {
        const char* name;
        std::string a, b;  // the two games' [features] lines
        std::string wide_note, speed_note;
        int wide, speed;
    };
    const std::string only = "Only in A and B.";
    const std::string differs = "Not the same in every game yet: what you choose here is.";
    const Case cases[] = {
        {"same values", "preset=custom\nwide=1\nspeed=1\n", "preset=custom\nwide=1\nspeed=1\n", only, only, 1, 1},
        {"values differ", "preset=custom\nwide=1\nspeed=0\n", "preset=custom\nwide=0\nspeed=1\n",
         only + " " + differs, only + " " + differs, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.slots[0]->settings.lines = {"[features]"};
        app.slots[1]->settings.lines = {"[features]"};
        std::istringstream a(c.a), b(c.b);
        for (std::string line; std::getline(a, line);) app.slots[0]->settings.lines.push_back(line);
        for (std::string line; std::getline(b, line);) app.slots[1]->settings.lines.push_back(line);
        const std::vector<App::FeatureRow> rows = app.shared_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].feature->key, "wide");
        EXPECT_EQ(rows[0].note, c.wide_note);
        EXPECT_EQ(rows[0].value, c.wide);
        EXPECT_EQ(rows[0].index, 0u);
        EXPECT_EQ(rows[1].feature->key, "speed");
        EXPECT_EQ(rows[1].note, c.speed_note);
        EXPECT_EQ(rows[1].value, c.speed);
    }

    // Game C: all of its one feature is its own; game B has none of its own.
    const std::vector<App::FeatureRow> mine = app.own_rows(0);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].feature->key, "mine");
    EXPECT_EQ(mine[0].index, 1u);
    EXPECT_TRUE(app.own_rows(1).empty());
    ASSERT_EQ(app.own_rows(2).size(), 1u);

    app.set_shared(1, 1);  // speed: fast in both
    for (size_t s : {0u, 1u}) {
        recomp::Ini ini(lib.Settings(s));
        ASSERT_TRUE(ini.load());
        EXPECT_EQ(ini.get("features", "speed"), "1");
        EXPECT_EQ(ini.get("features", "preset"), "custom");
    }
    EXPECT_EQ(Read(lib.Settings(2)), "[features]\npreset=enhanced\n");  // not a member: untouched
    EXPECT_EQ(app.shared_rows()[1].note, only);

    // Games of the same value with one of the three lacking its program: the
    // two with programs make up every game there is, so no "Only in".
    LibraryApp two;
    App& app2 = two.Make(3, {true, true, false});
    ASSERT_EQ(app2.shared.size(), 2u);
    for (const App::FeatureRow& row : app2.shared_rows()) EXPECT_EQ(row.note, "");
}

TEST(Library, SharedLanguageSwitchesTheLauncher) {
    LibraryApp lib;
    App& app = lib.Make(2, {true, true});
    ASSERT_EQ(app.shared.size(), 2u);
    ASSERT_EQ(app.shared[1].key, "interface_language");
    ui::set_language(0);
    app.set_shared(1, 3);
    EXPECT_EQ(ui::language(), 3);
    ui::set_language(0);
}

// Titled games: program present, a set chosen, no check running, usable.
TEST(Library, TitledGamesAndPresetInEverySlot) {
    LibraryApp lib;
    for (auto& d : lib.descriptions) {
        // The names are relative: the check gets them from each game's folder.
        d.check = [](const std::string& path) {
            return launcher::FileCheck{fs::path(path).filename() == "bad" ? 2 : 0, path};
        };
        d.nearby = nullptr;
    }
    App& app = lib.Make(4, {true, true, true, false});
    EXPECT_TRUE(app.titled().empty());
    app.use_game_file(0, "good");
    app.use_game_file(1, "bad");
    app.use_game_file(3, "good");  // no program
    EXPECT_EQ(app.titled(), std::vector<size_t>{0});
    app.use_game_file(2, "also good");
    EXPECT_EQ(app.titled(), (std::vector<size_t>{0, 2}));

    // A preset goes to every game's file, and keeps each game's language.
    app.set_feature(*app.slots[1], 1, 2);
    app.set_preset("pure");
    for (size_t s = 0; s < 4; ++s) {
        recomp::Ini ini(lib.Settings(s));
        ASSERT_TRUE(ini.load());
        EXPECT_EQ(ini.get("features", "preset"), "pure");
        EXPECT_EQ(ini.get("features", "interface_language"), s == 1 ? "2" : "");
    }
}

// A game's own launcher.ini choices are taken over when the library's has
// no set for it.
TEST(Library, OwnChoicesTakenOver) {
    LibraryApp lib;
    for (auto& d : lib.descriptions) {
        d.check = [](const std::string& path) { return launcher::FileCheck{0, path}; };
        d.nearby = nullptr;
    }
    Put(lib.dir / "a" / "launcher.ini", "[game]\nrom=/sets/a.zip\n[video]\nfullscreen=1\n");
    Put(lib.dir / "b" / "launcher.ini", "[game]\nrom=/sets/b.zip\n[video]\nfullscreen=1\n");
    Put(lib.Home("launcher.ini"), "[game.b]\nrom=/mine/b.zip\n");
    App& app = lib.Make(3, {});
    EXPECT_EQ(app.slots[0]->game_file, "/sets/a.zip");
    EXPECT_EQ(app.slots[1]->game_file, "/mine/b.zip");
    EXPECT_EQ(app.slots[2]->game_file, "");
    EXPECT_EQ(app.launcher_ini.get("video.a", "fullscreen"), "1");
    EXPECT_EQ(app.launcher_ini.get("video.b", "fullscreen"), "");
}

// A shared value changed by a game that ended goes to the games not running
// at once, and to a running one when it ends, unless it changed it itself.
TEST(Library, AfterGameCarriesSharedValues) {
    LibraryApp lib;
    for (size_t s = 0; s < 3; ++s) Put(lib.Settings(s), "[features]\npreset=custom\nwide_picture=1\n");
    App& app = lib.Make(3, {true, true, true});
    ASSERT_EQ(app.shared.size(), 2u);

    for (size_t s = 0; s < 3; ++s) app.use_game_file(s, BRMARK_ROMSET_DIR "/brmark.zip");
    lib.env.Set("STANDIN_SLEEP_MS", "2500");
    app.play(2);  // C plays on
    lib.env.Set("STANDIN_SLEEP_MS", "0").Set("STANDIN_MENU", "wide_picture=0");
    app.play(0);  // A turns the picture off and ends
    lib.env.Unset("STANDIN_MENU");
    ASSERT_EQ(app.slots[0]->error, "");
    while (app.slots[0]->process.running()) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(app.slots[2]->process.running());
    EXPECT_TRUE(app.busy());
    EXPECT_TRUE(app.ready_for_keys());  // a running game does not hold keys back here
    app.slots[0]->settings.load();
    app.after_game(0);

    EXPECT_EQ(Read(lib.Settings(1)), "[features]\npreset=custom\nwide_picture=0\n");
    EXPECT_EQ(Read(lib.Settings(2)), "[features]\npreset=custom\nwide_picture=1\n");
    EXPECT_EQ(app.slots[2]->pending, (std::vector<std::pair<std::string, int32_t>>{{"wide_picture", 0}}));
    EXPECT_TRUE(app.slots[0]->played_values.empty());

    while (app.slots[2]->process.running()) std::this_thread::sleep_for(10ms);
    app.slots[2]->settings.load();
    app.after_game(2);
    EXPECT_EQ(Read(lib.Settings(2)), "[features]\npreset=custom\nwide_picture=0\n");
    EXPECT_TRUE(app.slots[2]->pending.empty());

    // A running game that changed the value itself keeps its own.
    lib.env.Set("STANDIN_SLEEP_MS", "1500").Set("STANDIN_MENU", "interface_language=3");
    app.play(2);
    lib.env.Set("STANDIN_SLEEP_MS", "0").Set("STANDIN_MENU", "interface_language=2");
    app.play(1);
    while (app.slots[1]->process.running()) std::this_thread::sleep_for(10ms);
    app.slots[1]->settings.load();
    app.after_game(1);
    EXPECT_EQ(Read(lib.Settings(0)), "[features]\npreset=custom\nwide_picture=0\ninterface_language=2\n");
    EXPECT_EQ(app.slots[2]->pending, (std::vector<std::pair<std::string, int32_t>>{{"interface_language", 2}}));
    while (app.slots[2]->process.running()) std::this_thread::sleep_for(10ms);
    app.slots[2]->settings.load();
    app.after_game(2);
    EXPECT_EQ(app.slots[2]->settings.get("features", "interface_language"), "3");
    EXPECT_TRUE(app.slots[2]->pending.empty());
    ui::set_language(0);
}

}  // namespace
}  // namespace launcher_test
