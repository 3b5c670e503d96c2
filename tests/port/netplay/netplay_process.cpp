// Two real headless brmark_app processes playing the test set over the
// loopback: what each side leaves behind (exit code, standard error, hash
// log, netplay log, EEPROM file) when the game runs in lockstep, when the
// sides differ, when they drift apart and when the peer never comes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/netplay/netplay_peer.h"
#include "tests/port/process_fixture.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::Quote;
using port::testing::ReadAll;

constexpr char kMismatch[] = "Netplay build, ROM, settings or initial state mismatch";
constexpr char kDivergence[] = "Netplay state divergence detected";
constexpr char kRefused[] =
    "Netplay requires exactly one host/join endpoint and normal gameplay; debug mutations and local state "
    "commands are unavailable.";

// One side of a game: its program, its own folder, its extra words.
struct Side {
    std::string program = BRMARK_APP;
    std::vector<std::string> args;
    std::string env;
};

class NetplayProcess : public port::testing::ProgramRun {
protected:
    // Starts a side in the background in folder `name` (output to out.txt
    // and err.txt there); its process id.
    pid_t Launch(const std::string& name, const Side& side, const std::vector<std::string>& args) {
        const fs::path folder = dir_ / name;
        fs::create_directories(folder);
        std::string command =
            "cd " + Quote(folder.string()) + " && exec env -u DISPLAY -u WAYLAND_DISPLAY " + side.env + " " +
            Quote(side.program);
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >out.txt 2>err.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    static int Wait(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Host, then the joiner once the host listens (or, `joinerFirst`, the
    // joiner and the host half a second after the joiner tries); both run to
    // their end. Each side gets its own hash and netplay log in its folder.
    void Play(const Side& host, const Side& join, Outcome& h, Outcome& j, uint32_t timeoutMs = 20000,
              bool joinerFirst = false) {
        const uint16_t port = nettest::FreePort();
        ASSERT_NE(port, 0);
        const std::string endpoint = nettest::Endpoint(port);
        auto words = [&](const Side& side, const char* option) {
            std::vector<std::string> all = {"--rom",     kSet,         "--headless", "--hash-log", "hash.txt",
                                            "--net-log", "net.txt",    option,       endpoint,     "--net-timeout",
                                            std::to_string(timeoutMs)};
            all.insert(all.end(), side.args.begin(), side.args.end());
            return all;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto await = [&](const char* side, const char* file, const char* text) {
            while (ReadAll(dir_ / side / file).find(text) == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        pid_t hostPid = -1, joinPid = -1;
        if (joinerFirst) {
            joinPid = Launch("join", join, words(join, "--net-join"));
            await("join", "net.txt", "connect 0 00000000");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            hostPid = Launch("host", host, words(host, "--net-host"));
        } else {
            hostPid = Launch("host", host, words(host, "--net-host"));
            // The host says it waits once it listens.
            await("host", "err.txt", "Netplay P1: Waiting for player 2");
            joinPid = Launch("join", join, words(join, "--net-join"));
        }
        h.code = Wait(hostPid);
        j.code = Wait(joinPid);
        h.err = ReadAll(dir_ / "host" / "err.txt");
        j.err = ReadAll(dir_ / "join" / "err.txt");
    }

    std::string Host(const std::string& file) const { return ReadAll(dir_ / "host" / file); }
    std::string Join(const std::string& file) const { return ReadAll(dir_ / "join" / file); }

    // A movie with different words for the two players, changing often
    // (player 2 all 0 when `second` is false).
    void WriteMovie(const fs::path& path, bool second = true) {
        std::string text = "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n";
        char line[64];
        for (unsigned f = 0; f < 600; f += 23) {
            std::snprintf(line, sizeof line, "%u %04x %04x\n", f, (f * 37) & 0x3FF, second ? (f * 91 + 5) & 0x1FF : 0);
            text += line;
        }
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string LastLine(const std::string& text) {
        const size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        const size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
};

// Each side's movie feeds its own player; both boards get the host's word
// as player 1 and the joiner's as player 2, which is what a local run of the
// same movie gives. The EEPROM the game writes stays on disk as it was.
TEST_F(NetplayProcess, TwoSidesPlayInLockstepToTheFrameLimit) {
    const fs::path movie = dir_ / "movie.txt";
    WriteMovie(movie);
    const std::string eeprom(128, '\x5A');
    for (const char* side : {"host", "join"}) {
        fs::create_directories(dir_ / side);
        std::ofstream(dir_ / side / "ee.bin", std::ios::binary) << eeprom;
    }
    // The joiner runs a copy of the program from a folder of its own.
    fs::create_directories(dir_ / "copy");
    const fs::path copy = dir_ / "copy" / "brmark_app";
    fs::copy_file(BRMARK_APP, copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);

    Side host, join;
    host.args = join.args = {"--frames", "600", "--movie", movie.string(), "--eeprom", "ee.bin"};
    join.program = copy.string();
    Outcome h, j;
    Play(host, join, h, j);
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(j.code, 0) << j.err;

    // Whole logs compared as booleans: a failure would print them.
    const std::string hashes = Host("hash.txt");
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 600);
    EXPECT_TRUE(hashes == Join("hash.txt"));
    // The netplay logs differ only in how each side began.
    const std::string hostLog = Host("net.txt"), joinLog = Join("net.txt");
    EXPECT_EQ(hostLog.substr(0, hostLog.find('\n')), "listen 0 00000000");
    EXPECT_EQ(joinLog.substr(0, joinLog.find('\n')), "connect 0 00000000");
    EXPECT_TRUE(hostLog.substr(hostLog.find('\n')) == joinLog.substr(joinLog.find('\n')));
    EXPECT_EQ(std::count(hostLog.begin(), hostLog.end(), '\n'), 603);  // start, ready, 600 frames, complete
    EXPECT_EQ(LastLine(hostLog).rfind("complete 600 ", 0), 0u) << LastLine(hostLog);
    EXPECT_EQ(Host("ee.bin"), eeprom);
    EXPECT_EQ(Join("ee.bin"), eeprom);

    // The same movie and EEPROM played locally.
    std::ofstream(File("ee.bin"), std::ios::binary) << eeprom;
    const Outcome local = App({"--rom", kSet, "--headless", "--frames", "600", "--movie", movie.string(), "--eeprom",
                               File("ee.bin"), "--hash-log", File("local.txt")});
    ASSERT_EQ(local.code, 0) << local.err;
    EXPECT_TRUE(ReadAll(File("local.txt")) == hashes);
    // ... which writes its EEPROM back, as netplay does not.
    EXPECT_NE(ReadAll(File("ee.bin")), eeprom);
}

// A joiner with no input of its own plays nothing as player 2, however the
// host's movie moves player 1.
TEST_F(NetplayProcess, JoinerWithoutInputSendsNothing) {
    const fs::path movie = dir_ / "movie.txt", alone = dir_ / "alone.txt";
    WriteMovie(movie);
    WriteMovie(alone, false);
    Side host, join;
    host.args = {"--frames", "200", "--movie", movie.string()};
    join.args = {"--frames", "200"};
    Outcome h, j;
    Play(host, join, h, j);
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(j.code, 0) << j.err;
    const Outcome local = App({"--rom", kSet, "--headless", "--frames", "200", "--movie", alone.string(),
                               "--hash-log", File("local.txt")});
    ASSERT_EQ(local.code, 0) << local.err;
    EXPECT_TRUE(ReadAll(File("local.txt")) == Join("hash.txt"));
}

// Anything that makes the two games differ from the start is refused on
// both sides as soon as they connect.
TEST_F(NetplayProcess, SidesThatDifferFailAtConnection) {
    fs::create_directories(dir_ / "copy");
    const fs::path longer = dir_ / "copy" / "brmark_app";
    fs::copy_file(BRMARK_APP, longer);
    std::ofstream(longer, std::ios::binary | std::ios::app) << '\0';
    fs::permissions(longer, fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(dir_ / "ee1.bin", std::ios::binary) << std::string(128, '\x11');
    std::ofstream(dir_ / "ee2.bin", std::ios::binary) << std::string(128, '\x22');

    struct Case {
        const char* name;
        Side host, join;
    };
    // Two soundtrack folders replacing different music codes (the test
    // set's music is 00, 04 and 05); the feature value is the same.
    const auto song = [&](const std::string& folder, const char* name) {
        fs::create_directories(dir_ / folder);
        soundtrack_test::WavSpec spec;
        spec.frames = 4410;
        spec.rate = 44100;
        soundtrack_test::Save((dir_ / folder / name).string(), soundtrack_test::MakeWav(spec));
    };
    song("songs4", "04.wav");
    song("songs5", "05.wav");
    Side plain, appended, feature, ee1, ee2, frames, music4, music5;
    plain.args = {"--frames", "60"};
    appended.program = longer.string();
    appended.args = plain.args;
    feature.args = {"--frames", "60", "--features", "arcade_timing=1"};
    ee1.args = {"--frames", "60", "--eeprom", (dir_ / "ee1.bin").string()};
    ee2.args = {"--frames", "60", "--eeprom", (dir_ / "ee2.bin").string()};
    frames.args = {"--frames", "61"};
    music4.args = {"--frames", "60", "--features", "custom_soundtrack=1", "--soundtrack", (dir_ / "songs4").string()};
    music5.args = {"--frames", "60", "--features", "custom_soundtrack=1", "--soundtrack", (dir_ / "songs5").string()};
    const Case cases[] = {
        {"a byte appended to the program", plain, appended},
        {"another feature value", plain, feature},
        {"another EEPROM", ee1, ee2},
        {"another frame limit", plain, frames},
        {"another soundtrack folder", music4, music5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome h, j;
        Play(c.host, c.join, h, j);
        EXPECT_EQ(h.code, 5);
        EXPECT_EQ(j.code, 5);
        const std::string expected = std::string(kMismatch) + " (frame 0)\n";
        EXPECT_NE(h.err.find(expected), std::string::npos) << h.err;
        EXPECT_NE(j.err.find(expected), std::string::npos) << j.err;
        EXPECT_EQ(Host("hash.txt"), "");
        fs::remove_all(dir_ / "host");
        fs::remove_all(dir_ / "join");
    }
}

// One side drawing no picture layers computes other states from the same
// start: both notice at the same frame.
TEST_F(NetplayProcess, DivergenceEndsBothSidesAtTheSameFrame) {
    Side host, join;
    host.args = join.args = {"--frames", "600"};
    join.env = "ARCRUN_LAYERS=0";
    Outcome h, j;
    Play(host, join, h, j);
    EXPECT_EQ(h.code, 5) << h.err;
    EXPECT_EQ(j.code, 5) << j.err;
    const size_t at = h.err.find(std::string(kDivergence) + " (frame ");
    ASSERT_NE(at, std::string::npos) << h.err;
    const std::string line = h.err.substr(at, h.err.find('\n', at) - at);
    EXPECT_NE(j.err.find(line + "\n"), std::string::npos) << j.err;
    EXPECT_EQ(line.find("(frame 0)"), std::string::npos) << "the handshake should pass";
}

// Run-ahead and the training aids are forced off on both sides: a side that
// asks for them plays with one that does not.
TEST_F(NetplayProcess, RunAheadAndTrainingAidsArePlayedOff) {
    Side host, join;
    host.args = {"--frames", "120", "--features", "run_ahead=1,training_health=1"};
    join.args = {"--frames", "120"};
    Outcome h, j;
    Play(host, join, h, j);
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(j.code, 0) << j.err;
    EXPECT_EQ(Host("hash.txt"), Join("hash.txt"));
    EXPECT_EQ(LastLine(Host("net.txt")).rfind("complete 120 ", 0), 0u);
}

// Both sides started together: the joiner may be refused before the host
// listens, and keeps trying.
TEST_F(NetplayProcess, JoinerStartedBeforeItsHostStillPlays) {
    Side host, join;
    host.args = join.args = {"--frames", "60"};
    Outcome h, j;
    Play(host, join, h, j, 20000, true);
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(j.code, 0) << j.err;
    EXPECT_EQ(LastLine(Join("net.txt")).rfind("complete 60 ", 0), 0u) << Join("net.txt");
    EXPECT_TRUE(Host("hash.txt") == Join("hash.txt"));
}

TEST_F(NetplayProcess, HostWithoutJoinerTimesOut) {
    const std::string endpoint = nettest::Endpoint(nettest::FreePort());
    const Outcome r = App({"--rom", kSet, "--headless", "--frames", "60", "--net-host", endpoint, "--net-timeout",
                           "300", "--eeprom", File("ee.bin")});
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("Netplay timed out waiting for peer (frame 0)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(File("ee.bin")));
}

// Options that would let one side's game differ behind the other's back are
// refused at start-up; the harmless forms of some of them are not.
TEST_F(NetplayProcess, RefusedOptionSetsExitWithTheirText) {
    const std::string endpoint = nettest::Endpoint(nettest::FreePort());
    struct Case {
        std::vector<std::string> args;
        bool refused;
    };
    const Case cases[] = {
        {{"--net-join", endpoint}, true},
        {{"--auto", "3"}, true},
        {{"--music-test", "0"}, true},
        {{"--cpu-speed", "2"}, true},
        {{"--hash-picture"}, true},
        {{"--hash-game"}, true},
        {{"--check-rewrites"}, true},
        {{"--poke", "10=1"}, true},
        {{"--keys", "5:p"}, true},
        {{"--state-save", "5:s.bin"}, true},
        {{"--state-load", "5:s.bin"}, true},
        {{"--menu", "5:x"}, true},
        {{"--record-entries", "e.txt"}, true},
        {{"--sound-test", "7"}, true},
        {{"--test-switch", "100"}, true},
        {{"--test-switch", "100:200"}, true},
        // Given empty, or with nothing to change, they do no harm.
        {{"--poke", ""}, false},
        {{"--sound-test", "0:5"}, false},
        {{"--test-switch", "100:0"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--rom", kSet, "--headless", "--frames", "10", "--net-host", endpoint,
                                         "--net-timeout", "100"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = App(args);
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        if (c.refused) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, std::string("Brawlmark: ") + kRefused + "\n");
        } else {
            // Not refused: the host starts and waits for a joiner in vain.
            EXPECT_EQ(r.code, 5) << r.err;
            EXPECT_NE(r.err.find("Netplay P1: Waiting for player 2\n"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
