// The colours module through the test build of the game program, headless,
// with the settings and the palettes folder in a scratch folder: colour
// files, the game's colours written out, a patched program ROM, the editor
// driven by a movie and ended by a reset, the viewer's size and animation,
// and files it must survive. The test set's colours scene shows twelve
// colour groups as rows of 16 lines from picture line 16: the viewer's four,
// player 1's (Hero's DARK set) and player 2's (Vex's GOLD set); each row a
// ramp of pens 0-14 from x = 56, then solid pens 1-14 at x = 56 + 18 n.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/registration.h"
#include "port/menu/menu.h"
#include "port/port_features.h"
#include "tests/game/colours_test_game.h"
#include "tests/support/png_picture.h"
#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using arcrun::colours::testing::ProgramSymbol;
using port::testing::kSet;
using port::testing::Outcome;
using Picture = testpng::PixelPicture;
using port::testing::ReadAll;

constexpr int kFrames = 14;

uint32_t Crc(const Picture& p) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.pixels.data()), uInt(p.pixels.size() * 4)));
}

// The panel's status line: rows 204-215 of columns 240-383.
uint32_t StatusCrc(const Picture& p) {
    uint32_t crc = 0;
    for (uint32_t y = 204; y < 216 && p.width == 384; ++y)
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(&p.pixels[y * p.width + 240]), 144 * 4));
    return crc;
}

// The scene rows (0-11) in which two pictures differ.
std::set<int> RowsThatDiffer(const Picture& a, const Picture& b) {
    std::set<int> rows;
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size()) return rows;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) rows.insert(int(i / a.width) / 16 - 1);
    return rows;
}

// Columns in which a scene row of two pictures differs.
std::set<int> ColumnsThatDiffer(const Picture& a, const Picture& b, int row) {
    std::set<int> columns;
    for (uint32_t y = uint32_t(16 + 16 * row); y < uint32_t(32 + 16 * row); ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (a.pixels[y * a.width + x] != b.pixels[y * a.width + x]) columns.insert(int(x));
    return columns;
}

// The scene rows (0-11) in which two pictures differ left of the editor's
// panel (columns 0-239), where the viewer's rows are seen whole.
std::set<int> SceneRowsThatDiffer(const Picture& a, const Picture& b) {
    std::set<int> rows;
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size()) return rows;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < 240 && x < a.width; ++x)
            if (a.pixels[y * a.width + x] != b.pixels[y * a.width + x]) rows.insert(int(y) / 16 - 1);
    return rows;
}

// The columns of pen k in every scene row.
std::set<int> PenColumns(int k) {
    std::set<int> columns = {56 + k};
    if (k > 0)
        for (int x = 56 + 18 * k; x < 72 + 18 * k; ++x) columns.insert(x);
    return columns;
}

class ColoursProcess : public port::testing::ProgramRun {
protected:
    fs::path Palettes() const { return dir_ / "palettes"; }
    void Put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A run of `frames` frames with custom colours on; its last picture.
    Picture Run(std::vector<std::string> extra, Outcome& r, int frames = kFrames) {
        const std::string n = std::to_string(frames);
        std::vector<std::string> args = {"--rom",     kSet, "--headless", "--cpu", "interp",
                                         "--settings", File("settings.ini"), "--features", "custom_colours",
                                         "--frames",  n,    "--shot-every", n + ":" + File("shot")};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::remove(File("shot") + Six(frames) + ".png");
        r = App(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return testpng::ReadPngPixels(File("shot") + Six(frames) + ".png");
    }
    Picture Run(std::vector<std::string> extra = {}) {
        Outcome r;
        Picture p = Run(std::move(extra), r);
        EXPECT_EQ(r.err.find("custom colours"), std::string::npos) << r.err;
        return p;
    }
    static std::string Six(int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", n);
        return text;
    }
};

TEST_F(ColoursProcess, ColourFileChangesOnlyItsCharactersPens) {
    const Picture plain = Run();
    ASSERT_EQ(plain.width, 384u);
    EXPECT_EQ(Crc(plain), 0xA0910AC9u) << "the colours scene without files";

    // Hero: LIGHT (not shown) and DARK lines 0 and 2, colour 5.
    Put(Palettes() / "Hero.txt",
        "# two sets\n[light]\n#F00 #0F0\n[Dark]\n- - - - - #FFFFFF\n-\n- - - - - #123\n");
    Outcome r;
    const Picture coloured = Run({}, r);
    EXPECT_EQ(r.err, "custom colours: 2 sets for 1 character from " + Palettes().string() + "\n");
    EXPECT_EQ(RowsThatDiffer(plain, coloured), (std::set<int>{4, 6}));  // player 1's lines 0 and 2
    EXPECT_EQ(ColumnsThatDiffer(plain, coloured, 4), PenColumns(5));
    EXPECT_EQ(Crc(coloured), 0xC9007C02u) << "Hero's DARK set with colour 5 changed";

    // Switched off by a scripted key: the picture of a run without files.
    const Picture off = Run({"--keys", "5:fcustom_colours=0"}, r);
    EXPECT_EQ(r.err, "custom colours: 2 sets for 1 character from " + Palettes().string() + "\n");
    EXPECT_EQ(RowsThatDiffer(plain, off), std::set<int>{});
}

TEST_F(ColoursProcess, GameColoursWrittenAndCopiedBackGiveTheGamesPicture) {
    const Picture plain = Run();
    Outcome r;
    const Picture written = Run({"--keys", "3:ccolours_write"}, r);
    EXPECT_EQ(r.err, "custom colours: the game's colours written to " + Palettes().string() + "/original\n");
    EXPECT_EQ(RowsThatDiffer(plain, written), std::set<int>{});
    const struct {
        const char* file;
        const char* first;
    } files[] = {{"Hero.txt", "# Hero: the game's own colours.\n"},
                 {"Rook.txt", "# Rook: the game's own colours.\n"},
                 {"Vex.txt", "# Vex (Vexa): the game's own colours.\n"}};
    for (const auto& f : files) {
        const std::string text = ReadAll(Palettes() / "original" / f.file);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), f.first);
        EXPECT_NE(text.find("\n[GOLD]\n"), std::string::npos) << text;
        fs::copy_file(Palettes() / "original" / f.file, Palettes() / f.file);
    }
    const Picture copied = Run({}, r);
    EXPECT_EQ(r.err, "custom colours: 9 sets for 3 characters from " + Palettes().string() + "\n");
    EXPECT_EQ(RowsThatDiffer(plain, copied), std::set<int>{});
}

