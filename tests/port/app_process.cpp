// brmark_app as the launcher and the scripts run it: a real process on the
// test set, judged by its exit code, its output and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board/test_program.h"
#include "tests/support/png_picture.h"
#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::LinesOf;
using port::testing::Outcome;
using port::testing::Quote;
using port::testing::ReadAll;

using arcrun::testing::Symbol;

class AppProcess : public port::testing::ProgramRun {
protected:
    // A headless run of the test set with a hash log; its lines.
    std::vector<std::string> Hashes(const std::string& name, std::vector<std::string> args) {
        const std::string log = File(name);
        std::vector<std::string> all = {"--rom", kSet, "--headless", "--hash-log", log};
        // The caller's options follow the fixed ones. A failed run is recorded with EXPECT and its
        // lines are still returned, so callers assert the number of lines before they index into
        // them.
        all.insert(all.end(), args.begin(), args.end());
        const Outcome r = App(all);
        EXPECT_EQ(r.code, 0) << r.err;
        return LinesOf(ReadAll(log));
    }
};

TEST_F(AppProcess, ExitCodesAndWhatIsPrinted) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* errStart;  // nullptr: standard error stays empty
    } cases[] = {
        {"missing set", {"--rom", "nowhere", "--headless"}, 1, "Brawlmark: "},
        {"bad cpu", {"--rom", kSet, "--headless", "--cpu", "fast"}, 1,
         "Brawlmark: --cpu: \"fast\" is not native, blocks, interp or check\n"},
        {"bad sound", {"--rom", kSet, "--headless", "--sound", "loud"}, 1, "Brawlmark: --sound: "},
        {"netplay endpoint", {"--rom", kSet, "--headless", "--net-host", "localhost:27888"}, 1,
         "Brawlmark: --net-host: \"localhost:27888\": Use a numeric IPv4 address for netplay\n"},
        {"a short run", {"--rom", kSet, "--headless", "--frames", "3"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        const Outcome r = App(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        // A row can therefore pin just the option name, as "bad sound" does, and leave the rest of
        // the message free.
        if (c.errStart)
            EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.name << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.err.find("launcher"), std::string::npos) << c.name;  // the hint is only for a bare start
    }
}

// Values read whole and against their lists: what would otherwise run
// forever, or silently as something else, exits 2 with one line naming the
// option and the value; a value start-up refuses (a mode, a netplay
// endpoint or time-out) exits 1 with the same kind of line. Each run is
// bounded, so a value taken as "no limit" fails the case instead of hanging
// it, and none of them may write the file its value names.
TEST_F(AppProcess, CommandLineValuesAreReadWholeOrRefused) {
    // timeout stops the program after 60 seconds and then exits with 124, a status that no row
    // below expects, so a run that does not end is reported as a wrong exit code.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"60", BRMARK_APP});
        return Start("timeout", args);
    };
    const Outcome help = run({"--help"});
    ASSERT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(help.err, "");
    // The help text printed here becomes the reference for the table below, where most refusals
    // must print their own line followed by exactly this text.
    const std::string usage = help.out;
    EXPECT_EQ(usage.rfind("Brawlmark\n  --rom PATH             the ROM set (brmark)", 0), 0u) << usage;
    // Options are handled from left to right: -h ends the run with the help before the unknown
    // option after it can be refused. The feature list test checks the same rule in both orders.
    const Outcome h = run({"--rom", kSet, "-h", "--bogus"});
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(h.out, usage);

    const std::vector<std::string> run1 = {"--rom", kSet, "--headless"};
    // Shared wording of the FRAME:FILE options. The saving and dumping rows add "of 1 or more";
    // the --state-load row does not, because frame 0 is a valid moment to load, and the save and
    // load test uses it.
    const std::string frameFile = "F:FILE with F a whole number";
    // The defaults describe a refusal while the command line is read: status 2, then the usage
    // text. Rows with "2, false" are netplay options refused at that stage without the usage text.
    // Rows with "1, false" come from start-up and carry the "Brawlmark: " prefix. The time-out
    // shows both stages: 123456 has too many digits and gives 2, while 99 passes the digit check,
    // falls below 100 ms and gives 1.
    const struct {
        std::vector<std::string> args;
        std::string line;
        int code = 2;
        bool usage = true;
    } cases[] = {
        {{"--frames", "abc"}, "--frames: \"abc\" is not a whole number of 1 or more"},
        {{"--frames", "0"}, "--frames: \"0\" is not a whole number of 1 or more"},
        {{"--frames", "-5"}, "--frames: \"-5\" is not a whole number of 1 or more"},
        {{"--frames", "1", "--scale", "abc"}, "--scale: \"abc\" is not a whole number from 1 to 16"},
        {{"--frames", "1", "--scale", "0"}, "--scale: \"0\" is not a whole number from 1 to 16"},
        {{"--frames", "1", "--scale", "-2"}, "--scale: \"-2\" is not a whole number from 1 to 16"},
        {{"--frames", "1", "--renderer", "foo"}, "--renderer: \"foo\" is not sdl or gpu"},
        {{"--frames", "1", "--features", "nosuch"},
         "--features: \"nosuch\" is not a feature (--list-features lists them)"},
        {{"--frames", "1", "--features", "run_ahead=9"},
         "--features: \"run_ahead=9\" is not a value run_ahead has (0 to 2)"},
        {{"--frames", "1", "--net-timeout", "123456"},
         "--net-timeout: \"123456\" is not 1 to 5 digits (milliseconds)", 2, false},
        {{"--frames", "1", "--net-host"}, "--net-host: the value is missing", 2, false},
        {{"--frames", "1", "--rom"}, "--rom: the value is missing"},
        {{"--frames", "1", "--bogus"}, "\"--bogus\" is not an option"},
        // Frame numbers and addresses inside values.
        {{"--frames", "10", "--state-save", "abc:out.bin"},
         "--state-save: \"abc:out.bin\" is not " + frameFile + " of 1 or more"},
        {{"--frames", "10", "--state-save", "5x:out.bin"},
         "--state-save: \"5x:out.bin\" is not " + frameFile + " of 1 or more"},
        {{"--frames", "10", "--state-save", "1e1:out.bin"},
         "--state-save: \"1e1:out.bin\" is not " + frameFile + " of 1 or more"},
        {{"--frames", "10", "--state-load", "abc:out.bin"}, "--state-load: \"abc:out.bin\" is not " + frameFile},
        {{"--frames", "10", "--dump-ram", "5x:out.bin"},
         "--dump-ram: \"5x:out.bin\" is not " + frameFile + " of 1 or more"},
        {{"--frames", "10", "--trace", "10-zz:out.bin"},
         "--trace: \"10-zz:out.bin\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past "
         "HIGH"},
        {{"--frames", "10", "--poke", "10=1x"},
         "--poke: \"10=1x\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal"},
        {{"--frames", "10", "--keys", "5x:p"},
         "--keys: \"5x:p\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, "
         "fNAME=N"},
        {{"--frames", "10", "--menu", "5x:d:out.bin"},
         "--menu: \"5x:d:out.bin\" is not FRAME:KEYS[:FILE] with FRAME a whole number"},
        // Ranges a player could mean; beyond them the run would stall.
        {{"--frames", "10", "--cpu-speed", "2147483647"},
         "--cpu-speed: \"2147483647\" is not a whole number from 1 to 32"},
        {{"--frames", "10", "--auto", "1:0:2147483647"},
         "--auto: \"1:0:2147483647\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2"},
        // Refused by start-up, with its status.
        {{"--frames", "10", "--cpu", "fast"}, "Brawlmark: --cpu: \"fast\" is not native, blocks, interp or check", 1,
         false},
        {{"--frames", "10", "--sound", "driverx"}, "Brawlmark: --sound: \"driverx\" is not driver, z80 or check", 1,
         false},
        {{"--frames", "10", "--net-host", "127.0.0.1:27888", "--net-timeout", "99"},
         "Brawlmark: --net-timeout: \"99\": Invalid netplay timeout (100..60000 ms)", 1, false},
        {{"--frames", "10", "--net-host", "1.2.3.4:99999"},
         "Brawlmark: --net-host: \"1.2.3.4:99999\": Invalid netplay port", 1, false},
        {{"--frames", "10", "--net-join", "1.2.3.4"},
         "Brawlmark: --net-join: \"1.2.3.4\": Netplay endpoint must be a numeric IPv4 address:port", 1, false},
        {{"--frames", "10", "--net-join", "localhost:27888"},
         "Brawlmark: --net-join: \"localhost:27888\": Use a numeric IPv4 address for netplay", 1, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = run1;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, c.code) << c.line << "\n" << r.err;
        // Compares the whole of standard error, so an extra warning, a second message or a missing
        // usage text fails the row as well.
        EXPECT_EQ(r.err, c.line + "\n" + (c.usage ? usage : "")) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_FALSE(fs::exists(dir_ / "out.bin")) << c.line;
        // Clears a file that a failing row left behind, so that the rows after it are not blamed
        // for it.
        fs::remove(dir_ / "out.bin");
    }
}

