/*
 * Checks how a ROM set is tested and found, and how the game's command line and key bindings are
 * built. The tests of checking and searching write small sets into scratch folders and pass
 * set.Info(), which describes them, to the launcher's functions. The later tests call
 * launcher::describe(), which holds the same kind of check, argument builder and binding table for
 * the compiled-in game. Tests share no state except the kNeeds text and that one description.
 */
#include <gtest/gtest.h>

#include <functional>

#include "launcher/description.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Starts with the full stop that ends the reason before it, so a case appends it straight to its
// own text.
const std::string kNeeds = ". This port needs the set brmark (Brawlmark). Other versions and regions of the game "
                           "will not work.";

TEST(RomSetCheck, StatesAndMessages) {
    // One row per way a set can be given. The function runs before the check and leaves the files
    // in the state under test.
    struct Case {
        const char* name;
        std::function<std::string(SmallSet&, const fs::path&)> make;  // returns the path to check
        int state;
        std::string message;  // "@" stands for the checked path, "#" for its folder
    };
    const Case cases[] = {
        {"zip with parent", [](SmallSet& s, const fs::path& d) { return s.WriteZips(d).string(); }, 0,
         "Brawlmark"},
        {"folder", [](SmallSet& s, const fs::path& d) { return s.WriteFolder(d / "set").string(); }, 0,
         "Brawlmark"},
        {"empty path", [](SmallSet&, const fs::path&) { return std::string(); }, 2, "It isn't there any more."},
        {"deleted",
         [](SmallSet& s, const fs::path& d) {
             const fs::path zip = s.WriteZips(d);
             // Only the set's own zip goes; the parent's zip stays beside it, and the set still
             // counts as gone.
             fs::remove(zip);
             return zip.string();
         },
         2, "It isn't there any more."},
        {"not a zip",
         [](SmallSet&, const fs::path& d) {
             // The file has the right name, so the refusal has to come from its content.
             Put(d / "brmark.zip", "just some text, not an archive");
             return (d / "brmark.zip").string();
         },
         2, "Not usable: @ is not a zip file" + kNeeds},
        {"member missing from the zip", [](SmallSet& s, const fs::path& d) { return s.WriteZips(d, "g3").string(); },
         2,
         "Not usable: the set has no g3 (it may be in the parent set's zip, which should be beside this one)" +
             kNeeds},
        {"file missing from the folder",
         [](SmallSet& s, const fs::path& d) {
             s.WriteFolder(d / "set");
             fs::remove(d / "set" / "g3");
             return (d / "set").string();
         },
         2, "Not usable: missing file: @/g3" + kNeeds},
        {"wrong CRC",
         [](SmallSet& s, const fs::path& d) {
             s.files["a1"][0] ^= 1;  // the folder holds other bytes than the list names
             s.WriteFolder(d / "set");
             // Flipping the same bit again restores the byte. The loop calls set.Info() only after
             // this function returns, so the list must be taken from the original bytes while the
             // folder keeps the altered ones.
             s.files["a1"][0] ^= 1;
             return (d / "set").string();
         },
         2, "Not usable: a1 is not the file this port is made from"},
        {"no parent zip", [](SmallSet& s, const fs::path& d) { return s.WriteZips(d, "", false).string(); }, 2,
         "Not usable: the set has no s1 (it may be in the parent set's zip, which should be beside this one: "
         "there is no zip at #/brmkp.zip)" +
             kNeeds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and set for each case, so files written or removed by one cannot change the
        // next.
        Scratch dir;
        SmallSet set;
        const std::string path = c.make(set, dir.path());
        const launcher::FileCheck check = launcher::check_rom_set(set.Info(), path);
        EXPECT_EQ(check.state, c.state);
        std::string message = c.message;
        if (const size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, path);
        // Only the missing parent case uses this: for a path D/brmark.zip the expected text names
        // D/brmkp.zip.
        if (const size_t at = message.find('#'); at != std::string::npos)
            message.replace(at, 1, fs::path(path).parent_path().string());
        // The wrong CRC text is pinned only at its start and by the closing advice, leaving what
        // stands between them open. Every other message must match in full.
        if (c.message.find("is not the file") != std::string::npos) {
            EXPECT_EQ(check.message.rfind(message, 0), 0u) << check.message;
            EXPECT_NE(check.message.find(kNeeds), std::string::npos) << check.message;
        } else {
            EXPECT_EQ(check.message, message);
        }
    }
}

TEST(RomSetNearby, SearchesRomFoldersUpward) {
    Scratch dir;
    SmallSet set;
    const launcher::GameInfo info = set.Info();
    const fs::path root = dir / "root";

    // Usable sets at root/rom; below it an own "rom" that holds nothing usable.
    set.WriteFolder(root / "rom");
    fs::create_directories(root / "a" / "rom");
    EXPECT_EQ(launcher::rom_set_nearby(info, root / "a"), (root / "rom").string());

    // "rom/<id>" comes before "rom" itself.
    set.WriteFolder(root / "a" / "rom" / "brmark");
    // The nearer folder now answers first, so the search no longer climbs to root/rom as it did
    // above.
    EXPECT_EQ(launcher::rom_set_nearby(info, root / "a"), (root / "a" / "rom" / "brmark").string());

    // A "rom" that is a file is passed over.
    Put(root / "b" / "rom", "not a folder");
    EXPECT_EQ(launcher::rom_set_nearby(info, root / "b"), (root / "rom").string());

    // Eight folders are tried: the start and seven above it.
    fs::path deep = root;
    // Builds root/d1/.../d8. Starting from d7, the folders tried are d7 down to d1 and then root,
    // which is the eighth, so root/rom is found. Starting from d8, root would be the ninth and the
    // result is empty.
    for (int i = 1; i <= 8; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    EXPECT_EQ(launcher::rom_set_nearby(info, deep.parent_path()), (root / "rom").string());
    EXPECT_EQ(launcher::rom_set_nearby(info, deep), "");

    // Nothing usable anywhere.
    Scratch empty;
    fs::create_directories(empty / "x" / "rom");
    EXPECT_EQ(launcher::rom_set_nearby(info, empty / "x"), "");
}

TEST(RomSetCandidates, SetThenParentZipThenFolder) {
    SmallSet set;
    // The order matters, as vectors compare element by element. Nothing here creates the folder f:
    // candidates are listed whether or not they exist.
    const std::vector<fs::path> want = {"f/brmark.zip", "f/brmark", "f/brmkp.zip", "f/brmkp"};
    EXPECT_EQ(launcher::rom_set_candidates(set.Info(), "f"), want);
    launcher::GameInfo no_parent = set.Info();
    // With an empty parent name the two parent entries must drop out, rather than become paths
    // made from an empty name.
    no_parent.parent = "";
    EXPECT_EQ(launcher::rom_set_candidates(no_parent, "f"), (std::vector<fs::path>{"f/brmark.zip", "f/brmark"}));
}

TEST(ArgumentBuilder, SixWordsTogglesAndFeatureSwitches) {
    // The last field is the toggle lookup. Left null, it must count as every toggle being off,
    // which gives just the six words.
    launcher::Launch launch{"/sets/brmark.zip", "/home/p", nullptr};
    const std::vector<std::string> six = {"--rom",      "/sets/brmark.zip",          "--eeprom",
                                          "/home/p/saves/eeprom.bin", "--settings", "/home/p/settings.ini"};
    EXPECT_EQ(launcher::build_arguments({}, launch), six);

    // The key arrives as a C string, so it is wrapped in std::string to compare text and not
    // addresses.
    launch.is_on = [](const char* key) { return std::string(key) == "fullscreen"; };
    std::vector<std::string> full = six;
    full.push_back("--fullscreen");
    EXPECT_EQ(launcher::build_arguments({}, launch), full);

    // Switches pass launcher toggles on as features, "-" for the ones off.
    std::vector<std::string> with = full;
    with.push_back("--features");
    // The lookup says yes to fullscreen and no to crt, hence the minus. A toggle passed as a
    // feature keeps its own --fullscreen word as well.
    with.push_back("fullscreen,-crt");
    EXPECT_EQ(launcher::build_arguments({{"fullscreen", "", ""}, {"crt", "", ""}}, launch), with);

    // The game's own description passes no features.
    EXPECT_EQ(launcher::describe().arguments(launch), full);
}

TEST(Keep, TextsOutliveTheirStrings) {
    std::vector<const char*> kept;
    // Each argument is a temporary that dies at the end of this statement, so the pointer must
    // lead to a stored copy. Reading back only after all 100 are kept also catches storage that
    // moves or reuses earlier texts as it grows.
    for (int i = 0; i < 100; ++i) kept.push_back(launcher::keep("text " + std::to_string(i)));
    for (int i = 0; i < 100; ++i) EXPECT_STREQ(kept[size_t(i)], ("text " + std::to_string(i)).c_str());
}

TEST(Description, CompiledInSetIsTheTestSet) {
    const launcher::Description& d = launcher::describe();
    // Repeated calls must return the same object, so references and pointers into it stay good.
    EXPECT_EQ(&d, &launcher::describe());
    EXPECT_EQ(d.check(BRMARK_ROMSET_DIR "/brmark.zip").state, 0);
    EXPECT_EQ(d.check(BRMARK_ROMSET_DIR "/brmark").state, 0);
    EXPECT_EQ(d.check(BRMARK_ROMSET_DIR "/brmark.romlist").state, 2);
}

// The launcher edits and reads the game's binding sections with the game's
// own table: its copy reads a settings file as the game program does.
TEST(Description, BindingsAreTheGameTable) {
    const recomp::BindTable& b = launcher::describe().bindings;
    const recomp::BindTable& game = port::BindingTable();
    // These stop the test at once, because the loop and the fixed player and row indexes below
    // rely on both counts.
    ASSERT_EQ(b.rowCount, 14);
    ASSERT_EQ(b.players, 2);
    for (int r = 0; r < b.rowCount; ++r) {
        EXPECT_STREQ(b.rows[r].key, game.rows[r].key);
        EXPECT_STREQ(b.rows[r].label, game.rows[r].label);
    }
    Scratch dir;
    // Sets one key for player 2 and one pad input for player 1, so each device has one player
    // changed by the file and one left alone.
    Put(dir / "settings.ini", "[keyboard2]\nlp=Q\n[gamepad1]\nhk=lefttrigger\n");
    const std::string path = (dir / "settings.ini").string();
    const recomp::Bindings launcher = recomp::LoadBindings(path, b);
    EXPECT_TRUE(launcher == recomp::LoadBindings(path, game));
    EXPECT_EQ(launcher.keys[0][4], 4);   // A stays player 1's light punch
    EXPECT_EQ(launcher.keys[1][4], 20);  // Q
    EXPECT_EQ(launcher.pads[0][9].axis, 4);
    // The file has no gamepad2 section, so player 2 keeps axis 5 while player 1's same row was
    // changed to 4.
    EXPECT_EQ(launcher.pads[1][9].axis, 5);
}

}  // namespace
}  // namespace launcher_test
