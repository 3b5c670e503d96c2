// Every output the player asks the game program for, on a real process:
// put where it cannot be written (a named pipe, a device, a file where its
// folder should be, a read-only file), through a dangling link (written
// through), and on a disk that fills up part way (a file size limit). No run
// waits; a lost output is told once, on one line with its path and the
// reason, and makes the status 1; nothing else of the player's changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/port/netplay/netplay_peer.h"
#include "tests/port/process_fixture.h"
#include "tests/port/soundtrack/soundtrack_files.h"
#include "tests/shared/not_a_file.h"
#include "tests/shared/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::Quote;
using port::testing::ReadAll;

// The file size limit that stands for a full disk: below what each output
// (bar the net log of a lone host) writes in the run.
constexpr int kDiskBytes = 128;

// Outputs written once are written after this frame; the runs are longer.
const std::string kAt = "30";
const std::string kFrames = "45";

// GPU runs draw through SDL's offscreen driver and skip the leak check, as
// in app_process.cpp; the shader cache would be a file of the driver's own.
const std::string kGpu = "SDL_VIDEO_DRIVER=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "
                         "MESA_SHADER_CACHE_DISABLE=true";

struct Words {
    std::vector<std::string> args;
    std::string env;
};

struct Output {
    const char* option;  // as its messages begin
    const char* name;    // the file it writes, in the test's folder
    // The words of a run that writes the file at `path` instead.
    std::function<Words(const std::string& path)> words;
    bool log = false;       // written as the run goes, from the start; else put in place whole
    bool atStart = true;    // a place it cannot write stops the start
    int ranCode = 0;        // the status of a run that wrote it
    bool fillsDisk = true;  // writes more than kDiskBytes
};

Words Args(std::vector<std::string> args) { return {std::move(args), ""}; }

// Every output, as the player names it.
std::vector<Output> Outputs(const fs::path& dir) {
    const std::string music = (dir / "music").string();
    const std::string netplay = "127.0.0.1:" + std::to_string(nettest::FreePort());
    return {
        {"--hash-log", "hash.txt", [](const std::string& p) { return Args({"--hash-log", p}); }, true},
        {"--trace", "trace.bin", [](const std::string& p) { return Args({"--trace", "100-10f:" + p}); }, true},
        {"--record", "movie.txt", [](const std::string& p) { return Args({"--record", p, "--auto", "1"}); }},
        {"--state-save", "state.bin", [](const std::string& p) { return Args({"--state-save", kAt + ":" + p}); }},
        {"--dump-ram", "ram.bin", [](const std::string& p) { return Args({"--dump-ram", kAt + ":" + p}); }},
        {"--shot-every", "shot_000030.png",
         [](const std::string& p) {
             return Args({"--shot-every", kAt + ":" + p.substr(0, p.size() - std::string("000030.png").size())});
         }},
        {"--menu", "menu.png", [](const std::string& p) { return Args({"--menu", kAt + ":d:" + p}); }},
        {"--audio-dump", "board.wav", [](const std::string& p) { return Args({"--audio-dump", p}); }},
        {"--soundtrack-dump", "music.wav",
         [music](const std::string& p) {
             return Args({"--features", "custom_soundtrack", "--soundtrack", music, "--soundtrack-dump", p});
         }},
        {"--present-test", "present.png",
         [](const std::string& p) { return Words{{"--present-test", p}, kGpu}; }},
        {"--record-entries", "entries.txt",
         [](const std::string& p) { return Args({"--cpu", "interp", "--record-entries", p}); }},
        // A host whose peer never comes: the log is made, and the session
        // times out (status 5).
        {"--net-log", "net.txt",
         [netplay](const std::string& p) {
             return Args({"--net-host", netplay, "--net-timeout", "100", "--net-log", p});
         },
         true, true, 5, false},
        // The board's debug log opens at the first frame's end, so the run
        // goes on without it.
        {"ARCRUN_BUS_LOG", "bus.txt", [](const std::string& p) { return Words{{}, "ARCRUN_BUS_LOG=" + Quote(p)}; },
         true, false},
    };
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class OutputsProcess : public port::testing::ProgramRun {
protected:
    // A fresh folder with a file of the player's that no run may touch and
    // a music folder for the custom soundtrack.
    void Fresh() {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "music");
        std::ofstream(dir_ / "keep.txt") << "the player's own\n";
        soundtrack_test::WavSpec song;
        song.frames = 44100;
        soundtrack_test::Save((dir_ / "music" / "song.wav").string(), soundtrack_test::MakeWav(song));
    }

    // brmark_app under a time limit, so a run waiting on a pipe fails the
    // case (status 124) instead of hanging it.
    static std::vector<std::string> AppWords(const Words& w) {
        std::vector<std::string> all = {"60", BRMARK_APP, "--headless", "--rom", kSet, "--frames", kFrames};
        all.insert(all.end(), w.args.begin(), w.args.end());
        return all;
    }

    Outcome Run(const Words& w) { return Start("timeout", AppWords(w), w.env); }

    // The same with writes failing past kDiskBytes a file (SIGXFSZ ignored,
    // so that a write fails as on a full disk rather than ending the
    // process). Standard error goes through a pipe, which has no such limit.
    Outcome RunOnAFullDisk(const Words& w) {
        std::string command = "trap '' XFSZ; prlimit --fsize=" + std::to_string(kDiskBytes) + " -- timeout";
        for (const std::string& a : AppWords(w)) command += " " + Quote(a);
        command += " 2>&1 >/dev/null | cat >&2; exit \"${PIPESTATUS[0]}\"";
        return Start("bash", {"-c", command}, w.env);
    }

    bool KeptTheRest() const { return ReadAll(dir_ / "keep.txt") == "the player's own\n"; }
};

