// Movie files, made-up input and the --keys script, on the test set.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(AppPort, MovieLoadSkipsBadLinesAndCutsWordsToSixteenBits) {
    const std::string path = File("in.txt");
    WriteText(path,
              "# a comment 3 0001 0001\n"
              "\n"
              "12 zz 0\n"
              "5 1ffff 0\n"
              "7 0010 0020\n"
              "7 0011 0022\n"  // a later line for the same frame wins
              "9 0001\n");
    Movie movie;
    movie.entries[1] = 0x12345678;
    movie.entries[7] = 0xDEADBEEF;
    ASSERT_TRUE(movie.Load(path));
    const std::map<uint64_t, uint32_t> expected = {{1, 0x12345678}, {5, 0x0000FFFF}, {7, 0x00220011}};
    EXPECT_EQ(movie.entries, expected);
    EXPECT_FALSE(Movie().Load(File("missing.txt")));
}

// A line is read whole, however long: the tail of a long comment is no
// entry. Lines that are neither entry, comment nor blank are counted.
TEST_F(AppPort, MovieLinesAreReadWholeAndTheUnreadCounted) {
    struct Case {
        const char* name;
        std::string text;
        std::map<uint64_t, uint32_t> entries;
        uint64_t unread;
    };
    const std::string comment = "#" + std::string(254, '-') + " 100 0800 0800";  // 268 bytes
    // Some 7 KB with no LF at all: read as one line, it would be cut and
    // play nothing.
    std::string cr = "# arcrun input movie\r";
    std::map<uint64_t, uint32_t> crEntries;
    for (uint64_t f = 0; f < 600; ++f) {
        cr += std::to_string(f) + " " + (f % 2 ? "0001" : "0000") + " 0000\r";
        crEntries[f] = f % 2;
    }
    const Case cases[] = {
        {"long comment", comment + "\n5 0001 0000\n", {{5, 0x0001}}, 0},
        {"long comment, no line end", "5 0001 0000\n" + comment, {{5, 0x0001}}, 0},
        {"long entry line", "100 0800 0800" + std::string(300, ' ') + "tail\n", {{100, 0x08000800}}, 0},
        {"line too long to be an entry", std::string(5000, ' ') + "100 0800 0800\n", {}, 1},
        {"junk and blanks", "\n  \r\nzz\n12 zz 0\n7 0001\r\n8 0002 0003\r\n", {{8, 0x00030002}}, 3},
        {"lines ended by a lone CR", "# made elsewhere\r10 0001 0000\r\r20 0000 0000\rzz\r", {{10, 1}, {20, 0}}, 1},
        {"line ends of every kind", "1 0001 0000\r2 0002 0000\n3 0003 0000\r\n4 0004 0000",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 0},
        {"bytes", std::string("\x00\xff\x80 1 2 3\n\x01", 11) + "\n9 1 1", {{9, 0x00010001}}, 2},
        // A lone CR ends a line as LF and CRLF do; a CR with nothing after
        // it is the last line end.
        {"CR line ends", "# made elsewhere\r5 0001 0000\r7 0002 0003\r", {{5, 0x0001}, {7, 0x00030002}}, 0},
        {"CR, LF and CRLF mixed, blank lines between",
         "5 0001 0000\r\n\r7 0002 0000\n\r\n9 0003 0000\r\r", {{5, 0x0001}, {7, 0x0002}, {9, 0x0003}}, 0},
        {"CR line ends with a line not understood", "1 0001 0000\rjunk\r2 0002 0000", {{1, 0x0001}, {2, 0x0002}}, 1},
        {"CR line ends, longer than a kept line", cr, crEntries, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(File("m.txt"), c.text);
        Movie movie;
        std::string error;
        uint64_t unread = 99;
        ASSERT_TRUE(movie.Load(File("m.txt"), error, unread)) << error;
        EXPECT_EQ(movie.entries, c.entries);
        EXPECT_EQ(unread, c.unread);
    }
}

TEST_F(AppPort, MovieSaveWritesTheExactTextAndKeepsTheOldFileOnFailure) {
    Movie movie;
    movie.entries = {{0, 0x00000000}, {10, 0x00000001}, {123456789012ull, 0xFFFF0abc}};
    const std::string path = File("out.txt");
    std::string error;
    ASSERT_TRUE(movie.Save(path, error)) << error;
    EXPECT_EQ(ReadAll(path),
              "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n"
              "0 0000 0000\n"
              "10 0001 0000\n"
              "123456789012 0abc ffff\n");
    Movie back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.entries, movie.entries);

    // A folder standing where the file should go cannot be replaced; a
    // folder that is not there yet is made.
    std::filesystem::create_directories(File("taken"));
    EXPECT_FALSE(movie.Save(File("taken"), error));
    EXPECT_EQ(error, "cannot write " + File("taken") + ": a folder, not a file");
    EXPECT_TRUE(std::filesystem::is_directory(File("taken")));
    WriteText(File("plain"), "x");
    EXPECT_FALSE(movie.Save(File("plain/m.txt"), error));
    EXPECT_TRUE(movie.Save(File("new/folder/m.txt"), error)) << error;
    EXPECT_EQ(ReadAll(File("new/folder/m.txt")), ReadAll(path));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(AppPort, ReplayHoldsEachEntryUntilTheNextAndARecordingRepeatsIt) {
    const std::string in = File("in.txt");
    WriteText(in, "10 0001 0000\n20 0000 0000\n");
    port_->options.movie = in;
    port_->options.record = File("again.txt");
    Start();
    Port& p = *port_;
    p.inputs[0] = 0x0040;  // what was there before is overruled only at an entry
    for (uint64_t f = 0; f < 25; ++f) {
        p.RunFrame();
        const uint16_t expected = f >= 10 && f < 20 ? 0x0001 : (f < 10 ? 0x0040 : 0x0000);
        EXPECT_EQ(p.machine->inputs[0], expected) << "frame " << f;
    }
    p.Finish();
    Movie again;
    ASSERT_TRUE(again.Load(File("again.txt")));
    const std::map<uint64_t, uint32_t> expected = {{0, 0x0040}, {10, 0x0001}, {20, 0x0000}};
    EXPECT_EQ(again.entries, expected);
}

TEST_F(AppPort, AMovieThatCannotBeReadStopsTheStart) {
    port_->options.movie = File("missing.txt");
    std::string error;
    EXPECT_FALSE(port_->Init(error));
    EXPECT_EQ(error, "cannot read the movie " + File("missing.txt") + ": No such file or directory");
}

// A recording that cannot be written stops the start, before the session it
// would lose; one that fails at the end all the same is reported and makes
// the end a failure.
TEST_F(AppPort, UnwritableRecordingIsFoundAtTheStart) {
    WriteText(File("plain"), "x");
    port_->options.record = File("plain/m.txt");
    std::string error;
    EXPECT_FALSE(port_->Init(error));
    EXPECT_EQ(error, "--record: cannot write " + File("plain/m.txt") + ": Not a directory");

    arcrun::TheGame() = arcrun::Game{};
    port_ = std::make_unique<Port>();
    port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    port_->options.cpu = "interp";
    port_->options.record = File("later/m.txt");
    Start();
    EXPECT_FALSE(std::filesystem::exists(File("later")));  // the trial left nothing, nor the folder it made
    port_->RunFrame();
    std::filesystem::remove_all(File("later"));
    WriteText(File("later"), "now a file");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(port_->Finish());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "--record: cannot write " + File("later/m.txt") + ": Not a directory\n");
}

