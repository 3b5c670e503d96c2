// The game program as a real process on the test set, given what is no file
// where it reads one (a folder, a named pipe, a device of endless zeros),
// movies it cannot make sense of, files it must write into folders that
// are not there or cannot be, outputs at files it may read later in the
// run, and names that come to lead to a file it reads while it runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/process_fixture.h"
#include "tests/shared/not_a_file.h"

namespace {

namespace fs = std::filesystem;

using brmark_test::kNotFiles;
using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class FilesProcess : public port::testing::ProgramRun {
protected:
    // The game program under a time limit, so that a read waiting on a pipe
    // fails the test (status 124) instead of hanging it.
    Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"60", BRMARK_APP, "--headless"});
        return Start("timeout", args);
    }
};

// Each place the program reads a player's file, with each kind of thing that
// is no file put there: the run is neither stopped nor ended by it, and the
// path is named on one line.
TEST_F(FilesProcess, WhatIsNoFileIsRefusedInEveryPlace) {
    struct Place {
        const char* name;
        const char* at;  // where the thing goes, below the test's folder
        std::function<std::vector<std::string>(const fs::path& dir, const std::string& at)> args;
        int code;
        const char* before;  // the line's start, before the path
        const char* after;   // what follows the reason on the line
    };
    const Place places[] = {
        {"scheduled state load", "slot.bin", [](const fs::path&, const std::string& at) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--state-load", "5:" + at};
         }, 0, "--state-load: cannot read ", "\n"},
        {"movie", "movie.txt", [](const fs::path&, const std::string& at) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--movie", at};
         }, 1, "cannot read the movie ", "\n"},
        {"EEPROM", "saves/eeprom.bin", [](const fs::path&, const std::string& at) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--eeprom", at};
         }, 0, "cannot read ", "; the EEPROM starts blank and will not be kept\n"},
        {"settings", "settings.ini", [](const fs::path&, const std::string& at) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--settings", at};
         }, 0, "features: cannot read ", "; using the defaults; changes are kept for this session only\n"},
        {"song list", "music/songs.txt", [](const fs::path& dir, const std::string&) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--features", "custom_soundtrack",
                                             "--soundtrack", (dir / "music").string()};
         }, 0, "soundtrack: cannot read ", "\n"},
        {"soundtrack ini", "music/soundtrack.ini", [](const fs::path& dir, const std::string&) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--features", "custom_soundtrack",
                                             "--soundtrack", (dir / "music").string()};
         }, 0, "soundtrack: cannot read ", "\n"},
        // The playlist's only file: the dump it was to fill is not made, and
        // the run says so and ends with 1.
        {"music file of a playlist", "music/pipe.mp3", [](const fs::path& dir, const std::string&) {
             return std::vector<std::string>{"--rom", kSet, "--frames", "10", "--features", "custom_soundtrack",
                                             "--soundtrack", (dir / "music").string(), "--soundtrack-dump", (dir / "m.wav").string()};
         }, 1, "soundtrack: cannot read ", "\n"},
    };
    for (const Place& place : places) {
        for (const auto& kind : kNotFiles) {
            SCOPED_TRACE(std::string(place.name) + ", " + kind.name);
            fs::remove_all(dir_);
            fs::create_directories(dir_ / "saves");
            fs::create_directories(dir_ / "music");
            const std::string at = File(place.at);
            ASSERT_TRUE(brmark_test::Plant(at, kind.kind));
            const Outcome r = Run(place.args(dir_, at));
            EXPECT_EQ(r.code, place.code) << r.err;
            const std::string line = place.before + at + ": " + kind.why + place.after;
            EXPECT_EQ(Count(r.err, line), 1u) << r.err;
            EXPECT_TRUE(brmark_test::StillThere(at, kind.kind));
        }
    }
}