TEST_F(AppProcess, BareStartWithoutASetHintsAtTheLauncher) {
    // Beside a copy of the program there is no launcher, and no "rom" here.
    fs::copy_file(BRMARK_APP, dir_ / "brmark_app");
    const Outcome r = Start((dir_ / "brmark_app").string(), {});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Brawlmark: ", 0), 0u) << r.err;
    const std::string hint =
        "\n\nStart the game with its launcher (brmark-launcher), which passes it your ROM set.\n";
    // Without this the subtraction in the next line would wrap around for a short message, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(r.err.size(), hint.size());
    EXPECT_EQ(r.err.substr(r.err.size() - hint.size()), hint);
}

TEST_F(AppProcess, BareStartHandsOverToTheLauncherBeside) {
    // The program's own launcher gets --play when [game] has a value after rom=, and no words when
    // the value or the file is missing. The generic launcher serves several games, so its words
    // name this one, and the choice is looked up in [game.brmark]. The last row shows that a plain
    // [game] section does not count there.
    const struct {
        const char* name;
        const char* launcher;
        const char* app;      // preference folder
        const char* ini;      // launcher.ini text; nullptr for none
        const char* words;    // what the launcher was started with
    } cases[] = {
        {"own launcher, set chosen", "brmark-launcher", "Brawlmark", "[game]\nrom=/sets/brmark.zip\n", "--play"},
        {"own launcher, nothing chosen", "brmark-launcher", "Brawlmark", "[game]\nrom=\n", ""},
        {"own launcher, no ini", "brmark-launcher", "Brawlmark", nullptr, ""},
        {"generic launcher, no ini", "arcrun-launcher", "Arcrun", nullptr, "--page brmark"},
        {"generic launcher, set chosen", "arcrun-launcher", "Arcrun", "[game.brmark]\nrom=x\n", "--play brmark"},
        {"generic launcher, the own section only", "arcrun-launcher", "Arcrun", "[game]\nrom=x\n", "--page brmark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bin = dir_ / "bin", data = dir_ / "data", words = dir_ / "words.txt";
        // Each case starts from nothing. A launcher left in bin could be picked in place of the
        // one under test, and an old words.txt would end the wait below at once with the previous
        // case's words.
        fs::remove_all(bin);
        fs::remove_all(data);
        fs::remove(words);
        fs::create_directories(bin);
        fs::copy_file(BRMARK_APP, bin / "brmark_app");
        const fs::path script = bin / c.launcher;
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" > " << Quote(words.string() + ".tmp") << " && mv "
                              << Quote(words.string() + ".tmp") << " " << Quote(words.string()) << "\n";
        fs::permissions(script, fs::perms::owner_all);
        if (c.ini) {
            fs::create_directories(data / c.app);
            std::ofstream(data / c.app / "launcher.ini") << c.ini;
        }
        // XDG_DATA_HOME moves the preference folder into this test's directory, so the
        // launcher.ini written above is the one found and the user's own settings play no part.
        const Outcome r = Start((bin / "brmark_app").string(), {}, "XDG_DATA_HOME=" + Quote(data.string()));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The launcher runs on its own; its words arrive when it has run.
        for (int i = 0; i < 500 && !fs::exists(words); ++i) ::usleep(10000);
        // The wait above gives up after 500 steps of 10 ms, about 5 seconds, so a launcher that
        // was not started ends as a failure here and not as a hang.
        EXPECT_EQ(ReadAll(words), std::string(c.words) + "\n");
    }
}

TEST_F(AppProcess, FeatureListOneLineEachWithoutSessionFeatures) {
    const Outcome r = App({"--list-features", "--bogus"});  // what follows is never read
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::vector<std::string> keys;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        // Fields are separated by tabs. getline yields no field for an empty text after the last
        // tab, so such a field would not count towards the five required below.
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        ASSERT_GE(fields.size(), 5u) << line;
        // The third field is a decimal number whose bits are flags. The mask 0x18 covers the bits
        // worth 8 and 16: a value of 7 passes, while 9 fails because 9 & 0x18 is 8.
        const unsigned flags = unsigned(std::stoul(fields[2]));
        EXPECT_EQ(flags & 0x18u, 0u) << line;  // neither session-only nor launcher-side
        keys.push_back(fields[0]);
    }
    // The game's own first (training, session-only mode left out), then the port's.
    const std::vector<std::string> expected = {"training_health", "training_no_dizzy", "training_full_meter",
                                               "training_input_display", "training_combo_readout",
                                               "training_hitboxes", "training_frame_data", "training_frame_meter",
                                               "training_stage", "training_dummy", "training_character",
                                               "dummy_record", "dummy_replay", "dummy_replay_any", "dummy_slot",
                                               "wall_helper", "run_ahead", "arcade_timing", "display_scaling",
                                               "display_shape", "interface_language", "display_crt",
                                               "display_curvature", "window_size", "custom_soundtrack"};
    // Comparing whole vectors pins the order as well as the names, so adding, renaming or moving a
    // listed feature means changing the list above too.
    EXPECT_EQ(keys, expected);

    const Outcome before = App({"--bogus", "--list-features"});
    EXPECT_EQ(before.code, 2);
    EXPECT_EQ(before.out, "");
}

