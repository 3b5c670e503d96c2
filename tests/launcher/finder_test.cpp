#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "launcher/app.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;
using Found = std::vector<std::pair<uint64_t, std::string>>;

void Finish(App& app) {
    while (app.finding.load()) std::this_thread::sleep_for(5ms);
    app.take_found();
}

// Test games that accept "<letter>.zip" files; each counts its checks.
struct Letters {
    std::atomic<int> checks{0};
    LibraryApp lib;
    Letters() {
        for (size_t i = 0; i < 4; ++i) {
            const std::string mine = std::string(1, char('a' + i)) + ".zip";
            launcher::Description& d = lib.descriptions[i];
            d.nearby = nullptr;
            d.check = [this, mine](const std::string& path) {
                ++checks;
                return launcher::FileCheck{fs::path(path).filename() == mine ? 0 : 2, "seen " + path};
            };
            d.candidates = [mine](const fs::path& folder) { return std::vector<fs::path>{folder / mine}; };
        }
    }
};

TEST(Finder, Outcomes) {
    struct Case {
        const char* name;
        std::vector<bool> programs;
        std::vector<const char*> files;  // made in the folder
        const char* place;               // "" for the folder itself
        std::vector<uint64_t> found;
        std::string status;
        int checks;
    };
    const Case cases[] = {
        {"three of four", {true, true, true, true}, {"a.zip", "b.zip", "d.zip"}, "", {0, 1, 3},
         "Found A, B and D (3 of 4).", 7},
        {"one of one", {true, false}, {"a.zip", "b.zip"}, "", {0}, "Found A (1 of 1).", 2},
        {"two of three", {true, true, true}, {"b.zip", "c.zip"}, "", {1, 2}, "Found B and C (2 of 3).", 5},
        {"nothing there", {true, true}, {}, "", {}, "None of the games was found there.", 2},
        {"a place that does not exist", {true, true}, {}, "missing", {}, "None of the games was found there.", 0},
        {"no game has its program", {false, false}, {"a.zip"}, "", {}, "None of the games was found there.", 0},
        {"a file is the only candidate", {true, true}, {"b.zip"}, "b.zip", {1}, "Found B (1 of 2).", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Letters t;
        App& app = t.lib.Make(c.programs.size(), c.programs);
        const fs::path folder = t.lib.dir / "sets";
        fs::create_directories(folder);
        for (const char* f : c.files) Put(folder / f, "x");
        const fs::path place = *c.place ? folder / c.place : folder;
        t.checks = 0;
        app.find_in(place.string());
        while (app.finding.load()) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(t.checks.load(), c.checks);  // candidates that are not there are never checked
        app.take_found();
        EXPECT_EQ(app.find_status, c.status);
        for (size_t i = 0; i < c.programs.size(); ++i) {
            const bool want = std::find(c.found.begin(), c.found.end(), i) != c.found.end();
            const std::string name = std::string(1, char('a' + i)) + ".zip";
            EXPECT_EQ(app.slots[i]->game_file, want ? (*c.place ? place : folder / name).string() : "") << i;
            if (want) {
                EXPECT_EQ(app.launcher_ini.get(app.slots[i]->game_section, "rom"), app.slots[i]->game_file);
            }
        }
        EXPECT_FALSE(app.found_ready);
    }
}

// The real game over the test set. The board's reader takes a folder that
// holds the zips as a set, so that folder itself is found, before any name
// inside it; a folder holding only an unpacked set is found by its name.
TEST(Finder, RealGameOverTheTestSet) {
    LibraryApp lib;
    const fs::path zips = lib.dir / "zips", above = lib.dir / "above";
    fs::create_directories(zips);
    fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", zips / "brmark.zip");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", zips / "brmkp.zip");
    fs::create_directories(above);
    fs::copy(BRMARK_ROMSET_DIR "/brmark", above / "brmark");
    lib.descriptions[0].nearby = nullptr;
    App& app = lib.Make(1, {true});
    const std::pair<fs::path, fs::path> cases[] = {
        {zips, zips}, {zips / "brmark.zip", zips / "brmark.zip"}, {above, above / "brmark"}};
    for (const auto& [place, want] : cases) {
        SCOPED_TRACE(place.string());
        app.find_in(place.string());
        Finish(app);
        EXPECT_EQ(app.slots[0]->game_file, want.string());
        EXPECT_EQ(app.slots[0]->check_state, 0);
        EXPECT_EQ(app.find_status, "Found A (1 of 1).");
    }
    app.find_in((lib.dir / "nothing").string());
    Finish(app);
    EXPECT_EQ(app.find_status, "None of the games was found there.");
    EXPECT_EQ(app.slots[0]->game_file, (above / "brmark").string());  // kept
}