TEST_F(ColoursProcess, PatchedProgramRomGivesOneColour) {
    const Picture plain = Run();
    // Hero's DARK set, line 1, colour 7, and a word of the vector table;
    // the file stores each word low byte first.
    std::string rom = ReadAll(fs::path(kSet) / "bmk.p01");
    ASSERT_EQ(rom.size(), 0x20000u);
    const uint32_t colour = ProgramSymbol("colours_char0") + 128 + 32 + 14;
    rom[colour ^ 1] = char(rom[colour ^ 1] ^ 0x0F);  // the high byte: red
    rom[(0x100 + 1) ^ 1] = char(rom[(0x100 + 1) ^ 1] ^ 0x40);
    Put(Palettes() / "bmk.p01", rom);
    Outcome r;
    const Picture patched = Run({}, r);
    const std::string path = (Palettes() / "bmk.p01").string();
    EXPECT_EQ(r.err, path + ": 1 word changed outside the characters' colours (the first at 000100) left as the "
                            "game's\ncustom colours: 1 colour from " + path + "\n");
    EXPECT_EQ(RowsThatDiffer(plain, patched), std::set<int>{5});
    EXPECT_EQ(ColumnsThatDiffer(plain, patched, 5), PenColumns(7));
}

// Presses of down from the row the menu opens on to "Reset", in this
// program's menu.
int DownsToReset() {
    arcrun::RegisterGame();
    port::RegisterPortFeatures();
    port::Menu menu;
    menu.Open(true);
    for (int downs = 0; downs < 64; ++downs) {
        const recomp::Menu::Row& row = menu.menu.rows[size_t(menu.menu.cursor)];
        if (row.type == recomp::Menu::Row::Board && menu.menu.rowCopies[row.value].label == "Reset") return downs;
        menu.Buttons(0x04);
    }
    ADD_FAILURE() << "no Reset row";
    return 0;
}

// The editor started at frame 20 and driven by a movie: down to Red, right
// three times; the viewer shows Hero's LIGHT set, whose line 0 colour 1
// (0x001) becomes 0x301.
class EditorProcess : public ColoursProcess {
protected:
    std::vector<std::string> Editing() {
        Put(dir_ / "movie.txt",
            "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n"
            "0 0000 0000\n22 0004 0000\n23 0000 0000\n24 0001 0000\n25 0000 0000\n26 0001 0000\n"
            "27 0000 0000\n28 0001 0000\n29 0000 0000\n");
        return {"--keys", "20:ccolours_edit", "--movie", File("movie.txt")};
    }
    static constexpr char kSaved[] =
        "\n[LIGHT]\n#000000 #330011 #000022 #000033 #000044 #000055 #000066 #000077 #000088 #000099 #0000AA #0000BB "
        "#0000CC #0000DD #0000EE #0000FF\n-\n-\n-\n";
};

TEST_F(EditorProcess, MovieDrivesTheEditorAndTheChangeIsSaved) {
    Outcome r;
    const Picture editing = Run(Editing(), r, 40);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Crc(editing), 0xCBABA724u) << "the panel over the scene, red 3 on Hero's LIGHT line 0 colour 1";
    // The change was made in frame 28; the autosave comes 44 frames later.
    Run(Editing(), r, 72);
    EXPECT_FALSE(fs::exists(Palettes() / "Hero.txt"));
    const Picture saved = Run(Editing(), r, 73);
    EXPECT_EQ(StatusCrc(saved), 0x87FB8B34u) << "\"Saved Hero\" in the status line";
    const std::string text = ReadAll(Palettes() / "Hero.txt");
    EXPECT_NE(text.find(kSaved), std::string::npos) << text;
    EXPECT_EQ(text.find("[DARK]"), std::string::npos) << text;
}

