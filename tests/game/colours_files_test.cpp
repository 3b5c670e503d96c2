// Colour files, the patched program ROM and applying both.
#include <gtest/gtest.h>

#include <random>

#include "tests/game/colours_fixture.h"

namespace arcrun::colours::testing {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr std::filesystem::perms kReadOnly = std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read;

std::string Line16(const std::string& first, const std::string& rest = "-") {
    std::string line = first;
    for (int k = 1; k < 16; ++k) line += " " + rest;
    return line + "\n";
}

TEST_F(ColoursTest, LoadReadsSetsAndReportsBadLines) {
    Start();
    const std::string path = (Palettes() / "Rook.txt").string();
    PutFile("Rook.txt",
            "#ABC ignored before any header\n"
            "[light] #FFF\n"                              // header only: its colours are ignored
            "#123 - #00FF88 #12345 #nope #FFF\n"  // line 0; #nope starts a comment
            "\n"
            "- #456\n"                                    // line 1
            + Line16("#111") +                            // line 2
            "#222 - - - - - - - - - - - - - - - #333\n"  // line 3: 17 words
            "#444\n"                                      // a fifth line
            "[Purple\n"
            "#555\n"                                      // ignored silently
            "[Dark\n"                                     // no closing bracket
            "- - - #FFFFFF\n");
    CaptureStderr();
    EXPECT_EQ(Load(TheDescription().characters[1], Palettes().string()), 2);
    EXPECT_EQ(GetCapturedStderr(),
              path + ", line 3: not a colour (#RRGGBB, #RGB, or - for the game's own)\n" +
              path + ", line 7: more than 16 colours: the rest are left out\n" +
              path + ", line 8: a set has four lines of colours\n" +
              path + ", line 9: not a set's name (LIGHT DARK GOLD)\n");
    EXPECT_EQ(Colour(20, 0, 0, 0), 0x123);
    EXPECT_EQ(Colour(20, 0, 0, 1), GameRgb(1, 0, 0, 1));
    EXPECT_EQ(Colour(20, 0, 0, 2), 0x0F8);
    EXPECT_EQ(Colour(20, 0, 0, 3), GameRgb(1, 0, 0, 3));
    EXPECT_EQ(Colour(20, 0, 1, 1), 0x456);
    EXPECT_EQ(Colour(20, 0, 2, 0), 0x111);
    EXPECT_EQ(Colour(20, 0, 3, 0), 0x222);
    EXPECT_EQ(Colour(20, 0, 3, 15), GameRgb(1, 0, 3, 15));  // the 17th word is left out
    EXPECT_EQ(Colour(20, 1, 0, 3), 0xFFF);
    // Brightness nibbles stay: line 0 colour 2 had 15, line 0 colour 0 had 0.
    EXPECT_EQ(Word(kRook + 4) >> 12, 15);
    EXPECT_EQ(Word(kRook) >> 12, 0);
    // Nothing outside the file's colours moved.
    EXPECT_EQ(Colour(20, 2, 0, 0), GameRgb(1, 2, 0, 0));
    EXPECT_EQ(Colour(10, 0, 0, 0), GameRgb(0, 0, 0, 0));
}

TEST_F(ColoursTest, LoadTakesTheSecondNameAndOneLineSets) {
    TheDescription().lines = 0;  // registered as one line per set
    Start();
    EXPECT_EQ(TheDescription().lines, 1);
    PutFile("Vexa.txt", "[GOLD]\n#FFF\n#000\n");
    CaptureStderr();
    EXPECT_EQ(Load(TheDescription().characters[2], Palettes().string()), 1);
    EXPECT_EQ(GetCapturedStderr(), (Palettes() / "Vexa.txt").string() + ", line 3: a set has one lines of colours\n");
    EXPECT_EQ(Colour(5, 2, 0, 0), 0xFFF);
    EXPECT_EQ(Load(TheDescription().characters[0], Palettes().string()), 0);  // no file: silent
}

TEST_F(ColoursTest, BadFilesAreReadWithoutHarm) {
    Start();
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = char(random());
    PutFile("Hero.txt", "[LIGHT]\n" + noise);
    PutFile("Rook.txt", "[LIGHT]\n" + std::string(10 * 1024 * 1024, '#') + "\n#FFF\n");
    CaptureStderr();
    Load(TheDescription().characters[0], Palettes().string());
    EXPECT_EQ(Load(TheDescription().characters[1], Palettes().string()), 1);
    const std::string err = GetCapturedStderr();
    // The long line is one word that is a comment; the next line is line 0.
    EXPECT_EQ(Colour(20, 0, 0, 0), 0xFFF);
    for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 500u);  // each message one capped line
    // The gap between the colour ranges is never written.
    for (uint32_t a = 0x0B00; a < 0x0C00; ++a) ASSERT_EQ(image_[a], uint8_t(a * 7 + 3));
}