TEST_F(AppProcess, HashLogsRepeatAcrossRunsAndProcessorModes) {
    // The interpreter run is the reference. It is repeated once in the same mode, so that a
    // difference in the blocks run can be told apart from a run that does not repeat at all.
    const std::vector<std::string> first = Hashes("a.txt", {"--frames", "120", "--cpu", "interp"});
    ASSERT_EQ(first.size(), 120u);
    EXPECT_EQ(first.front().rfind("1 ", 0), 0u);
    EXPECT_EQ(first.back().rfind("120 ", 0), 0u);
    // A line is the frame number, a space and an eight-character hash; "120 " accounts for the 4.
    EXPECT_EQ(first.back().size(), 4u + 8);
    EXPECT_EQ(Hashes("b.txt", {"--frames", "120", "--cpu", "interp"}), first);
    EXPECT_EQ(Hashes("c.txt", {"--frames", "120", "--cpu", "blocks"}), first);
}

TEST_F(AppProcess, ScheduledSaveAndLoadContinueTheRun) {
    const std::string state = (dir_ / "s100.bin").string();
    const std::vector<std::string> whole = Hashes("whole.txt", {"--frames", "200", "--state-save", "100:" + state});
    ASSERT_EQ(whole.size(), 200u);
    // The length is passed because the literal holds zero bytes; without it the string would end
    // after the fifth character. That fifth byte, 7, is the one the v8.bin case below changes to
    // 8.
    EXPECT_EQ(ReadAll(state).substr(0, 8), std::string("XSRT\x07\0\0\0", 8));

    const std::vector<std::string> loaded = Hashes("loaded.txt", {"--frames", "100", "--state-load", "0:" + state});
    ASSERT_EQ(loaded.size(), 100u);
    // Lines count from frame 1, so loaded[0] is frame 1 after the load and whole[100] is frame 101
    // of the unbroken run. The frame numbers differ by design, so the comparison starts at the
    // space before the hash.
    for (size_t i = 0; i < 100; ++i) {
        // The same hash, one hundred frames later in the unbroken run.
        EXPECT_EQ(loaded[i].substr(loaded[i].find(' ')), whole[100 + i].substr(whole[100 + i].find(' '))) << i;
    }

    // Broken files are refused with their error, and the run goes on as if
    // nothing had been loaded.
    const std::string good = ReadAll(state);
    std::string version8 = good;
    version8[4] = 8;
    std::string foreign = good;
    foreign.replace(0, 4, "RIFF");
    // Four kinds of damage: the end missing, a wrong signature, another version byte, and a file
    // shorter than the eight bytes checked above.
    const std::map<std::string, std::string> bad = {
        {"cut.bin", good.substr(0, good.size() - 100)},
        {"foreign.bin", foreign},
        {"v8.bin", version8},
        {"seven.bin", good.substr(0, 7)},
    };
    // The first 60 lines of the unbroken run can serve as the reference because its save happens
    // later, at frame 100. The bad load is asked for at frame 30, so the comparison covers frames
    // on both sides of the refusal.
    const std::vector<std::string> plain(whole.begin(), whole.begin() + 60);
    for (const auto& [name, bytes] : bad) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        const std::string log = (dir_ / (name + ".txt")).string();
        const Outcome r = App({"--rom", kSet, "--headless", "--frames", "60", "--hash-log", log, "--state-load",
                           "30:" + path});
        EXPECT_EQ(r.code, 0) << name;
        EXPECT_EQ(r.err, "--state-load: " + path + " is not a state this build wrote\n") << name;
        EXPECT_EQ(LinesOf(ReadAll(log)), plain) << name;
    }
}