TEST_F(EditorProcess, ResetEndsTheEditorAndSaves) {
    std::vector<std::string> args = Editing();
    args.insert(args.end(), {"--menu", "32:" + std::string(size_t(DownsToReset()), 'd') + "a"});
    Outcome r;
    Run(args, r, 36);
    const std::string text = ReadAll(Palettes() / "Hero.txt");
    EXPECT_NE(text.find(kSaved), std::string::npos) << text;
}

// The panel's Size row worked by a movie (up four rows from Colour, then
// right) makes the viewer Large, as the scripted key does.
TEST_F(EditorProcess, SizeRowMakesTheViewerLarge) {
    Put(dir_ / "movie.txt",
        "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n"
        "0 0000 0000\n22 0008 0000\n23 0000 0000\n24 0008 0000\n25 0000 0000\n26 0008 0000\n"
        "27 0000 0000\n28 0008 0000\n29 0000 0000\n30 0001 0000\n31 0000 0000\n");
    Outcome r;
    const Picture row = Run({"--keys", "20:ccolours_edit", "--movie", File("movie.txt")}, r, 40);
    EXPECT_EQ(Crc(row), 0xF7C068B3u) << "the viewer Large, the cursor on Size";
    fs::remove(File("settings.ini"));
    const Picture key = Run({"--keys", "20:ccolours_edit,24:fmodel_size=1"}, r, 40);
    EXPECT_EQ(SceneRowsThatDiffer(key, row), std::set<int>{});
}

TEST_F(EditorProcess, PalettesPathThatIsAFile) {
    Put(Palettes(), "not a folder");
    Outcome r;
    const Picture failed = Run(Editing(), r, 73);
    EXPECT_EQ(StatusCrc(failed), 0x0D3C2C5Cu) << "\"Not saved: no folder\" in the status line";
    EXPECT_EQ(ReadAll(Palettes()), "not a folder");
}

// The viewer's size and animation set by scripted keys at frame 24, the
// editor (and with it the viewer) running from frame 20; each picture
// compared with the standing viewer's of the same frame. Large draws the
// viewer's four rows at twice the size over player 1's; Wave shifts row r
// right by (step + 2 r) mod 8 pixels, a step every 4 frames; Spin turns
// the rows round for 16 frames in 32 (only the ramps show it).
TEST_F(ColoursProcess, ViewerShowsItsSizeAndAnimation) {
    const struct {
        const char* keys;
        int frames;
        std::set<int> rows;  // scene rows that differ from the standing viewer's
        uint32_t crc;
    } cases[] = {
        {"24:fmodel_size=1", 40, {0, 1, 2, 3, 4, 5, 6, 7}, 0x75359A49u},
        {"24:fcolours_animation=1", 40, {0, 1, 3}, 0x8A8E5D9Bu},  // step 4: shifts 4, 6, 0, 2
        {"24:fcolours_animation=1", 44, {0, 1, 2, 3}, 0x2F938F66u},  // step 5: 5, 7, 1, 3
        {"24:fcolours_animation=2", 40, {0, 1, 2, 3}, 0x617DCDDAu},
        {"24:fcolours_animation=2", 56, {}, 0x54652F17u},  // round again
        {"24:fmodel_size=1,24:fcolours_animation=2", 40, {0, 1, 2, 3, 4, 5, 6, 7}, 0x26A0D0E3u},
    };
    std::map<int, Picture> standing;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " at frame " + std::to_string(c.frames));
        Outcome r;
        fs::remove(File("settings.ini"));  // the animation is kept there
        if (!standing.count(c.frames)) standing[c.frames] = Run({"--keys", "20:ccolours_edit"}, r, c.frames);
        fs::remove(File("settings.ini"));
        const Picture p = Run({"--keys", std::string("20:ccolours_edit,") + c.keys}, r, c.frames);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(SceneRowsThatDiffer(standing[c.frames], p), c.rows);
        EXPECT_EQ(Crc(p), c.crc);
    }
}

TEST_F(ColoursProcess, BadColourFilesAreReadWithoutHarm) {
    const Picture plain = Run();
    std::mt19937 random(11);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = char(random());
    Put(Palettes() / "Hero.txt", noise);
    Put(Palettes() / "Vex.txt", "[GOLD]\n" + std::string(10 * 1024 * 1024, 'F') + "\n#FFF\n");
    Outcome r;
    const Picture read = Run({}, r);
    // Vex's GOLD set: the 10 MB line is one bad word, then line 1 gets #FFF.
    EXPECT_EQ(RowsThatDiffer(plain, read).count(9), 1u);
    EXPECT_EQ(ColumnsThatDiffer(plain, read, 9), PenColumns(0));
    EXPECT_EQ(RowsThatDiffer(plain, read).count(8), 0u);
    for (size_t at = 0, next; at < r.err.size(); at = next + 1) {
        next = r.err.find('\n', at);
        ASSERT_NE(next, std::string::npos);
        EXPECT_LT(next - at, 2000u) << "a diagnostic line of " << next - at << " bytes";
    }
}

}  // namespace