TEST_F(ColoursTest, SaveColoursWritesOnlyWhatDiffers) {
    Start();
    ASSERT_TRUE(Prepare());
    SetColour(20, 1, 2, 5, 0xABC);
    ASSERT_TRUE(SaveColours(20));
    std::string expected =
        "# Rook: colours made with the colour editor (the sets and lines that are not the game's;\n"
        "# a line that is - is the game's). The format is in palettes/original, \"Write the game's colours\".\n"
        "\n[DARK]\n-\n-\n";
    for (int k = 0; k < 16; ++k)
        expected += (k ? " " : "") + (k == 5 ? std::string("#AABBCC") : WrittenColour(GameRgb(1, 1, 2, k)));
    expected += "\n-\n";
    EXPECT_EQ(brmark_test::ReadBytes(Palettes() / "Rook.txt"), expected);
    // Read back over the game's colours, it gives the same colours.
    SetColour(20, 1, 2, 5, GameRgb(1, 1, 2, 5));
    EXPECT_EQ(Load(TheDescription().characters[1], Palettes().string()), 1);
    EXPECT_EQ(Colour(20, 1, 2, 5), 0xABC);
    // Back to the game's colours: the file goes, and that is success.
    SetColour(20, 1, 2, 5, GameRgb(1, 1, 2, 5));
    EXPECT_TRUE(SaveColours(20));
    EXPECT_FALSE(std::filesystem::exists(Palettes() / "Rook.txt"));
    EXPECT_TRUE(SaveColours(20));  // nothing to remove is no error
    EXPECT_FALSE(SaveColours(99));
}

// A colour file that could not be read is never written over nor removed;
// a link to the player's file stays a link, whether the save writes the
// file or removes it.
TEST_F(ColoursTest, SaveColoursKeepsWhatItCannotReadAndLinks) {
    Start();
    ASSERT_TRUE(Prepare());
    const std::filesystem::path file = Palettes() / "Rook.txt";
    const std::filesystem::path elsewhere = Palettes() / "kept" / "mine.txt";
    for (const bool differs : {true, false}) {
        SCOPED_TRACE(differs ? "a save that writes" : "a save that removes");
        SetColour(20, 1, 2, 5, differs ? 0xABC : GameRgb(1, 1, 2, 5));
        // Past the bound: left as it is, and said.
        std::filesystem::remove(file);
        PutFile("Rook.txt", "[DARK]\n");
        std::filesystem::resize_file(file, (uint64_t(16) << 20) + 1);
        CaptureStderr();
        EXPECT_FALSE(SaveColours(20));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "custom colours: cannot read " + file.string() + ": larger than 16777216 bytes; not written\n");
        EXPECT_EQ(std::filesystem::file_size(file), (uint64_t(16) << 20) + 1);
        // Through a link: the link stays, the file it leads to changes.
        std::filesystem::remove(file);
        PutFile("kept/mine.txt", "[DARK]\n");
        std::filesystem::create_symlink(elsewhere, file);
        EXPECT_TRUE(SaveColours(20));
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(std::filesystem::exists(elsewhere), differs);
        std::filesystem::remove(file);
    }
}