// What stands where the output goes, and what a run must do about it.
TEST_F(OutputsProcess, AnOutputThatCannotBeWrittenIsToldOnceAndEndsTheRunWithOne) {
    enum class Place { Pipe, Device, FileForFolder, ReadOnly };
    const struct {
        Place place;
        const char* name;
        const char* why;
    } places[] = {
        {Place::Pipe, "named pipe", "a named pipe, not a file"},
        {Place::Device, "device", "a device, not a file"},
        {Place::FileForFolder, "file where the folder should be", "Not a directory"},
        {Place::ReadOnly, "read-only file", "the file is read-only"},
    };
    const std::string readOnly = "the player's own, not to be written\n";
    for (const auto& place : places) {
        for (const Output& out : Outputs(dir_)) {
            SCOPED_TRACE(std::string(out.option) + ", " + place.name);
            Fresh();
            std::string at = (dir_ / out.name).string();
            switch (place.place) {
            case Place::Pipe:
                ASSERT_TRUE(brmark_test::Plant(at, brmark_test::NotAFile::Pipe));
                break;
            case Place::Device:
                // A picture's prefix would name new files beside the device.
                if (std::string(out.option) == "--shot-every")
                    ASSERT_TRUE(brmark_test::Plant(at, brmark_test::NotAFile::Zeros));
                else
                    at = "/dev/full";
                break;
            case Place::FileForFolder:
                std::ofstream(dir_ / "plain") << "a file";
                at = (dir_ / "plain" / out.name).string();
                break;
            case Place::ReadOnly:
                std::ofstream(at) << readOnly;
                fs::permissions(at, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                break;
            }
            const Outcome r = Run(out.words(at));
            EXPECT_EQ(r.code, 1) << r.err;
            const std::string line = std::string(out.option) + ": cannot write " + at + ": " + place.why + "\n";
            EXPECT_EQ(r.err, (out.atStart ? "Brawlmark: " : "") + line);
            switch (place.place) {
            case Place::Pipe:
                EXPECT_TRUE(fs::is_fifo(at));
                break;
            case Place::Device:
                break;
            case Place::FileForFolder:
                EXPECT_EQ(ReadAll(dir_ / "plain"), "a file");
                break;
            case Place::ReadOnly:
                EXPECT_EQ(ReadAll(at), readOnly);
                break;
            }
            EXPECT_TRUE(KeptTheRest());
        }
    }
}

// A path with control characters in it is shown with them made visible, so
// that the message stays one line; told at the start and during the run.
TEST_F(OutputsProcess, APathIsShownOnOneLine) {
    Fresh();
    std::ofstream(dir_ / "plain") << "a file";
    const std::string at = (dir_ / "plain").string() + "/two\nlines\x1b.txt";
    const std::string shown = (dir_ / "plain").string() + "/two\\nlines\\x1b.txt";
    for (const Output& out : Outputs(dir_)) {
        if (out.option != std::string("--hash-log") && out.option != std::string("ARCRUN_BUS_LOG")) continue;
        SCOPED_TRACE(out.option);
        const Outcome r = Run(out.words(at));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string(out.atStart ? "Brawlmark: " : "") + out.option + ": cannot write " + shown +
                             ": Not a directory\n");
    }
}

