/*
 * Drives the launcher's own file browser without drawing it: what a folder lists, where the
 * browser opens and what a choice does. open_browser picks a starting folder, list_folder fills
 * browse_path and browse_entries, and browse_carry acts on a row, the parent folder or the folder
 * shown. browse_carry returns true when a choice finishes the browsing and false while it goes on,
 * and it works on the latest listing. Real files and links in scratch folders serve as input, with
 * a check that accepts any path, so no real game set is needed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "launcher/app.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

// Keeps the App's order and marks folders with a final slash, so one comparison covers the order,
// the names and the kind of each row.
std::vector<std::string> Rows(const App& app) {
    std::vector<std::string> rows;
    for (const App::BrowseEntry& e : app.browse_entries) rows.push_back(e.name + (e.folder ? "/" : ""));
    return rows;
}

// One game whose description's file pattern each case sets.
struct Browser {
    LibraryApp lib;
    App* app = nullptr;
    Browser() {
        lib.descriptions[0].nearby = nullptr;
        // Accepts whatever it is given, so files holding a single "x" can stand as game sets.
        lib.descriptions[0].check = [](const std::string& p) { return launcher::FileCheck{0, p}; };
        app = &lib.Make(1, {}, false);
    }
};

TEST(Browser, Listing) {
    struct Case {
        const char* name;
        const char* pattern;
        std::vector<const char*> files;    // a trailing "/" makes a folder
        std::vector<std::string> rows;
    };
    // Names compare without regard to letter case and character by character, so game10.zip comes
    // before game9.zip because 1 sorts below 9. Names that start with a dot are left out. The
    // bytes of an accented letter sort after z. With "zip;;" the empty word matches "a.", whose
    // extension is empty, but not "c", which has no dot.
    const Case cases[] = {
        {"folders first, any letter case", "zip",
         {"b.zip", "A.ZIP", ".hidden.zip", "notes.txt", "Zeta/", "alpha/", ".git/"},
         {"alpha/", "Zeta/", "A.ZIP", "b.zip"}},
        {"digits as characters", "zip", {"game9.zip", "game10.zip", "Game1.zip"}, {"Game1.zip", "game10.zip", "game9.zip"}},
        {"a star among the words lists every file", "zip;*", {"b.zip", "notes.txt", "plain", "x/"},
         {"x/", "b.zip", "notes.txt", "plain"}},
        {"pattern in capitals, two types", "ZIP;7Z", {"a.7z", "b.ZiP", "c.rar"}, {"a.7z", "b.ZiP"}},
        {"no extension is not listed while filtering", "zip", {"zip", "brmark", "x.zip"}, {"x.zip"}},
        {"an empty word matches a bare final dot", "zip;;", {"a.", "b.zip", "c"}, {"a.", "b.zip"}},
        {"no pattern lists every file", nullptr, {"a", "b.bin"}, {"a", "b.bin"}},
        {"UTF-8 names keep their bytes", "zip", {"\xc3\xa9t\xc3\xa9.zip", "zz.zip", "Ab.zip"},
         {"Ab.zip", "zz.zip", "\xc3\xa9t\xc3\xa9.zip"}},
        {"empty folder", "zip", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        launcher::Description& d = b.lib.descriptions[0];
        // Set after the App was made: the App has to read this same description when it lists, not
        // a pattern remembered from its start.
        d.file_pattern = c.pattern;
        const fs::path folder = b.lib.dir / "list";
        // Needed for the case without files, which tests an empty folder and not a missing one.
        fs::create_directories(folder);
        for (std::string f : c.files) {
            if (f.back() == '/') fs::create_directories(folder / f.substr(0, f.size() - 1));
            else Put(folder / f, "x");
        }
        b.app->list_folder(folder);
        EXPECT_EQ(Rows(*b.app), c.rows);
        EXPECT_EQ(b.app->browse_path, folder);
        EXPECT_TRUE(b.app->browse_fresh);
    }
}

TEST(Browser, LinksPathsAndUnreadableFolders) {
    Browser b;
    // The links have no extension, so a pattern of types would hide them.
    b.lib.descriptions[0].file_pattern = "*";
    const fs::path folder = b.lib.dir / "links";
    fs::create_directories(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "to_folder");
    fs::create_symlink(folder / "gone", folder / "dangling");
    b.app->list_folder(folder);
    // A link to a folder counts as a folder and sorts with them. A link whose target is gone is
    // still listed, as a file.
    EXPECT_EQ(Rows(*b.app), (std::vector<std::string>{"real/", "to_folder/", "dangling"}));

    struct Case {
        fs::path given, shown;
        bool up;
    };
    // Final separators, "." and ".." are resolved before the path is shown, so "/tmp/.." becomes
    // the root, which offers no way up. A path that is missing or not a folder is still shown,
    // with no rows, and can be left upwards.
    const Case cases[] = {
        {folder / "real" / "", folder / "real", true},
        {folder / "real" / ".." / "real" / ".", folder / "real", true},
        {"/", "/", false},
        {"/tmp/..", "/", false},
        {folder / "missing", folder / "missing", true},
        {folder / "real" / ".." / "dangling", folder / "dangling", true},  // not a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.string());
        b.app->list_folder(c.given);
        EXPECT_EQ(b.app->browse_path, c.shown);
        EXPECT_EQ(b.app->browse_has_up(), c.up);
        // The root's contents depend on the machine, while every other path here has nothing to
        // list.
        if (c.shown != "/") {
            EXPECT_TRUE(b.app->browse_entries.empty());
        }
    }
    // ".." from a folder given with a final separator leads to its parent.
    b.app->list_folder(folder / "real" / "");
    // The standard library takes the parent of "links/real/" to be "links/real", so going up with
    // the separator kept would seem to do nothing.
    EXPECT_FALSE(b.app->browse_carry(App::BrowsePick::up));
    EXPECT_EQ(b.app->browse_path, folder);
}

TEST(Browser, StartFolder) {
    Scratch home;
    Env env;
    env.Set("HOME", (home / "player home").string());  // before SDL reads its environment
    fs::create_directories(home / "player home");
    Browser b;
    fs::create_directories(b.lib.dir / "sets");
    struct Case {
        const char* name;
        std::string game_file;
        fs::path start;
    };
    // Only the folder matters: brmark.zip is never created in either place, yet the first case
    // still opens in "sets" because that folder exists.
    const Case cases[] = {
        {"beside the chosen set", (b.lib.dir / "sets" / "brmark.zip").string(), b.lib.dir / "sets"},
        {"the set's folder is gone", (b.lib.dir / "gone" / "brmark.zip").string(), home / "player home"},
        {"nothing chosen", "", home / "player home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.app->slots[0]->game_file = c.game_file;
        // A leftover from an earlier folder choice. Opening for a file has to clear it, or the
        // chosen file would be handled as that option's folder.
        b.app->browse_option = 3;
        b.app->open_browser(0, false);
        // Compares the folders themselves, since the home path may be spelled differently, for
        // instance with a final separator. Both must exist for this to work.
        EXPECT_TRUE(fs::equivalent(b.app->browse_path, c.start)) << b.app->browse_path;
        EXPECT_TRUE(b.app->browse_open);
        EXPECT_EQ(b.app->browse_option, -1);
    }
}

// Library mode: no slot named, so the browser starts beside the first game
// that has a set, and a choice goes to the finder.
TEST(Browser, LibraryStartAndChoice) {
    LibraryApp lib;
    for (auto& d : lib.descriptions) {
        d.nearby = nullptr;
        d.check = [](const std::string& p) { return launcher::FileCheck{0, p}; };
    }
    App& app = lib.Make(3, {true, false, false});
    Put(lib.dir / "sets" / "c.zip", "x");
    // Only the third game has a set, so the start folder shows that the search goes past the first
    // two slots.
    app.slots[2]->game_file = (lib.dir / "sets" / "c.zip").string();
    // All bits set is an id that no slot has, which asks for the whole library and not for one
    // game.
    app.open_browser(~uint64_t(0), true);
    EXPECT_EQ(app.browse_path, lib.dir / "sets");
    EXPECT_EQ(Rows(app), std::vector<std::string>{"c.zip"});
    EXPECT_TRUE(app.browse_carry(App::BrowsePick::use_folder));
    while (app.finding.load()) std::this_thread::yield();
    // The finder works in the background and only leaves its result; the slots and the status line
    // change here, so the wait above has to come first.
    app.take_found();
    EXPECT_EQ(app.find_status, "Found A (1 of 1).");
    // The folder itself is stored, not the c.zip inside it, because the folder was what the player
    // chose.
    EXPECT_EQ(app.slots[0]->game_file, (lib.dir / "sets").string());
}

// What a choice does in file mode and while a folder option is chosen.
TEST(Browser, Choices) {
    Browser b;
    App& app = *b.app;
    const fs::path folder = b.lib.dir / "pick";
    Put(folder / "set.zip", "x");
    fs::create_directories(folder / "inner");

    app.open_browser(0, true);
    // Set after open_browser, because opening puts it back to -1, as StartFolder expects.
    // list_folder follows for a like reason: it replaces the start folder.
    app.browse_option = 0;
    app.list_folder(folder);
    ASSERT_EQ(Rows(app), (std::vector<std::string>{"inner/", "set.zip"}));
    EXPECT_FALSE(app.browse_carry(App::BrowsePick::entry, 1));  // a file row does nothing here
    EXPECT_EQ(app.slots[0]->game_file, "");
    EXPECT_EQ(app.browse_path, folder);
    EXPECT_FALSE(app.browse_carry(App::BrowsePick::entry, 0));  // into the folder, still open
    EXPECT_EQ(app.browse_path, folder / "inner");
    // Takes the folder now shown, so the step into "inner" decides what is stored.
    EXPECT_TRUE(app.browse_carry(App::BrowsePick::use_folder));
    EXPECT_EQ(app.launcher_ini.get(app.slots[0]->game_section, "soundtrack"), (folder / "inner").string());
    // The whole file is compared, which also shows that the folder was not saved as the game's
    // rom.
    EXPECT_EQ(Read(b.lib.Home("launcher.ini")),
              "[launcher]\npreset_chosen.a=1\n\n[game.a]\nsoundtrack=" + (folder / "inner").string() + "\n");

    app.open_browser(0, false);
    app.list_folder(folder);
    // The same row 1 that did nothing while a folder was wanted now chooses the file and ends the
    // browsing.
    EXPECT_TRUE(app.browse_carry(App::BrowsePick::entry, 1));
    EXPECT_EQ(app.slots[0]->game_file, (folder / "set.zip").string());
    EXPECT_EQ(app.launcher_ini.get(app.slots[0]->game_section, "rom"), (folder / "set.zip").string());
    // The listing has two rows, so 7 is past its end and must be refused without reading an entry.
    EXPECT_FALSE(app.browse_carry(App::BrowsePick::entry, 7));  // no such row
}

}  // namespace
}  // namespace launcher_test