// A colour file is read whole or not at all: one that is no text, or whose
// read fails part way, gives no colours, and the editor neither writes over
// it nor removes it.
TEST_F(ColoursTest, ColourFilesAreReadWholeOrNotAtAll) {
    Start();
    ASSERT_TRUE(Prepare());
    const std::filesystem::path file = Palettes() / "Hero.txt";
    const struct {
        const char* name;
        void (*plant)(const std::filesystem::path& at);
        const char* why;
    } cases[] = {
        {"no text after its colours",
         [](const std::filesystem::path& at) {
             brmark_test::PutBytes(at, "[LIGHT]\n#FFF\n" + std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n", 17));
         },
         "line 5 is not text: \\x00\\x00\\x00\\rIHDR"},
        {"a read that fails",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("/proc/self/mem", at); },
         "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(Palettes());
        std::filesystem::remove(file);
        c.plant(file);
        const uint16_t before = Colour(10, 0, 0, 0);
        CaptureStderr();
        EXPECT_EQ(Load(TheDescription().characters[0], Palettes().string()), 0);
        EXPECT_EQ(GetCapturedStderr(), "cannot read " + file.string() + ": " + c.why + "\n");
        EXPECT_EQ(Colour(10, 0, 0, 0), before);
        for (const uint16_t colour : {uint16_t(0x123), GameRgb(0, 0, 0, 0)}) {  // a save that writes, one that removes
            SetColour(10, 0, 0, 0, colour);
            CaptureStderr();
            EXPECT_FALSE(SaveColours(10));
            EXPECT_EQ(GetCapturedStderr(),
                      "custom colours: cannot read " + file.string() + ": " + c.why + "; not written\n");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(file) || brmark_test::ReadBytes(file).starts_with("[LIGHT]\n#FFF"));
    }
}

// Colours back to the game's remove the file, as a replacement would
// replace it: a read-only file stays, a link stays and its file goes, and
// the same for a saved set the player deletes.
TEST_F(ColoursTest, RemovalsKeepToTheRulesOfAReplacement) {
    Start();
    ASSERT_TRUE(Prepare());
    const auto readOnly = [](const std::filesystem::path& at) { std::filesystem::permissions(at, kReadOnly); };
    // The colour file.
    const std::filesystem::path file = Palettes() / "Hero.txt";
    PutFile("Hero.txt", "[LIGHT]\n#FFF\n");
    readOnly(file);
    CaptureStderr();
    EXPECT_FALSE(SaveColours(10));
    EXPECT_EQ(GetCapturedStderr(), "custom colours: cannot remove " + file.string() + ": the file is read-only\n");
    EXPECT_EQ(brmark_test::ReadBytes(file), "[LIGHT]\n#FFF\n");
    std::filesystem::remove(file);
    PutFile("mine/Hero.txt", "[LIGHT]\n#FFF\n");
    std::filesystem::create_symlink("mine/Hero.txt", file);
    EXPECT_TRUE(SaveColours(10));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_FALSE(std::filesystem::exists(Palettes() / "mine" / "Hero.txt"));
    // A saved set.
    const std::filesystem::path saved = Palettes() / "library" / "Rook" / "Rook 1.txt";
    PutFile("library/Rook/Rook 1.txt", "#FFF\n");
    readOnly(saved);
    CaptureStderr();
    EXPECT_FALSE(RemoveSavedSet(20, "Rook 1"));
    EXPECT_EQ(GetCapturedStderr(), "custom colours: cannot remove " + saved.string() + ": the file is read-only\n");
    EXPECT_TRUE(std::filesystem::exists(saved));
    std::filesystem::remove(saved);
    PutFile("mine/set.txt", "#FFF\n");
    std::filesystem::create_symlink("../../mine/set.txt", saved);
    EXPECT_TRUE(RemoveSavedSet(20, "Rook 1"));
    EXPECT_TRUE(std::filesystem::is_symlink(saved));
    EXPECT_FALSE(std::filesystem::exists(Palettes() / "mine" / "set.txt"));
    CaptureStderr();
    EXPECT_FALSE(RemoveSavedSet(20, "Rook 1"));  // nothing there: nothing removed, nothing said
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(ColoursTest, SaveColoursUpdatesTheSecondNamesFile) {
    Start();
    PutFile("Vexa.txt", "[LIGHT]\n#FFF\n");
    ASSERT_TRUE(Prepare());
    SetColour(5, 0, 0, 0, 0x0F0);
    ASSERT_TRUE(SaveColours(5));
    EXPECT_FALSE(std::filesystem::exists(Palettes() / "Vex.txt"));
    EXPECT_NE(brmark_test::ReadBytes(Palettes() / "Vexa.txt").find("#00FF00"), std::string::npos);
    // Once the first name's file exists, it is the one written.
    PutFile("Vex.txt", "");
    SetColour(5, 0, 0, 0, 0x00F);
    ASSERT_TRUE(SaveColours(5));
    EXPECT_NE(brmark_test::ReadBytes(Palettes() / "Vex.txt").find("#0000FF"), std::string::npos);
}

TEST_F(ColoursTest, SaveColoursFailuresKeepThePlayersFile) {
    // Preparation failed: every colour would look like the game's; the file
    // must not be removed for that.
    TheDescription().colourRanges = [] { return std::vector<std::pair<uint32_t, uint32_t>>{}; };
    Start();
    PutFile("Hero.txt", "[LIGHT]\n#FFF\n");
    CaptureStderr();
    EXPECT_FALSE(SaveColours(10));
    GetCapturedStderr();
    EXPECT_EQ(brmark_test::ReadBytes(Palettes() / "Hero.txt"), "[LIGHT]\n#FFF\n");
}

TEST_F(ColoursTest, FailedWriteLeavesTheOldFileWhole) {
    Start();
    ASSERT_TRUE(Prepare());
    PutFile("Hero.txt", "[LIGHT]\n#FFF\n");
    SetColour(10, 0, 0, 0, 0x123);
    // The player made the file read-only: it is not replaced.
    std::filesystem::permissions(Palettes() / "Hero.txt", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
    EXPECT_FALSE(SaveColours(10));
    EXPECT_EQ(brmark_test::ReadBytes(Palettes() / "Hero.txt"), "[LIGHT]\n#FFF\n");
}

TEST_F(ColoursTest, NoFolderWithoutSettings) {
    Start("custom_colours", false);
    ASSERT_TRUE(Prepare());
    SetColour(10, 0, 0, 0, 0x123);
    EXPECT_EQ(FolderPath(), "");
    EXPECT_FALSE(SaveColours(10));
    CaptureStderr();
    WriteGameColours(Board());  // the board is not used
    EXPECT_EQ(GetCapturedStderr(), "custom colours: no data folder to write to\n");
}

TEST_F(ColoursTest, WriteGameColoursGoldenText) {
    Start();
    ASSERT_TRUE(Prepare());
    SetColour(5, 0, 0, 0, 0xFFF);  // an edited colour is not the game's
    CaptureStderr();
    WriteGameColours(Board());
    EXPECT_EQ(GetCapturedStderr(),
              "custom colours: the game's colours written to " + (Palettes() / "original").string() + "\n");
    const std::string text = brmark_test::ReadBytes(Palettes() / "original" / "Vex.txt");
    std::string expected = "# Vex (Vexa): the game's own colours.\n# Copy a file up one folder to use it.\n";
    const char* sets[] = {"LIGHT", "DARK", "GOLD"};
    for (int s = 0; s < 3; ++s) {
        expected += std::string("\n[") + sets[s] + "]\n";
        for (int l = 0; l < 4; ++l)
            for (int k = 0; k < 16; ++k) expected += (k ? " " : "") + WrittenColour(GameRgb(2, s, l, k)) + (k == 15 ? "\n" : "");
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(brmark_test::ReadBytes(Palettes() / "original" / "Hero.txt").substr(0, 33),
              "# Hero: the game's own colours.\n#");
    // The files copied up unchanged give the game's colours.
    std::filesystem::copy_file(Palettes() / "original" / "Vex.txt", Palettes() / "Vex.txt");
    EXPECT_EQ(Load(TheDescription().characters[2], Palettes().string()), 3);
    EXPECT_EQ(Colour(5, 0, 0, 0), GameRgb(2, 0, 0, 0));
}

TEST_F(ColoursTest, PatchedCopyCases) {
    Start();
    ASSERT_TRUE(Prepare());
    const std::string path = (Palettes() / "bmk.p01").string();
    const std::string rejected = path + ": not this set's bmk.p01 (BM1), changed or not; left alone\n";
    const uint32_t colour = kRook + 2;  // set 0 line 0 colour 1 of Rook
    const uint32_t code = 0x0B10;       // between the ranges
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> changes;  // image address, new byte
        int sizeChange;
        unsigned taken;
        std::string err;
    } cases[] = {
        {"identical", {}, 0, 0, ""},
        {"one colour", {{colour, 0x0A}, {colour + 1, 0xBC}}, 0, 1, ""},
        {"one colour and one code word", {{colour, 0x0A}, {colour + 1, 0xBC}, {code + 1, 0}}, 0, 1,
         path + ": 1 word changed outside the characters' colours (the first at 000B10) left as the game's\n"},
        {"two code words", {{code, 0}, {0xF00, 0}}, 0, 0,
         path + ": 2 words changed outside the characters' colours (the first at 000B10) left as the game's\n"},
        {"one byte short", {}, -1, 0, rejected},
        {"one byte long", {}, 1, 0, rejected},
        {"check range changed", {{colour, 0x0A}, {0x01FF, 0}}, 0, 0, rejected},
    };
    const std::vector<uint8_t> game = image_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image_ = game;
        std::string bytes = PatchedCopy();
        for (const auto& [a, v] : c.changes) bytes[a ^ 1] = char(v);
        bytes.resize(bytes.size() + c.sizeChange, '\0');
        PutFile("bmk.p01", bytes);
        CaptureStderr();
        EXPECT_EQ(LoadRomFile(Palettes().string()), c.taken);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        for (uint32_t a = 0; a < kImageSize; ++a) {
            const bool isColour = c.taken && (a == colour || a == colour + 1);
            ASSERT_EQ(image_[a], isColour ? uint8_t(a == colour ? 0x0A : 0xBC) : game[a]) << std::hex << a;
        }
    }
    // Stored low byte first: colour 0x0ABC at romBase + 2 is BC at 2, 0A at 3.
    EXPECT_EQ(PatchedCopy()[kHero + 2], char(image_[kHero + 3]));
    std::filesystem::remove(Palettes() / "bmk.p01");
    EXPECT_EQ(LoadRomFile(Palettes().string()), 0u);
}

// A file far too large is refused by its size before anything is read: a
// sparse 6 GB file would otherwise be read whole.
TEST_F(ColoursTest, PatchedCopyOfTheWrongSizeIsNotRead) {
    Start();
    ASSERT_TRUE(Prepare());
    PutFile("bmk.p01", "");
    std::filesystem::resize_file(Palettes() / "bmk.p01", 6ull << 30);
    CaptureStderr();
    EXPECT_EQ(LoadRomFile(Palettes().string()), 0u);
    EXPECT_EQ(GetCapturedStderr(), (Palettes() / "bmk.p01").string() +
                                       ": not this set's bmk.p01 (BM1), changed or not; left alone\n");
}

TEST_F(ColoursTest, ApplyOrderSummaryAndSwitching) {
    Start();
    PutFile("Rook.txt", "[LIGHT]\n#FFF\n[DARK]\n#EEE\n");
    std::string bytes = PatchedCopy();
    bytes[(kRook + 2) ^ 1] = 0x01;  // a colour the file does not set
    bytes[(kRook) ^ 1] = 0x02;      // and one it does: the file wins
    PutFile("bmk.p01", bytes);
    CaptureStderr();
    BeforeFrame(Board());
    EXPECT_EQ(GetCapturedStderr(), "custom colours: 2 colours from " + Palettes().string() +
                                       "/bmk.p01\ncustom colours: 2 sets for 1 character from " +
                                       Palettes().string() + "\n");
    EXPECT_EQ(Colour(20, 0, 0, 0), 0xFFF);
    EXPECT_EQ(Colour(20, 0, 0, 1), 0x100 | (GameRgb(1, 0, 0, 1) & 0xFF));
    EXPECT_EQ(Colour(20, 1, 0, 0), 0xEEE);
    CaptureStderr();
    BeforeFrame(Board());  // nothing changed: nothing applied again
    EXPECT_EQ(GetCapturedStderr(), "");

    SetFeature("custom_colours", false);
    CaptureStderr();
    BeforeFrame(Board());
    EXPECT_EQ(GetCapturedStderr(), "");
    for (uint32_t a = 0x0800; a < 0x0D80; ++a) ASSERT_EQ(image_[a], uint8_t(Word(a & ~1u) >> (a & 1 ? 0 : 8)));
    EXPECT_EQ(Colour(20, 0, 0, 0), GameRgb(1, 0, 0, 0));
    EXPECT_EQ(Colour(20, 1, 0, 0), GameRgb(1, 1, 0, 0));

    SetFeature("custom_colours", true);
    CaptureStderr();
    BeforeFrame(Board());
    EXPECT_NE(GetCapturedStderr().find("2 sets for 1 character"), std::string::npos);
    EXPECT_EQ(Colour(20, 1, 0, 0), 0xEEE);
}

TEST_F(ColoursTest, RegistrationEntries) {
    TheDescription().lines = 12;
    Start();
    EXPECT_EQ(TheDescription().lines, 8);
    const Game& game = TheGame();
    std::vector<std::string> features, commands;
    for (const Feature& f : game.features) features.push_back(f.key);
    for (const Command& c : game.commands) commands.push_back(c.key);
    EXPECT_EQ(features, (std::vector<std::string>{"custom_colours", "colours_animation"}));
    EXPECT_EQ(commands, (std::vector<std::string>{"colours_edit", "colours_reset_set", "colours_random",
                                                  "colours_reset_character", "colours_reload", "colours_write"}));
    EXPECT_EQ(game.features[0].flags, kFeatureEnhanced);
    EXPECT_STREQ(game.features[0].description, "Colours from the palettes folder.");
    ASSERT_EQ(game.groups.size(), 1u);
    EXPECT_STREQ(game.groups[0].parent, "Alternative modes");
}

TEST_F(ColoursTest, DescriptionWithoutViewerRegisters) {
    Start();  // the fixture's description has no editor functions at all
    CaptureStderr();
    BeforeFrame(Board());
    GetCapturedStderr();
    EXPECT_TRUE(TheGame().features[1].choices.empty());
    EXPECT_EQ(EditorAnimation(), nullptr);
}

TEST_F(ColoursTest, FolderPathBesideTheSettings) {
    const struct {
        const char* settings;
        const char* folder;
    } cases[] = {{"C:\\games\\settings.ini", "C:\\games/palettes"},
                 {"settings.ini", "./palettes"},
                 {"/home/p/s.ini", "/home/p/palettes"}};
    for (const auto& c : cases) {
        LoadFeatures(c.settings, "");
        EXPECT_EQ(FolderPath(), c.folder);
    }
}

}  // namespace
}  // namespace arcrun::colours::testing