// A dangling link is the player's way of saying where the file goes: it is
// made there, folders and all, and the link stays.
TEST_F(OutputsProcess, AnOutputIsWrittenThroughADanglingLink) {
    for (const Output& out : Outputs(dir_)) {
        SCOPED_TRACE(out.option);
        Fresh();
        const fs::path link = dir_ / out.name;
        const fs::path target = fs::path("made") / "here" / out.name;
        fs::create_symlink(target, link);
        const Outcome r = Run(out.words(link.string()));
        EXPECT_EQ(r.code, out.ranCode) << r.err;
        EXPECT_EQ(Count(r.err, "cannot write"), 0u) << r.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        ASSERT_TRUE(fs::is_regular_file(dir_ / target)) << r.err;
        EXPECT_GT(fs::file_size(dir_ / target), 0u);
        EXPECT_TRUE(KeptTheRest());
    }
}

// Writes that fail part way: the run goes on to its end, tells the loss
// once and ends with 1. A file put in place whole keeps the player's older
// one and leaves no temporary file behind.
TEST_F(OutputsProcess, AnOutputThatFillsTheDiskIsToldOnceAndTheOlderFileKept) {
    for (const Output& out : Outputs(dir_)) {
        if (!out.fillsDisk) continue;
        SCOPED_TRACE(out.option);
        Fresh();
        const std::string at = (dir_ / out.name).string();
        // An entry list is merged into, so the older one must be a list.
        const std::string older = std::string(out.option) == "--record-entries" ? "# the player's older file\n"
                                                                               : "the player's older file\n";
        std::ofstream(at) << older;
        const Outcome r = RunOnAFullDisk(out.words(at));
        EXPECT_EQ(r.code, 1) << r.err;
        const std::string line = std::string(out.option) + ": cannot write " + at + ": File too large\n";
        EXPECT_EQ(Count(r.err, line), 1u) << r.err;
        EXPECT_EQ(Count(r.err, at + ":"), 1u) << r.err;  // and no other line about it
        if (out.log) {
            EXPECT_LE(fs::file_size(at), uintmax_t(kDiskBytes));
        } else {
            EXPECT_EQ(ReadAll(at), older);
            EXPECT_EQ(brmark_test::TemporariesBeside(at), 0u);
        }
        EXPECT_TRUE(KeptTheRest());
    }
}