// The ROM set: a loose file of a folder set, or the set's path itself.
TEST_F(FilesProcess, WhatIsNoFileInTheRomSetStopsTheStartAndIsNamed) {
    for (const auto& kind : kNotFiles) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(dir_ / "set");
        fs::create_directories(dir_ / "set");
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(kSet)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) fs::create_symlink(file, dir_ / "set" / file.filename());
        const std::string taken = (dir_ / "set" / files.front().filename()).string();
        ASSERT_TRUE(brmark_test::Plant(taken, kind.kind));
        Outcome r = Run({"--rom", File("set"), "--frames", "2"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(Count(r.err, taken), 1u) << r.err;

        const std::string set = File("set.zip");
        ASSERT_TRUE(brmark_test::Plant(set, kind.kind));
        r = Run({"--rom", set, "--frames", "2"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(set), std::string::npos) << r.err;
    }
}

// A movie of random bytes, or with lines it cannot read, is said so once.
TEST_F(FilesProcess, MovieLinesNotUnderstoodAreCountedOnce) {
    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += char(x >> 24);
    }
    std::ofstream(File("noise.txt"), std::ios::binary) << bytes;
    const Outcome noise = Run({"--rom", kSet, "--frames", "5", "--movie", File("noise.txt")});
    EXPECT_EQ(noise.code, 0) << noise.err;
    EXPECT_EQ(Count(noise.err, " lines of " + File("noise.txt") + " were not understood\n"), 1u) << noise.err;

    std::ofstream(File("one.txt"), std::ios::binary)
        << "# " + std::string(300, '#') + " 1 0800 0800\n\n3 0001 0000\nthree 1 0\n";
    const Outcome one = Run({"--rom", kSet, "--frames", "5", "--movie", File("one.txt")});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.err, "1 line of " + File("one.txt") + " was not understood\n");
}

// Files the program writes for the player go into folders made for them;
// a recording that cannot be written stops the start with status 1.
TEST_F(FilesProcess, FoldersAreMadeAndAnUnwritableRecordingStopsTheStart) {
    const Outcome made = Run({"--rom", kSet, "--frames", "10", "--eeprom", File("new/saves/eeprom.bin"),
                              "--state-save", "5:" + File("new/states/five.bin"), "--record",
                              File("new/movies/m.txt")});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(ReadAll(File("new/saves/eeprom.bin")).size(), 128u);
    EXPECT_EQ(ReadAll(File("new/states/five.bin")).substr(0, 4), "XSRT");
    EXPECT_EQ(ReadAll(File("new/movies/m.txt")).substr(0, 1), "#");

    std::ofstream(File("plain")) << "a file, not a folder";
    const Outcome refused = Run({"--rom", kSet, "--frames", "10", "--record", File("plain/m.txt")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Brawlmark: --record: cannot write " + File("plain/m.txt") + ": Not a directory\n");
}

// An EEPROM file of another size is not lost when the EEPROM is written.
TEST_F(FilesProcess, EepromFileOfAnotherSizeIsKeptAside) {
    const std::string eeprom = File("eeprom.bin");
    const std::string odd(129, 'x');
    std::ofstream(eeprom, std::ios::binary) << odd;
    const Outcome r = Run({"--rom", kSet, "--frames", "10", "--eeprom", eeprom});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, eeprom + " is not a 128-byte EEPROM file; kept as " + eeprom + ".bad\n");
    EXPECT_EQ(ReadAll(eeprom + ".bad"), odd);
    EXPECT_EQ(ReadAll(eeprom).size(), 128u);

    // A good file is just used and written back.
    const Outcome again = Run({"--rom", kSet, "--frames", "10", "--eeprom", eeprom});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(ReadAll(eeprom + ".bad"), odd);

    // Another of another size goes to the next free name: the first stays.
    const std::string other(7, 'y');
    std::ofstream(eeprom, std::ios::binary) << other;
    const Outcome third = Run({"--rom", kSet, "--frames", "10", "--eeprom", eeprom});
    ASSERT_EQ(third.code, 0) << third.err;
    EXPECT_EQ(third.err, eeprom + " is not a 128-byte EEPROM file; kept as " + eeprom + ".bad.2\n");
    EXPECT_EQ(ReadAll(eeprom + ".bad"), odd);
    EXPECT_EQ(ReadAll(eeprom + ".bad.2"), other);
}

// Two runs on one EEPROM file of another size: the file is set aside once,
// by whichever run writes first, and never lost.
TEST_F(FilesProcess, TwoRunsOnOneOddEepromKeepIt) {
    const std::string eeprom = File("eeprom.bin");
    const std::string odd(300, 'z');
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::error_code ec;
        for (const char* end : {"", ".bad", ".bad.2", ".bad.3"}) fs::remove(eeprom + end, ec);
        std::ofstream(eeprom, std::ios::binary) << odd;
        const std::string one = "timeout 60 " + port::testing::Quote(BRMARK_APP) + " --headless --rom " +
                                port::testing::Quote(kSet) + " --frames 10 --eeprom " +
                                port::testing::Quote(eeprom);
        const Outcome both = Start("sh", {"-c", one + " & " + one + " & wait"});
        EXPECT_EQ(both.code, 0) << both.err;
        size_t kept = 0;
        for (const char* end : {".bad", ".bad.2", ".bad.3"}) kept += ReadAll(eeprom + end) == odd;
        EXPECT_GE(kept, 1u);
        EXPECT_EQ(ReadAll(eeprom).size(), 128u);
    }
}

