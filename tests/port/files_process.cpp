// The game program as a real process on the test set, given what is no file
// where it reads one (a folder, a named pipe, a device of endless zeros),
// movies it cannot make sense of, and files it must write into folders that
// are not there or cannot be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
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

}  // namespace