// A sound dump goes to its file as the run goes: a long run's dump adds
// far less to the program's peak memory than the sound it holds.
TEST_F(OutputsProcess, ASoundDumpKeepsMemoryFlat) {
    // About 4.8 MB of sound, which a dump held in memory would add at least.
    const std::string frames = "3000";
    // The peak resident size of a run, in KiB, as the kernel counted it.
    auto peak = [&](const std::vector<std::string>& extra) -> long {
        std::vector<std::string> words = {BRMARK_APP, "--headless", "--rom", kSet, "--frames", frames};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int none = open("/dev/null", O_WRONLY);
            if (none < 0 || dup2(none, 1) < 0 || dup2(none, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
            unsetenv("DISPLAY");
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return usage.ru_maxrss;
    };
    const long plain = peak({});
    const long dumping = peak({"--audio-dump", File("long.wav")});
    const long held = long(fs::file_size(dir_ / "long.wav") / 1024);
    ASSERT_GT(held, 4 * 1024) << "too short a run to tell";
    EXPECT_LT(dumping - plain, held / 4) << "peak " << dumping << " KiB with the dump, " << plain
                                         << " KiB without; the dump holds " << held << " KiB";
}

// A run refused at the start takes back the folders made for the files it
// would have written (by the trials of those written later, and by the
// logs), and a log it made; a folder that was there before stays.
TEST_F(OutputsProcess, ARefusedRunLeavesNoFolderItMade) {
    const struct {
        const char* what;
        std::vector<std::string> args;  // {} in the file names: the test's folder
        const char* refused;            // the option refused, at the pipe
    } cases[] = {
        {"the hash log refused after the trials",
         {"--record", "{}new/deep/r.mov", "--auto", "1", "--audio-dump", "{}new/other/a.wav", "--state-save",
          kAt + ":{}had/new/s.bin", "--dump-ram", kAt + ":{}also/r.bin", "--hash-log", "{}pipe"},
         "--hash-log"},
        {"the trace refused after the hash log",
         {"--record", "{}new/r.mov", "--hash-log", "{}had/new/hash.txt", "--trace", "100-10f:{}pipe"},
         "--trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        fs::create_directories(dir_ / "had");
        const std::string pipe = File("pipe");
        ASSERT_TRUE(brmark_test::Plant(pipe, brmark_test::NotAFile::Pipe));
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (const size_t at = a.find("{}"); at != std::string::npos) a.replace(at, 2, (dir_ / "").string());
            args.push_back(a);
        }
        const Outcome r = Run(Args(args));
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err, "Brawlmark: " + std::string(c.refused) + ": cannot write " + pipe +
                             ": a named pipe, not a file\n");
        for (const char* made : {"new", "had/new", "also"}) EXPECT_FALSE(fs::exists(dir_ / made)) << made;
        EXPECT_TRUE(fs::is_directory(dir_ / "had"));
        EXPECT_TRUE(KeptTheRest());
    }
}

// An output the run never made: scheduled past the end of a run of known
// length (as is a state to load), or one only a headless run writes asked
// of a run in a window, refused at the start (status 2, the option and its
// value named); not reached by a run that ended sooner, or a menu picture
// whose keys closed the menu, said once each at the end (status 1); a
// soundtrack dump of a soundtrack that made no sound, said (status 1)
// with an earlier run's file of that name kept as it was. Nothing is made.
TEST_F(OutputsProcess, AnOutputNotMadeIsSaidOnceAndEndsTheRunWithOneOrIsRefused) {
    const std::string older = "an earlier run's file\n";
    const struct {
        const char* what;
        std::vector<std::string> args;  // {} in the file names: the test's folder
        int code;
        std::vector<std::string> lines;
        bool headless = true;
    } cases[] = {
        {"past the end of 30 frames",
         {"--frames", "30", "--state-save", "100:{}s.bin", "--dump-ram", "100:{}r.bin", "--shot-every", "100:{}p",
          "--menu", "30::{}m.png", "--state-load", "30:{}l.bin"},
         2,
         {"--state-save: \"100:{}s.bin\" is past the run's end (--frames 30)",
          "--dump-ram: \"100:{}r.bin\" is past the run's end (--frames 30)",
          "--shot-every: \"100:{}p\" is past the run's end (--frames 30)",
          "--menu: \"30::{}m.png\" is past the run's end (--frames 30)",
          "--state-load: \"30:{}l.bin\" is past the run's end (--frames 30)"}},
        {"a run its script stops for good at tick 30",
         {"--keys", "30:p", "--state-save", "100:{}s.bin", "--dump-ram", "100:{}r.bin", "--shot-every", "100:{}p",
          "--menu", "100::{}m.png"},
         1,
         {"--state-save: the run ended after frame 30, before frame 100; {}s.bin not written",
          "--dump-ram: the run ended after frame 30, before frame 100; {}r.bin not written",
          "--shot-every: the run ended after frame 30, before frame 100; {}p000100.png not written",
          "--menu: the run ended after frame 30, before frame 101; {}m.png not written"}},
        {"a menu its script's keys close before its picture",
         {"--frames", "30", "--menu", "5:ua:{}m.png"},
         1,
         {"--menu: the script's keys closed the menu; {}m.png not written"}},
        {"a soundtrack that is off",
         {"--frames", "30", "--soundtrack", "{}music", "--soundtrack-dump", "{}older.wav"},
         1,
         {"--soundtrack-dump: the custom soundtrack made no sound; {}older.wav not written"}},
        {"a soundtrack whose only file is refused",
         {"--frames", "130", "--features", "custom_soundtrack", "--soundtrack", "{}noise", "--soundtrack-dump",
          "{}older.wav"},
         1,
         {"--soundtrack-dump: the custom soundtrack made no sound; {}older.wav not written"}},
        {"a run in a window",
         {"--frames", "30", "--audio-dump", "{}a.wav", "--soundtrack", "{}music", "--features", "custom_soundtrack",
          "--soundtrack-dump", "{}older.wav", "--present-test", "{}present.png"},
         2,
         {"--audio-dump: \"{}a.wav\" is written only by a run with --headless",
          "--soundtrack-dump: \"{}older.wav\" is written only by a run with --headless",
          "--present-test: \"{}present.png\" is written only by a run with --headless"},
         false},
    };
    auto fill = [&](std::string text) {
        for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, (dir_ / "").string());
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        fs::create_directories(dir_ / "noise");
        std::ofstream(dir_ / "noise" / "song.wav") << "no sound in here\n";
        std::ofstream(dir_ / "older.wav") << older;
        Words w;
        for (const std::string& a : c.args) w.args.push_back(fill(a));
        std::vector<std::string> all = {"60", BRMARK_APP, "--rom", kSet};
        if (c.headless) all.push_back("--headless");
        all.insert(all.end(), w.args.begin(), w.args.end());
        const Outcome r = Start("timeout", all);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& line : c.lines) EXPECT_EQ(Count(r.err, fill(line) + "\n"), 1u) << r.err;
        for (const char* name : {"s.bin", "r.bin", "r.bin.video", "p000100.png", "m.png", "a.wav", "present.png"})
            EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(ReadAll(dir_ / "older.wav"), older);
        EXPECT_TRUE(KeptTheRest());
    }
}