// An EEPROM the player made read-only is read, not written back: the run
// says so and ends with 1, since the board's settings were not kept.
TEST_F(FilesProcess, ReadOnlyEepromIsNotWrittenBack) {
    const std::string eeprom = File("eeprom.bin");
    const std::string kept(128, '\xFF');
    std::ofstream(eeprom, std::ios::binary) << kept;
    fs::permissions(eeprom, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Outcome r = Run({"--rom", kSet, "--frames", "10", "--eeprom", eeprom});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "--eeprom: cannot write " + eeprom + ": the file is read-only\n");
    EXPECT_EQ(ReadAll(eeprom), kept);
}

// An EEPROM that cannot be read is never written: a link loop in its place
// stays a link loop, and the run says once that the EEPROM is not kept.
TEST_F(FilesProcess, EepromThatCannotBeReadIsNotWritten) {
    const std::string eeprom = File("loop.bin");
    fs::create_symlink("loop.bin", eeprom);
    const Outcome r = Run({"--rom", kSet, "--frames", "10", "--eeprom", eeprom});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "cannot read " + eeprom +
                         ": Too many levels of symbolic links; the EEPROM starts blank and will not be kept\n");
    EXPECT_TRUE(fs::is_symlink(eeprom));
    EXPECT_EQ(fs::read_symlink(eeprom), "loop.bin");
}