// Made-up input run through the frame driver: words per frame of both players.
std::vector<uint32_t> MadeUp(Port& p, int frames) {
    std::vector<uint32_t> words;
    for (int i = 0; i < frames; ++i) {
        p.RunFrame();
        words.push_back(uint32_t(p.inputs[0]) | uint32_t(p.inputs[1]) << 16);
    }
    return words;
}

TEST_F(AppPort, MadeUpInputRepeatsPerSeedAndStartsWhenAsked) {
    port_->options.autoInput = true;
    port_->options.autoSeed = 7;
    port_->options.autoFrom = 30;
    Start();
    const std::vector<uint32_t> first = MadeUp(*port_, 400);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(first[size_t(i)], 0u) << "frame " << i;

    // A word changes about once in eight frames and uses only the stick,
    // the six buttons, start and coin.
    int changes = 0;
    uint32_t used = 0;
    for (size_t i = 31; i < first.size(); ++i) {
        changes += (first[i] & 0xFFFF) != (first[i - 1] & 0xFFFF);
        used |= first[i];
    }
    EXPECT_GT(changes, 20);
    EXPECT_LT(changes, 80);
    EXPECT_EQ(used & ~0x0FFF0FFFu, 0u);
    EXPECT_NE(used & 0x03F0, 0u);
    EXPECT_NE(used & 0x03F00000, 0u);

    port_ = std::make_unique<Port>();
    arcrun::ResetSharedState();
    port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    port_->options.cpu = "interp";
    port_->options.autoInput = true;
    port_->options.autoSeed = 7;
    port_->options.autoFrom = 30;
    Start();
    EXPECT_EQ(MadeUp(*port_, 400), first);
}

