// brmark_app driven without a player: movies recorded and replayed, made-up
// input, the --keys script, run-ahead and the sound test, judged by the hash
// logs, sound dumps and files the runs leave.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;

class MovieProcess : public port::testing::ProgramRun {
protected:
    // A clean headless run with a hash log; the log's text.
    std::string Hashes(const std::string& name, std::vector<std::string> args) {
        const std::string log = File(name);
        std::vector<std::string> all = {"--rom", kSet, "--headless", "--cpu", "interp", "--hash-log", log};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome r = App(all);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return ReadAll(log);
    }
};

TEST_F(MovieProcess, RecordedMadeUpInputReplaysToTheSameHashes) {
    const std::string made = Hashes("auto.txt", {"--frames", "300", "--auto", "7", "--record", File("m.txt")});
    ASSERT_EQ(std::count(made.begin(), made.end(), '\n'), 300);
    const std::string movie = ReadAll(File("m.txt"));
    std::istringstream lines(movie);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "# arcrun input movie: frame player1 player2 (pressed bits, hex)");
    unsigned long long last = 0;
    int entries = 0;
    while (std::getline(lines, line)) {
        unsigned long long frame = 0;
        unsigned p1 = 0, p2 = 0;
        char again[64];
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu %x %x", &frame, &p1, &p2), 3) << line;
        std::snprintf(again, sizeof again, "%llu %04x %04x", frame, p1, p2);
        EXPECT_EQ(line, again);
        EXPECT_TRUE(entries == 0 ? frame == 0 : frame > last) << line;
        last = frame;
        ++entries;
    }
    EXPECT_GT(entries, 20);

    // The same seed makes the same run; a replay of its movie too, and a
    // recording of that replay is the movie again.
    EXPECT_EQ(Hashes("auto2.txt", {"--frames", "300", "--auto", "7"}), made);
    EXPECT_EQ(Hashes("replay.txt", {"--frames", "300", "--movie", File("m.txt"), "--record", File("m2.txt")}), made);
    EXPECT_EQ(ReadAll(File("m2.txt")), movie);
    EXPECT_NE(Hashes("other.txt", {"--frames", "300", "--auto", "8"}), made);

    // Made up from frame 200 only: the first 200 frames are those of a run
    // without input.
    const std::string late = Hashes("late.txt", {"--frames", "300", "--auto", "7:200"});
    const std::string still = Hashes("still.txt", {"--frames", "300"});
    EXPECT_EQ(late.substr(0, late.find("\n201 ")), still.substr(0, still.find("\n201 ")));
    EXPECT_NE(late, still);
}

// A movie whose lines end in a lone CR (as some editors save text) plays as
// the same movie with LF line ends does.
TEST_F(MovieProcess, MovieWithCarriageReturnLineEndsPlays) {
    const std::string made = Hashes("auto.txt", {"--frames", "300", "--auto", "7", "--record", File("m.txt")});
    std::string cr = ReadAll(File("m.txt"));
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    std::ofstream(File("cr.txt"), std::ios::binary) << cr;
    EXPECT_EQ(Hashes("cr_replay.txt", {"--frames", "300", "--movie", File("cr.txt")}), made);
}

TEST_F(MovieProcess, MovieFilesThatCannotBeReadOrWritten) {
    Outcome r = App({"--rom", kSet, "--headless", "--frames", "2", "--movie", File("none.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot read the movie " + File("none.txt")), std::string::npos) << r.err;

    // A recording that could not be written stops the start, before the
    // session it would lose (a file stands where its folder should be).
    std::ofstream(File("no")) << "a file";
    const std::string lost = File("no/folder/m.txt");
    r = App({"--rom", kSet, "--headless", "--frames", "2", "--record", lost});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Brawlmark: --record: cannot write " + lost + ": Not a directory\n");
}

// The board has two players, and the command line takes no more.
TEST_F(MovieProcess, MadeUpInputForOnePlayerRunsCleanAndDiffers) {
    const std::string one = Hashes("one.txt", {"--frames", "200", "--auto", "7:0:1"});
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 200);
    EXPECT_NE(one, Hashes("two.txt", {"--frames", "200", "--auto", "7:0:2"}));
}

TEST_F(MovieProcess, PausingByScriptStopsTicksNotTheGamesCourse) {
    EXPECT_EQ(Hashes("keys.txt", {"--frames", "120", "--keys", "0:p,60:p"}),
              Hashes("plain.txt", {"--frames", "120"}));
}

TEST_F(MovieProcess, RunAheadKeepsHashesAndSoundOfTheRealFrames) {
    const std::string plain = Hashes("plain.txt", {"--frames", "150", "--auto", "3", "--audio-dump", File("plain.wav")});
    const std::string ahead = Hashes("ahead.txt", {"--frames", "150", "--auto", "3", "--features", "run_ahead=2",
                                                   "--audio-dump", File("ahead.wav")});
    EXPECT_EQ(ahead, plain);
    const std::string sound = ReadAll(File("plain.wav"));
    ASSERT_GT(sound.size(), 44u + 4 * 150 * 400);
    EXPECT_TRUE(ReadAll(File("ahead.wav")) == sound);
}

TEST_F(MovieProcess, SoundTestOnTheDriverRunsClean) {
    const std::string a = Hashes("a.txt", {"--frames", "3000", "--sound", "driver", "--sound-test", "5:7"});
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 3000);
    EXPECT_EQ(Hashes("b.txt", {"--frames", "600", "--sound", "driver", "--sound-test", "5:7"}),
              a.substr(0, a.find("\n601 ") + 1));
    EXPECT_NE(Hashes("c.txt", {"--frames", "600", "--sound", "driver", "--sound-test", "6:7"}),
              a.substr(0, a.find("\n601 ") + 1));
}

}  // namespace