// Every file a run may read at any time is kept from its outputs, however
// it is named: a music file soundtrack.ini names in a folder below its own
// or from the root (any ending), the pictures of --shot-every however far
// into the run, the menu's save slots, the move log beside the settings,
// the bus log the environment names, the parent's zip. Each is refused at
// the start with status 2 and one line, and the file is left as it was.
TEST_F(FilesProcess, AnOutputAtAFileTheRunMayReadIsRefused) {
    struct Row {
        const char* name;
        const char* at;  // the file at stake, below the test's folder
        std::vector<std::string> (*args)(const std::string& d);  // d: the test's folder and "/"
        const char* busLog;  // the file ARCRUN_BUS_LOG names, below the test's folder ("" for none)
        const char* said;  // the line's start and end, PATH for the file as the output names it
    };
    const Row rows[] = {
        {"a music file in a folder below", "music/sub/theme.wav",
         [](const std::string& d) {
             return std::vector<std::string>{"--soundtrack", (d + "music"), "--hash-log", (d + "music/sub/theme.wav")};
         },
         "", "--hash-log: PATH is also a music file of the soundtrack (--soundtrack); not written"},
        {"a music file from the root", "elsewhere/theme.track",
         [](const std::string& d) {
             return std::vector<std::string>{"--soundtrack", (d + "music"), "--soundtrack-dump",
                                             (d + "elsewhere/theme.track")};
         },
         "", "--soundtrack-dump: PATH is also a music file of the soundtrack (--soundtrack); not written"},
        {"the 1005th picture of a run of 1010 frames", "s001005.png",
         [](const std::string& d) {
             return std::vector<std::string>{"--frames", "1010", "--shot-every", "1:" + (d + "s"), "--movie",
                                             (d + "s001005.png")};
         },
         "", "--shot-every: PATH is also the movie (--movie); not written"},
        {"the 1005th picture of a run without --frames", "s001005.png",
         [](const std::string& d) {
             return std::vector<std::string>{"--shot-every", "1:" + (d + "s"), "--movie", (d + "s001005.png")};
         },
         "", "--shot-every: PATH is also the movie (--movie); not written"},
        {"an output named as a picture far into the run", "s001007.png",
         [](const std::string& d) {
             return std::vector<std::string>{"--frames", "1010", "--shot-every", "1:" + (d + "s"), "--hash-log",
                                             (d + "s001007.png")};
         },
         "", "--hash-log: PATH is also a screenshot (--shot-every); not written"},
        {"a save slot beside the EEPROM", "saves/state4.bin",
         [](const std::string& d) {
             return std::vector<std::string>{"--eeprom", (d + "saves/eeprom.bin"), "--record",
                                             (d + "saves/state4.bin")};
         },
         "", "--record: PATH is also a save slot of the in-game menu (--eeprom); not written"},
        {"the move log beside the settings", "config/frame_data.csv",
         [](const std::string& d) {
             return std::vector<std::string>{"--settings", (d + "config/settings.ini"), "--hash-log",
                                             (d + "config/frame_data.csv")};
         },
         "", "--hash-log: PATH is also the frame data log (--settings); not written"},
        {"the launcher's file beside the settings", "config/launcher.ini",
         [](const std::string& d) {
             return std::vector<std::string>{"--settings", (d + "config/settings.ini"), "--hash-log",
                                             (d + "config/launcher.ini")};
         },
         "", "--hash-log: PATH is also the launcher's file (--settings); not written"},
        {"the bus log at the ROM set's zip", "sets/brmark.zip",
         [](const std::string& d) { return std::vector<std::string>{"--rom", (d + "sets/brmark.zip")}; },
         "sets/brmark.zip", "ARCRUN_BUS_LOG: PATH is also a file of the ROM set (--rom); not written"},
        {"the bus log at the parent's zip", "sets/brmkp.zip",
         [](const std::string& d) { return std::vector<std::string>{"--rom", (d + "sets/brmark.zip")}; },
         "sets/brmkp.zip", "ARCRUN_BUS_LOG: PATH is also a file of the ROM set (--rom); not written"},
        {"the bus log at the movie", "movie.txt",
         [](const std::string& d) { return std::vector<std::string>{"--movie", (d + "movie.txt")}; },
         "movie.txt", "ARCRUN_BUS_LOG: PATH is also the movie (--movie); not written"},
        {"the bus log at another output", "hash.txt",
         [](const std::string& d) { return std::vector<std::string>{"--hash-log", (d + "hash.txt")}; },
         "hash.txt", "--hash-log: PATH is also the bus log (ARCRUN_BUS_LOG); not written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sets");
        fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmark.zip", dir_ / "sets/brmark.zip");
        fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmkp.zip", dir_ / "sets/brmkp.zip");
        fs::create_directories(dir_ / "music/sub");
        fs::create_directories(dir_ / "elsewhere");
        std::ofstream(File("music/soundtrack.ini"))
            << "[title]\nfile=sub/theme.wav\n[0x05]\nfile=" << File("elsewhere/theme.track") << "\n";
        for (const char* song : {"music/sub/theme.wav", "elsewhere/theme.track"})
            std::ofstream(File(song)) << "a song of the player's";
        std::ofstream(File("s001005.png")) << "10 0001 0000\n";
        std::ofstream(File("movie.txt")) << "10 0001 0000\n";
        fs::create_directories(dir_ / "saves");
        std::ofstream(File("saves/state4.bin")) << "a state of the player's";
        fs::create_directories(dir_ / "config");
        std::ofstream(File("config/frame_data.csv")) << "the player's move log";
        std::ofstream(File("config/launcher.ini")) << "[video]\nbezel=1\n";
        std::ofstream(File("hash.txt")) << "an older log";
        const std::string before = ReadAll(File(row.at));

        std::vector<std::string> args = {"60", BRMARK_APP, "--headless"};
        const std::vector<std::string> own = row.args(dir_.string() + "/");
        if (std::find(own.begin(), own.end(), "--rom") == own.end()) args.insert(args.end(), {"--rom", kSet});
        if (std::find(own.begin(), own.end(), "--frames") == own.end() &&
            std::find(own.begin(), own.end(), "--movie") == own.end())
            args.insert(args.end(), {"--frames", "5"});
        args.insert(args.end(), own.begin(), own.end());
        const std::string env = *row.busLog ? "ARCRUN_BUS_LOG=" + port::testing::Quote(File(row.busLog)) : "";
        const Outcome r = Start("timeout", args, env);
        EXPECT_EQ(r.code, 2) << r.err;
        std::string line = row.said;
        line.replace(line.find("PATH"), 4, File(row.at));
        EXPECT_EQ(Count(r.err, line), 1u) << "not said: " << line << "\n" << r.err;
        EXPECT_EQ(ReadAll(File(row.at)), before) << "changed";
    }
}