TEST_F(AppProcess, EepromCarriesTheBootCountToTheNextRun) {
    const std::string eeprom = (dir_ / "saves" / "eeprom.bin").string();
    fs::create_directories(dir_ / "saves");
    const Outcome first = App({"--rom", kSet, "--headless", "--frames", "10", "--eeprom", eeprom});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string stored = ReadAll(eeprom);
    ASSERT_EQ(stored.size(), 128u);
    const unsigned boots = uint8_t(stored[0]) | uint8_t(stored[1]) << 8;  // low byte first

    const std::string dump = (dir_ / "ram.bin").string();
    // This run starts from the file the first one left and writes it again at its end, so the dump
    // shows the count as it was read and the file shows the count after one more boot.
    const Outcome second = App({"--rom", kSet, "--headless", "--frames", "10", "--eeprom", eeprom, "--dump-ram",
                            "10:" + dump});
    ASSERT_EQ(second.code, 0) << second.err;
    const std::string ram = ReadAll(dump);
    ASSERT_EQ(ram.size(), 0x10000u);
    // The dump is 64 KiB of work RAM, so the low 16 bits of the symbol's address are the offset
    // into it.
    const uint32_t at = Symbol("ee_before") & 0xFFFF;
    // RAM holds the high byte first, the file the low byte first: a count of 1 is 00 01 here and
    // 01 00 in the file.
    EXPECT_EQ(unsigned(uint8_t(ram[at]) << 8 | uint8_t(ram[at + 1])), boots);
    const std::string again = ReadAll(eeprom);
    EXPECT_EQ(unsigned(uint8_t(again[0]) | uint8_t(again[1]) << 8), boots + 1);
    // The RAM dump also leaves a file of registers beside it, under the same name with .regs
    // added.
    EXPECT_EQ(ReadAll(dump + ".regs").size(), 140u);

    // A file of the wrong size is ignored at start and replaced at the end.
    std::ofstream(eeprom, std::ios::binary) << std::string(127, '\0');
    ASSERT_EQ(App({"--rom", kSet, "--headless", "--frames", "10", "--eeprom", eeprom}).code, 0);
    EXPECT_EQ(ReadAll(eeprom).size(), 128u);
}

