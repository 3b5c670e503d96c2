// The library of saved sets.
#include <gtest/gtest.h>

#include "tests/game/colours_fixture.h"

namespace arcrun::colours::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Saving, listing, reading and removing saved sets run against real files in the fixture's
// temporary folder, under palettes/library and the character's name. Start comes first in the
// tests because the library's place depends on the settings path given to LoadFeatures.
TEST_F(ColoursTest, SaveSetNumbersFromTheFirstFreeName) {
    Start();
    EXPECT_EQ(SavedSets(10), Names{});  // no folder yet
    SetColour(10, 1, 3, 0, 0x0F8);
    std::string name;
    ASSERT_TRUE(SaveSet(10, 1, name));
    EXPECT_EQ(name, "Hero 1");
    std::string expected =
        "# Hero: a set of colours saved in the colour editor (DARK), to load into any of the character's sets.\n"
        "# Four lines of 16 colours: the character's own, then its effects'. A colour is #RRGGBB or #RGB;\n"
        "# - keeps the colour of the set it is loaded into.\n";
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 16; ++k)
            expected += (k ? " " : "") + WrittenColour(l == 3 && k == 0 ? 0x0F8 : GameRgb(0, 1, l, k)) +
                        (k == 15 ? "\n" : "");
    EXPECT_EQ(brmark_test::ReadBytes(Palettes() / "library" / "Hero" / "Hero 1.txt"), expected);

    const struct {
        Names before;  // files present
        const char* next;
    } cases[] = {
        {{"Hero 1", "Hero 3"}, "Hero 2"},
        {{"Hero 2"}, "Hero 1"},
        {{"Hero 1", "Hero 2", "Hero 10"}, "Hero 3"},
    };
    // The folder is emptied each round, or the file saved in the round before would take a number.
    // The lowest gap wins: with 1, 2 and 10 present the next is 3, not 11.
    for (const auto& c : cases) {
        fs::remove_all(Palettes() / "library");
        for (const std::string& n : c.before) PutFile("library/Hero/" + n + ".txt", "#FFF\n");
        ASSERT_TRUE(SaveSet(10, 0, name));
        EXPECT_EQ(name, c.next);
    }
    // The last case leaves Hero 1, 2, 3 and 10, so removing Hero 1 makes its number the first free
    // one again.
    EXPECT_TRUE(RemoveSavedSet(10, "Hero 1"));
    EXPECT_FALSE(RemoveSavedSet(10, "Hero 1"));
    ASSERT_TRUE(SaveSet(10, 0, name));
    EXPECT_EQ(name, "Hero 1");
}

TEST_F(ColoursTest, SavedSetsListsTextFilesInNaturalOrder) {
    Start();
    for (const char* file : {"Hero 10.txt", "Hero 2.txt", "hero 3.txt", "Blue.txt", "notes.TXT", "readme"})
        PutFile(std::string("library/Hero/") + file, "#FFF\n");
    // A folder is left out even when its name ends in .txt, while a link to a file is listed.
    fs::create_directories(Palettes() / "library" / "Hero" / "x.txt");
    fs::create_symlink(Palettes() / "library" / "Hero" / "Blue.txt", Palettes() / "library" / "Hero" / "Link.txt");
    // Numbers compare by value and case is ignored; plain byte order would put Hero 10 before Hero
    // 2 and hero 3 last.
    EXPECT_EQ(SavedSets(10), (Names{"Blue", "Hero 2", "hero 3", "Hero 10", "Link"}));
    EXPECT_EQ(SavedSets(99), Names{});
}

TEST_F(ColoursTest, ReadSavedSetKeepsWhatItDoesNotGive) {
    Start();
    PutFile("library/Rook/two.txt", "# comment\n[LIGHT]\n- - #F00\n\n#ABC #1\n#FFF\n");
    PutFile("library/Rook/comments.txt", "# only\n\n# comments\n");
    PutFile("library/Rook/long.txt", "#111\n#222\n#333\n#444\n#555\n");
    uint16_t values[4][16];
    auto fill = [&] {
        for (int l = 0; l < 4; ++l)
            for (int k = 0; k < 16; ++k) values[l][k] = uint16_t(l * 16 + k);
    };
    fill();
    EXPECT_TRUE(ReadSavedSet(20, "two", values));
    EXPECT_EQ(values[0][0], 0);
    EXPECT_EQ(values[0][1], 1);
    EXPECT_EQ(values[0][2], 0xF00);
    EXPECT_EQ(values[1][0], 0xABC);
    EXPECT_EQ(values[1][1], 17);  // not a colour: left
    EXPECT_EQ(values[2][0], 0xFFF);
    EXPECT_EQ(values[3][0], 48);
    fill();
    EXPECT_FALSE(ReadSavedSet(20, "comments", values));
    EXPECT_EQ(values[0][0], 0);
    EXPECT_TRUE(ReadSavedSet(20, "long", values));  // stops after four lines
    EXPECT_EQ(values[3][0], 0x444);
    EXPECT_FALSE(ReadSavedSet(20, "missing", values));
    EXPECT_FALSE(ReadSavedSet(99, "two", values));
    // A file that is no text (a picture saved under the set's name) gives
    // none of the colours its first lines seem to hold.
    PutFile("library/Rook/picture.txt", std::string("#123\n\x89PNG\0\x1a\n#456\n", 17));
    // Refilled because the long file overwrote the entries; taking the picture's first line would
    // leave 0x123 in the first one.
    fill();
    EXPECT_FALSE(ReadSavedSet(20, "picture", values));
    EXPECT_EQ(values[0][0], 0);
}

TEST_F(ColoursTest, NoLibraryWithoutFolderOrName) {
    Start("custom_colours", false);
    std::string name = "unchanged";
    EXPECT_FALSE(SaveSet(10, 0, name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(LibraryPath(10), "");
    // With a settings path back in place, only the empty character name can make the path empty.
    LoadFeatures((folder_ / "settings.ini").string(), "");
    TheDescription().characters[0].name = "";
    EXPECT_EQ(LibraryPath(10), "");
    EXPECT_FALSE(RemoveSavedSet(10, "x"));
}

}  // namespace
}  // namespace arcrun::colours::testing