// A name that comes to lead to a file the run reads while it runs is not
// written at the end: the recording and the EEPROM replaced by links to the
// ROM set's zip, then the run stopped by a signal. The zip is as it was, and
// each refusal is said with its option and the reason; the status is the
// signal's.
TEST_F(FilesProcess, ANameThatComesToLeadToTheZipIsNotWrittenAtTheEnd) {
    fs::create_directories(dir_ / "sets");
    fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmark.zip", dir_ / "sets/brmark.zip");
    fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmkp.zip", dir_ / "sets/brmkp.zip");
    const std::string zip = File("sets/brmark.zip");
    const std::string before = ReadAll(zip);
    std::vector<std::string> words = {BRMARK_APP,  "--headless", "--rom",    zip,        "--record", File("out.mov"),
                                      "--eeprom", File("e.bin"),   "--hash-log", File("hash.txt")};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string err = File("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || to < 0 || dup2(out, 1) < 0 || dup2(to, 2) < 0) _exit(126);
        // Whatever the test was started with: a run started with the signal
        // ignored keeps ignoring it.
        signal(SIGINT, SIG_DFL);
        unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Frames have run once the hash log has a line, and the EEPROM has
    // been set by then.
    int status = 0;
    bool ended = false;
    while (!ended && port::testing::Lines(ReadAll(File("hash.txt"))) < 20) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended) FAIL() << "the run ended by itself:\n" << ReadAll(err);
    fs::create_symlink("sets/brmark.zip", dir_ / "out.mov");
    fs::create_symlink("sets/brmark.zip", dir_ / "e.bin");
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string said = ReadAll(err);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << said;
    EXPECT_TRUE(ReadAll(zip) == before) << "the zip was written";
    for (const char* option : {"--record", "--eeprom"}) {
        const std::string name = std::string(option) == "--record" ? "out.mov" : "e.bin";
        const std::string line = std::string(option) + ": cannot write " + File(name) +
                                 ": it now leads to a file of the ROM set (--rom), which this run reads\n";
        EXPECT_EQ(Count(said, line), 1u) << "not said: " << line << said;
        EXPECT_TRUE(fs::is_symlink(dir_ / name));
    }
}

}  // namespace
