/*
 * Checks how opening a soundtrack folder turns file names and soundtrack.ini into either one entry
 * per music code or a playlist, and what that marks as replaced on the board. Files are made
 * empty, because opening goes by names and settings and does not need sound in them. The later
 * tests take the helpers one by one: code names, the printed song list, natural order, times,
 * trimming and the ini reader. The song table in arcrun::TheGame() is shared by the whole process,
 * so the test that adds songs shrinks it back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "port/soundtrack/soundtrack.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace {

using namespace soundtrack_test;
using port::SoundtrackPlayer;

// What one code's entry should hold after Open.
struct Want {
    uint16_t code;
    const char* file;  // under the folder; "" for no file; starting "/" for outside it
    int32_t volume = 100;
    bool once = false;
    // -1 stands for a loop point that is not set; "10 - 5" keeps its start and drops its end,
    // giving 10 and -1.
    double loopFrom = -1, loopTo = -1;
};

// A case fills `want` or `playlist`, not both. With both empty the folder must yield nothing, and
// the board's replaced music must come out empty.
struct FolderCase {
    const char* name;
    std::vector<const char*> files;    // made empty; a trailing "/" makes a folder
    const char* ini;                   // nullptr: no soundtrack.ini
    std::vector<uint16_t> musicCodes;
    // What Open returns: the codes that got a file in songs mode, the files listed in playlist
    // mode. Three files that all name 0x1A count as 1.
    uint32_t count;
    std::vector<Want> want;            // songs mode
    // Expected when no music file matches a code; files in subfolders are not taken in.
    std::vector<const char*> playlist; // playlist mode, in order
    // The player's global volume; a song's own volume is in Want and does not change it.
    int32_t volume = 100;
};

TEST(SoundtrackFolder, OpenMatchesFilesAndIni) {
    const std::vector<uint16_t> codes = {0x01, 0x1A, 0x20};
    // "Earliest" in the names below means the order NamesOf gives (1a, 01a, 0x1a), not the order
    // in the ini: [0x1a] is written first there, yet [1A] wins with volume 10. Volumes are held to
    // 0 to 400, so 500 becomes 400 and -3 becomes 0. A loop of 1:30 - 2:45.5 is 90 to 165.5
    // seconds. An unusable start drops both points, while an unusable end drops just the end, so 5
    // - 1e300 leaves 5 and -1.
    const FolderCase cases[] = {
        {"code names in every form", {"1A.OGG", "01.flac", "0x20.mp3", "notes.txt"}, nullptr, codes, 3,
         {{0x1A, "1A.OGG"}, {0x01, "01.flac"}, {0x20, "0x20.mp3"}}, {}},
        {"preferred name first", {"0x1a.mp3", "01a.flac", "1a.ogg"}, nullptr, codes, 1, {{0x1A, "1a.ogg"}}, {}},
        {"second name before third", {"0x1a.mp3", "01a.flac"}, nullptr, codes, 1, {{0x1A, "01a.flac"}}, {}},
        {"earliest section wins, its file first", {"1a.ogg", "other.wav", "third.wav"},
         "[0x1a]\nvolume=30\n[01A]\nvolume=20\nfile=third.wav\n[1A]\nvolume=10\nfile=other.wav\n", codes, 1,
         {{0x1A, "other.wav", 10}}, {}},
        {"section and file from different names", {"1a.ogg"}, "[0x1a]\nvolume=50\n", codes, 1,
         {{0x1A, "1a.ogg", 50}}, {}},
        {"empty brackets go back to global", {"1a.ogg"}, "[1a]\n[]\nvolume=70\n", codes, 1, {{0x1A, "1a.ogg"}}, {},
         70},
        {"file under the folder", {"music/", "music/intro.ogg"}, "[1a]\nfile = music/intro.ogg\n", codes, 1,
         {{0x1A, "music/intro.ogg"}}, {}},
        {"file keeps its hash", {"x#1.ogg"}, "[1a]\nfile = x#1.ogg\n", codes, 1, {{0x1A, "x#1.ogg"}}, {}},
        {"file that is missing", {"b.ogg"}, "[1a]\nfile = gone.ogg\n[01]\nfile=b.ogg", codes, 1, {{0x01, "b.ogg"}},
         {}},
        {"music name that is a folder", {"1a.ogg/", "20.wav"}, nullptr, codes, 1, {{0x20, "20.wav"}}, {}},
        {"volumes clamp", {"1a.ogg", "01.ogg", "20.ogg"},
         "volume=500\n[1a]\nvolume=-3\n[01]\nvolume = 50%\n[20]\nvolume=99999999999999999999999\n", codes, 3,
         {{0x1A, "1a.ogg", 0}, {0x01, "01.ogg", 50}, {0x20, "20.ogg", 400}}, {}, 400},
        {"huge negative global volume", {"1a.ogg"}, "volume=-99999999999999999999\n", codes, 1, {{0x1A, "1a.ogg"}},
         {}, 0},
        {"loop forms", {"1a.ogg", "01.ogg", "20.ogg"},
         "[1a]\nloop = 1:30 - 2:45.5\n[01]\nloop = 10 - 5\n[20]\nloop = Once\n", codes, 3,
         {{0x1A, "1a.ogg", 100, false, 90, 165.5}, {0x01, "01.ogg", 100, false, 10, -1}, {0x20, "20.ogg", 100, true}},
         {}},
        {"loop no with a comment, loop 5", {"1a.ogg", "01.ogg"}, "[1a]\nloop = no ; a comment\n[01]\nloop = 5\n",
         codes, 2, {{0x1A, "1a.ogg", 100, true}, {0x01, "01.ogg"}}, {}},
        {"loop times out of range", {"1a.ogg", "01.ogg", "20.ogg"},
         "[1a]\nloop = 1e400 - 5\n[01]\nloop = 5 - 1e300\n[20]\nloop = 1:00 - 99999999:00\n", codes, 3,
         {{0x1A, "1a.ogg"}, {0x01, "01.ogg", 100, false, 5, -1}, {0x20, "20.ogg", 100, false, 60, -1}}, {}},
        {"playlist in natural order", {"track10.ogg", "Track2.OGG", "notes.txt", "sub/", "sub/track1.ogg"}, nullptr,
         codes, 2, {}, {"Track2.OGG", "track10.ogg"}},
        {"playlist with no music codes", {"a.ogg", "b.mp3"}, nullptr, {}, 2, {}, {"a.ogg", "b.mp3"}},
        {"empty folder", {}, nullptr, codes, 0, {}, {}},
        {"only other files", {"songs.txt", "soundtrack.ini", "cover.png"}, nullptr, codes, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        for (std::string f : c.files) {
            if (f.back() == '/') {
                fs::create_directories(dir / f);
            } else {
                Save(dir / f, std::string());
            }
        }
        // Written after the listed files, so a case that lists soundtrack.ini itself and gives
        // nullptr here keeps an empty one.
        if (c.ini) Save(dir / "soundtrack.ini", std::string(c.ini));
        arcrun::Soundtrack board;
        board.musicCodes = c.musicCodes;
        board.replacedMusic = {true, true};  // from an earlier Open: replaced as a whole
        SoundtrackPlayer player;
        // Shuffle is off, so the playlist can be compared in order.
        EXPECT_EQ(player.Open(dir.path(), board, false), c.count);
        EXPECT_EQ(player.volume, c.volume);
        std::vector<std::string> playlist;
        for (const char* f : c.playlist) playlist.push_back(dir / f);
        EXPECT_EQ(player.playlist, playlist);
        // Built here from the case alone: indexed by music code, and just long enough for the
        // highest code replaced.
        std::vector<bool> replaced;
        if (!c.want.empty()) {
            for (const Want& w : c.want) {
                // Wants may come in any order, so this only ever grows: 0x1A, 0x01, 0x20 give
                // sizes 27, 27, 33.
                if (replaced.size() <= w.code) replaced.resize(w.code + 1u);
                replaced[w.code] = true;
                SCOPED_TRACE(w.code);
                // Must stop the test, since the next line indexes with the code.
                ASSERT_LT(w.code, player.entries.size());
                const SoundtrackPlayer::Entry& e = player.entries[w.code];
                EXPECT_EQ(e.path, dir / w.file);
                EXPECT_EQ(player.FileFor(w.code), dir / w.file);
                EXPECT_EQ(e.volume, w.volume);
                EXPECT_EQ(e.once, w.once);
                EXPECT_EQ(e.loopFrom, w.loopFrom);
                EXPECT_EQ(e.loopTo, w.loopTo);
            }
            // The entries end at the highest code that has a file. When 0x1A's file is missing and
            // 0x01 has one, the size is 2, not 27.
            EXPECT_EQ(player.entries.size(), replaced.size());
        } else {
            EXPECT_TRUE(player.entries.empty());
            // A playlist stands in for all of the board's music, so each music code counts as
            // replaced, though none has an entry.
            if (!playlist.empty()) {
                for (uint16_t code : c.musicCodes) {
                    if (replaced.size() <= code) replaced.resize(code + 1u);
                    replaced[code] = true;
                }
            }
        }
        EXPECT_EQ(board.replacedMusic, replaced);
        // The largest code there is lies past every table here and must give an empty path, not an
        // out-of-range read.
        EXPECT_EQ(player.FileFor(0xFFFF), "");
    }
}

TEST(SoundtrackFolder, AbsoluteFileMissingFolderAndKeptVolume) {
    // One player and one board go through three opens here, so each step also shows what the open
    // before leaves behind.
    Folder dir, elsewhere;
    Save(elsewhere / "intro.ogg", std::string());
    Save(dir / "soundtrack.ini", "volume=40\n[1a]\nfile=" + (elsewhere / "intro.ogg") + "\n");
    arcrun::Soundtrack board;
    board.musicCodes = {0x1A};
    SoundtrackPlayer player;
    ASSERT_EQ(player.Open(dir.path(), board, false), 1u);
    EXPECT_EQ(player.FileFor(0x1A), elsewhere / "intro.ogg");
    EXPECT_EQ(player.volume, 40);

    // A global volume taken out of the ini leaves the last one.
    Save(dir / "soundtrack.ini", "[1a]\nfile=" + (elsewhere / "intro.ogg") + "\n");
    ASSERT_EQ(player.Open(dir.path(), board, true), 1u);
    EXPECT_EQ(player.volume, 40);
    EXPECT_TRUE(player.shuffle);

    // A folder that is not there still clears what the last open set, so the board is left with
    // its own music.
    EXPECT_EQ(player.Open(dir / "no-such-folder", board, false), 0u);
    EXPECT_TRUE(board.replacedMusic.empty());
    EXPECT_TRUE(player.entries.empty());
    EXPECT_TRUE(player.playlist.empty());
}

TEST(SoundtrackFolder, SongTableNamesAndList) {
    arcrun::Soundtrack board;
    board.musicCodes = {0x01, 0x1A, 0x1FF};
    // The columns are a name padded to 22, a space, the code padded to 4, a space and the title.
    // Without songs in the table for these codes, name and title are blank.
    EXPECT_EQ(port::SongList(board), std::string(22, ' ') + " 01   \n" + std::string(22, ' ') + " 1A   \n" +
                                         std::string(22, ' ') + " 1FF  \n");
    // The order is the order of preference when several files or sections fit one code.
    EXPECT_EQ(port::NamesOf(0x1A), (std::vector<std::string>{"1a", "01a", "0x1a"}));
    EXPECT_EQ(port::NamesOf(0x5), (std::vector<std::string>{"05", "005", "0x05"}));

    // A game with a song table names its songs too.
    auto& songs = arcrun::TheGame().songs;
    const size_t before = songs.size();
    songs.push_back({0x1A, "Theme_Kaito", "Kaito's theme", false});
    songs.push_back({0x01, "Ending", "The end", true});
    // Static, so the text behind c_str() outlives the table entry made from it.
    static const std::string longTitle(300, 't');
    songs.push_back({0x1FF, "Long", longTitle.c_str(), false});
    EXPECT_EQ(port::NamesOf(0x1A), (std::vector<std::string>{"theme_kaito", "1a", "01a", "0x1a"}));
    const std::string list = port::SongList(board);
    EXPECT_NE(list.find("Ending                 01   The end (played once)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Theme_Kaito            1A   Kaito's theme\n"), std::string::npos) << list;
    // A long line is cut but keeps its line end, so the table stays a table.
    const size_t last = list.find("Long ");
    ASSERT_NE(last, std::string::npos);
    // 0x1FF is the last music code, so its line runs to the end of the list. Uncut it would be 22
    // + 1 + 4 + 1 + 300 characters and a line end; it is held to 254 characters and the line end.
    EXPECT_EQ(list.size() - last, 255u);
    EXPECT_EQ(list.back(), '\n');

    Folder dir;
    Save(dir / "theme_kaito.flac", std::string());
    Save(dir / "ending.ogg", std::string());
    SoundtrackPlayer player;
    EXPECT_EQ(player.Open(dir.path(), board, false), 2u);
    EXPECT_EQ(player.FileFor(0x1A), dir / "theme_kaito.flac");
    // There is no ini here: the flag comes from the song table's own played-once mark.
    EXPECT_TRUE(player.entries[0x01].once);
    songs.resize(before);
}

TEST(SoundtrackFolder, NaturalOrder) {
    // Both flags false means the two names rank as equal, as with a01 and a1, where leading zeros
    // do not count. Runs of digits compare by value, even when too long for a 64-bit integer, and
    // letters compare without case. Intro.mp3 comes before intro2.mp3 because '.' sorts before
    // '2'.
    struct Case {
        const char* a;
        const char* b;
        bool less, greater;
    } cases[] = {
        {"track2.ogg", "track10.ogg", true, false},
        {"Intro.mp3", "intro2.mp3", true, false},
        {"a01", "a1", false, false},
        {"007", "7", false, false},
        {"", "", false, false},
        {"", "a", true, false},
        {"a", "B", true, false},
        {"1", "a", true, false},
        {"x9z", "x10y", true, false},
        {"x10a", "x10b", true, false},
        {"99999999999999999999998", "99999999999999999999999", true, false},
        {"song", "song.ogg", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(port::NaturalLess(c.a, c.b), c.less);
        // Asked both ways round, since a sort needs an order that never says yes to both.
        EXPECT_EQ(port::NaturalLess(c.b, c.a), c.greater);
    }
}

TEST(SoundtrackFolder, TimesTrimAndLower) {
    // Each colon multiplies what came before by 60: 1:02:03.5 is 3600 + 120 + 3.5. A part that is
    // no number counts as 0, so 1:x is 60.
    struct Case {
        const char* text;
        double seconds;
    } cases[] = {{"90", 90}, {"1:30", 90}, {"1:02:03.5", 3723.5}, {"abc", 0}, {"1:x", 60}, {" 2 ", 2}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(port::Seconds(c.text), c.seconds) << c.text;
    // Too large for a double; as a loop start, this is the value that must leave the song without
    // loop points.
    EXPECT_TRUE(std::isinf(port::Seconds("1e400")));
    EXPECT_EQ(port::Trim(" \t\r\n"), "");
    EXPECT_EQ(port::Trim("\t a b \r\n"), "a b");
    // A vertical tab is not among the characters trimmed, though isspace would count it.
    EXPECT_EQ(port::Trim("\va\v"), "\va\v");
    // Only ASCII letters are lowered; the two bytes of a UTF-8 letter pass through unchanged.
    EXPECT_EQ(port::Lower("AbC-\xC3\x89"), "abc-\xC3\x89");
}

TEST(SoundtrackFolder, ReadIniGrammar) {
    Folder dir;
    Save(dir / "soundtrack.ini",
         "; comment\r\n"
         "  VOLUME = 80 # percent\r\n"
         "# another\n"
         "no equals sign\n"
         "[ Song A ] trailing text\n"
         "File = a;b#c.ogg  \n"
         "loop = 1:00 - 2:00 ; why\n"
         "loop = on\n"
         "[broken\n"
         "key=still in song a\n"
         "[second]\n"
         "[song a]\n"
         "x = 1\n"
         "=empty key\n");
    const port::IniSections ini = port::ReadIni(dir / "soundtrack.ini");
    // A ; or # begins a comment at the start of a line or after a blank, so a;b#c.ogg stays whole.
    // A later key replaces an earlier one, leaving loop as "on". [broken has no closing bracket
    // and does not end song a, and a repeated [song a] adds to the first. A section without keys
    // is still kept.
    const port::IniSections want = {
        {"", {{"volume", "80"}}},
        {"song a", {{"file", "a;b#c.ogg"}, {"loop", "on"}, {"key", "still in song a"}, {"x", "1"}, {"", "empty key"}}},
        {"second", {}},
    };
    EXPECT_EQ(ini, want);
    EXPECT_TRUE(port::ReadIni(dir / "missing.ini").empty());
    EXPECT_TRUE(port::ReadIni(dir.path()).empty());  // a folder reads as nothing
}

// A file whose read fails once open (here a file of the system's whose
// every read fails) is said once with the reader's reason and taken for
// none, never for what came before the failure.
TEST(SoundtrackFolder, ReadIniThatFailsPartWay) {
    ::testing::internal::CaptureStderr();
    // Opening a process's own memory file works, but reading at offset 0, where nothing is mapped,
    // gives an input/output error.
    EXPECT_TRUE(port::ReadIni("/proc/self/mem").empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "soundtrack: cannot read /proc/self/mem: Input/output error\n");
}

}  // namespace