// The frames at the run's end are still within it: the state saved after
// the last frame, the menu opened before it.
TEST_F(OutputsProcess, AnOutputAtTheLastFrameIsMade) {
    Fresh();
    const Outcome r =
        Run(Args({"--state-save", kFrames + ":" + File("s.bin"), "--dump-ram", kFrames + ":" + File("r.bin"),
                  "--shot-every", kFrames + ":" + File("p"), "--menu",
                  std::to_string(std::stoi(kFrames) - 1) + "::" + File("m.png")}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& name : {std::string("s.bin"), std::string("r.bin"), "p0000" + kFrames + ".png",
                                     std::string("m.png")})
        EXPECT_TRUE(fs::is_regular_file(dir_ / name)) << name;
}

// Both sides of a game on a disk that fills up: each side's netplay log
// stops at the limit and is told once, and the game plays on to its end
// (a failed game would end with 5).
TEST_F(OutputsProcess, ANetplayLogThatFillsTheDiskIsToldAndTheGamePlaysOn) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(nettest::FreePort());
    std::string script = "trap '' XFSZ;";
    for (const char* side : {"host", "join"}) {
        fs::create_directories(dir_ / side);
        const fs::path folder = dir_ / side;
        std::string command = "prlimit --fsize=" + std::to_string(kDiskBytes) + " -- timeout 60 " + Quote(BRMARK_APP);
        for (const std::string& a :
             {std::string("--headless"), std::string("--rom"), kSet, std::string("--frames"), std::string("120"),
              std::string("--net-timeout"), std::string("20000"), std::string("--net-") + side, endpoint,
              std::string("--net-log"), (folder / "net.txt").string()})
            command += " " + Quote(a);
        command += " 2>&1 >/dev/null | cat >" + Quote((folder / "err.txt").string()) + "; echo \"${PIPESTATUS[0]}\" >" +
                   Quote((folder / "code.txt").string());
        script += " (" + command + ") &";
    }
    script += " wait";
    Start("bash", {"-c", script});
    for (const char* side : {"host", "join"}) {
        SCOPED_TRACE(side);
        const fs::path folder = dir_ / side;
        const std::string err = ReadAll(folder / "err.txt");
        EXPECT_EQ(ReadAll(folder / "code.txt"), "1\n") << err;
        EXPECT_EQ(Count(err, "--net-log: cannot write " + (folder / "net.txt").string() + ": File too large\n"), 1u)
            << err;
        EXPECT_EQ(Count(err, "cannot write"), 1u) << err;
        EXPECT_LE(fs::file_size(folder / "net.txt"), uintmax_t(kDiskBytes));
    }
}

}  // namespace