TEST_F(AppProcess, StatsLineAndTheSoundDump) {
    const std::string wav = (dir_ / "board.wav").string();
    const Outcome r = App({"--rom", kSet, "--headless", "--frames", "60", "--stats", "--cpu", "interp", "--audio-dump", wav});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.err.rfind("60 frames in ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" a second (cpu: interp)\n"), std::string::npos) << r.err;
    // Together with the check of the start, one newline means that the statistics are the single
    // line printed.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const std::string bytes = ReadAll(wav);
    // 44 bytes is the WAV header, and the check keeps the subtraction below from wrapping. A
    // stereo pair of 16-bit samples takes 4 bytes, and 24038 / 59.637 is about 403 pairs a frame,
    // so 60 frames should leave roughly 96,700 bytes of sound. The tolerance is 5 pairs a frame.
    ASSERT_GT(bytes.size(), 44u);
    // About 24038 / 59.64 stereo pairs a frame.
    EXPECT_NEAR(double(bytes.size() - 44) / 4 / 60, 24038 / 59.637, 5.0);
}

// The GPU runs show the program headless through SDL's offscreen driver. The
// Vulkan driver keeps allocations for the life of the process and is unloaded
// before the leak check, so its stacks cannot be told apart from ours: these
// two runs skip the leak check (every other run of the program keeps it).
const char kGpuRun[] = "SDL_VIDEO_DRIVER=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

TEST_F(AppProcess, PresentTestDrawsTheShownPictureThreeTimesOver) {
    const std::string png = (dir_ / "present.png").string();
    // The run is 30 frames long and the screenshot interval is also 30, so the one shot,
    // shot_000030.png, shows the same last frame as the presented picture.
    const Outcome r = App({"--rom", kSet, "--headless", "--frames", "30", "--features",
                           "display_shape=1,display_scaling=1", "--present-test", png, "--shot-every",
                           "30:" + (dir_ / "shot_").string()},
                          kGpuRun);
    ASSERT_EQ(r.code, 0) << r.err;
    const testpng::PixelPicture out = testpng::ReadPngPixels(png);
    const testpng::PixelPicture shot = testpng::ReadPngPixels((dir_ / "shot_000030.png").string());
    ASSERT_EQ(shot.width, 384u);
    // Three times the shot's width of 384; the 672 rows are three times 224.
    ASSERT_EQ(out.width, 1152u);
    ASSERT_EQ(out.height, 672u);
    // Integer division maps each 3 by 3 block back to one source pixel: output (5, 7) must equal
    // shot pixel (1, 2). Asserting inside the loop stops at the first difference, where EXPECT
    // could report hundreds of thousands.
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            ASSERT_EQ(out.pixels[y * out.width + x], shot.pixels[(y / 3) * shot.width + x / 3]) << x << "," << y;

    // The path leads through "no", which the next line creates as a plain file. Opening it
    // therefore fails with "Not a directory" for any user, root included, which a folder without
    // write permission would not ensure.
    const std::string nowhere = (dir_ / "no" / "such" / "folder" / "p.png").string();
    std::ofstream(dir_ / "no") << "a file where a folder should be";
    const Outcome bad = App({"--rom", kSet, "--headless", "--frames", "2", "--present-test", nowhere},
                            kGpuRun);
    // Found before the run, as every file written late in the run is.
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "Brawlmark: --present-test: cannot write " + nowhere + ": Not a directory\n");
}

}  // namespace