// A second request while a search runs is dropped; the found path replaces
// a choice made by hand.
TEST(Finder, SecondSearchIgnored) {
    Letters t;
    std::atomic<bool> slow{true};
    const auto letter_check = t.lib.descriptions[0].check;
    t.lib.descriptions[0].check = [&, letter_check](const std::string& path) {
        while (slow.load()) std::this_thread::sleep_for(2ms);
        return letter_check(path);
    };
    App& app = t.lib.Make(2, {true, true});
    const fs::path first = t.lib.dir / "first", second = t.lib.dir / "second";
    Put(first / "a.zip", "x");
    Put(second / "a.zip", "x");
    Put(second / "b.zip", "x");
    slow = false;
    app.use_game_file(0, "/by/hand/a.zip");
    slow = true;
    app.find_in(first.string());
    EXPECT_TRUE(app.busy());
    EXPECT_FALSE(app.ready_for_keys());
    app.find_in(second.string());
    EXPECT_EQ(app.find_status, "");
    slow = false;
    Finish(app);
    EXPECT_EQ(app.find_status, "Found A (1 of 2).");
    EXPECT_EQ(app.slots[0]->game_file, (first / "a.zip").string());
    EXPECT_EQ(app.slots[1]->game_file, "");
    app.find_in(second.string());  // once it has ended, a new search runs
    Finish(app);
    EXPECT_EQ(app.find_status, "Found A and B (2 of 2).");
}

// Closing the launcher does not wait for a search under way: the search
// is let go, looks at the closing between checks and touches nothing of
// the App (which the sanitizers would tell). The check gives up by itself
// only long after any close.
TEST(FinderThreads, ClosingLetsTheSearchGo) {
    std::atomic<bool> entered{false}, release{false}, gave_up{false};
    std::atomic<int> checks{0};
    std::weak_ptr<Handover> share;  // the search's share ends with it
    {
        Letters t;
        t.lib.descriptions[0].check = [&](const std::string&) {
            entered = true;
            const auto until = std::chrono::steady_clock::now() + 120s;
            while (!release.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            gave_up = !release.load();
            ++checks;
            return launcher::FileCheck{2, ""};
        };
        App& app = t.lib.Make(1, {true});
        Put(t.lib.dir / "a.zip", "x");
        app.find_in(t.lib.dir.path().string());
        share = app.handover;
        while (!entered.load()) std::this_thread::sleep_for(1ms);
        t.lib.app.reset();
        EXPECT_EQ(checks.load(), 0) << "closing waited for the check";
        release = true;
        while (!share.expired()) std::this_thread::sleep_for(1ms);
    }
    // The search saw the closing: the second candidate (a.zip) was not
    // checked.
    EXPECT_EQ(checks.load(), 1);
    EXPECT_FALSE(gave_up.load());
}

// The finder and a background check load the same set with the board's
// reader at the same time.
TEST(FinderThreads, FinderBesideABackgroundCheck) {
    LibraryApp lib;
    for (auto& d : lib.descriptions) {
        d.nearby = nullptr;
        d.check_in_background = true;
    }
    App& app = lib.Make(3, {true, true, true});
    for (int round = 0; round < 2; ++round) {
        app.use_game_file(2, BRMARK_ROMSET_DIR "/brmark.zip");
        app.find_in(BRMARK_ROMSET_DIR);
        app.use_game_file(1, BRMARK_ROMSET_DIR "/brmark");
        while (app.finding.load() || app.slots[1]->checking.load() || app.slots[2]->checking.load())
            std::this_thread::sleep_for(5ms);
        app.take_found();
        EXPECT_EQ(app.find_status, "Found A, B and C (3 of 3).");
        // The found sets' checks run in the background too.
        while (app.busy()) std::this_thread::sleep_for(5ms);
        std::lock_guard<std::mutex> lock(app.mutex);
        for (const auto& slot : app.slots) EXPECT_EQ(slot->check_state, 0) << slot->title;
    }
}

}  // namespace
}  // namespace launcher_test