TEST_F(AppPort, MadeUpInputForOnePlayerOrMoreThanFour) {
    Port& p = *port_;  // the generator alone needs no board
    p.autoState = 0x1234567ull + 7 * 0x9E3779B97F4A7C15ull;
    p.options.autoPlayers = 1;
    uint16_t seen = 0;
    for (int i = 0; i < 2000; ++i) {
        p.MakeUpInput();
        EXPECT_EQ(p.inputs[1], 0);
        seen |= p.inputs[0];
    }
    EXPECT_NE(seen, 0);

    // Nine players: the words past the fourth have nowhere to go, and the
    // members beside the words stay as they were.
    p.options.autoPlayers = 9;
    uint16_t third = 0, fourth = 0;
    for (int i = 0; i < 4000; ++i) {
        p.MakeUpInput();
        third |= p.autoInputs[2];
        fourth |= p.autoInputs[3];
    }
    EXPECT_NE(third, 0);
    EXPECT_NE(fourth, 0);
    EXPECT_FALSE(p.menu.menu.open);
    EXPECT_EQ(p.ticks, 0u);
    EXPECT_FALSE(p.paused);
    EXPECT_EQ(p.steps, 0);

    // No players: no step, and the words stay.
    p.options.autoPlayers = 0;
    const uint64_t state = p.autoState;
    const uint16_t words[2] = {p.autoInputs[0], p.autoInputs[1]};
    p.MakeUpInput();
    EXPECT_EQ(p.autoState, state);
    EXPECT_EQ(p.inputs[0], words[0]);
    EXPECT_EQ(p.inputs[1], words[1]);
}

int g_bumps = 0;
void Bump(arcrun::Machine&) { ++g_bumps; }

TEST_F(AppPort, KeysScriptActsOnItsTicks) {
    port_->options.settings = File("settings.ini");
    Start();
    Port& p = *port_;
    arcrun::Command bump;
    bump.key = "bump";
    bump.run = Bump;
    bump.hotkey = 3;
    arcrun::TheGame().commands.push_back(bump);
    g_bumps = 0;

    // The script as the command line takes it.
    auto script = [&p](const std::string& keys) {
        std::string error;
        EXPECT_TRUE(SetOption(p.options, "--keys", keys, error)) << error;
        p.ticks = 0;
        p.paused = false;
        p.steps = 0;
    };
    const struct {
        const char* keys;
        int ticks;
        uint64_t frames;  // frames run by then
        int bumps;
    } cases[] = {
        {"0:p,60:p", 100, 40, 0},
        {"0:p,3:o,5:o,5:o", 10, 3, 0},
        {"2:cbump,4:k3,4:cbum,6:k9", 10, 10, 2},
        {"1:-", 10, 6, 0},
        // Items of one tick act in the order given, wherever they stand.
        {"1:o,0:p,1:p", 10, 9, 0},
        {"1:p,0:p,1:o", 10, 0, 0},
    };
    for (const auto& c : cases) {
        script(c.keys);
        p.menu.SetSlowBy(1);
        const uint64_t start = p.frame;
        g_bumps = 0;
        for (int t = 0; t < c.ticks; ++t) p.Tick();
        EXPECT_EQ(p.frame - start, c.frames) << c.keys;
        EXPECT_EQ(g_bumps, c.bumps) << c.keys;
    }
    p.menu.SetSlowBy(1);

    script("5:fdisplay_crt=2");
    for (int t = 0; t < 8; ++t) p.Tick();
    EXPECT_EQ(arcrun::FeatureValue("display_crt"), 2);
    const std::string ini = ReadAll(File("settings.ini"));
    EXPECT_NE(ini.find("display_crt=2"), std::string::npos) << ini;
    EXPECT_NE(ini.find("preset=custom"), std::string::npos) << ini;

    // Entries outside a feature's choices are left out, as on the command
    // line: a huge run-ahead would otherwise stall every later frame.
    script("1:frun_ahead=427294045,2:fdisplay_crt=9,3:fnosuch=1,4:frun_ahead=-1");
    const uint64_t before = p.frame;
    const int ahead = arcrun::FeatureSetting("run_ahead");
    for (int t = 0; t < 6; ++t) p.Tick();
    EXPECT_EQ(p.frame - before, 6u);
    EXPECT_EQ(arcrun::FeatureSetting("run_ahead"), ahead);
    EXPECT_EQ(arcrun::FeatureSetting("display_crt"), 2);

    // Blanks around an item are no part of the feature it checks, nor of
    // the one it sets.
    script("1:f display_crt=1 ");
    for (int t = 0; t < 3; ++t) p.Tick();
    EXPECT_EQ(arcrun::FeatureSetting("display_crt"), 1);
}

TEST_F(AppPort, PausingByScriptKeepsTheGamesCourse) {
    std::string error;
    ASSERT_TRUE(SetOption(port_->options, "--keys", "0:p,60:p", error)) << error;
    Start();
    for (int t = 0; t < 100; ++t) port_->Tick();
    ASSERT_EQ(port_->frame, 40u);
    const uint32_t paused = port_->StateHash();

    port_ = std::make_unique<Port>();
    arcrun::ResetSharedState();
    port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    port_->options.cpu = "interp";
    Start();
    for (int f = 0; f < 40; ++f) port_->RunFrame();
    EXPECT_EQ(port_->StateHash(), paused);
}

}  // namespace
}  // namespace port
