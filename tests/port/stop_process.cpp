// A headless run ended by SIGINT, SIGTERM or SIGHUP ends as after its last
// frame: the EEPROM, the recording and the hash log written whole, one line
// saying it was stopped, status 128 + the signal. A second signal ends it at
// once, by that signal, leaving no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/process_fixture.h"
#include "tests/shared/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Lines;
using port::testing::Outcome;
using port::testing::ReadAll;

class StopProcess : public port::testing::ProgramRun {
protected:
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ProgramRun::TearDown();
    }

    // The game program in the background, with no frame limit: it runs
    // until a signal ends it.
    void Launch(const std::vector<std::string>& args) {
        std::vector<std::string> words = {BRMARK_APP, "--headless", "--rom", kSet};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string err = File("err.txt");
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open("/dev/null", O_WRONLY);
            const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || to < 0 || dup2(out, 1) < 0 || dup2(to, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
            unsetenv("DISPLAY");
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
    }

    // Waits until the hash log holds `count` lines (the run has reached
    // frames); false when the program ended first.
    bool WaitFrames(size_t count) {
        while (Lines(ReadAll(dir_ / "hash.txt")) < count) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    int Wait() {
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = 0;
        return status;
    }

    pid_t pid_ = 0;
};

// Each signal on a run that records a movie and keeps an EEPROM: the files
// are whole, and the recording plays the run back hash for hash.
TEST_F(StopProcess, ASignalEndsTheRunAsItsLastFrameDoes) {
    const struct {
        int signal;
        const char* line;
    } cases[] = {
        {SIGINT, "stopped by signal 2 (Interrupt)\n"},
        {SIGTERM, "stopped by signal 15 (Terminated)\n"},
        {SIGHUP, "stopped by signal 1 (Hangup)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "saves");
        Launch({"--auto", "3", "--record", File("movie.txt"), "--eeprom", File("saves/eeprom.bin"), "--hash-log",
                File("hash.txt")});
        ASSERT_TRUE(WaitFrames(40)) << ReadAll(dir_ / "err.txt");
        ASSERT_EQ(kill(pid_, c.signal), 0);
        const int status = Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        EXPECT_EQ(ReadAll(dir_ / "err.txt"), c.line);

        EXPECT_EQ(ReadAll(dir_ / "saves/eeprom.bin").size(), 128u);
        const std::string hashes = ReadAll(dir_ / "hash.txt");
        ASSERT_FALSE(hashes.empty());
        ASSERT_EQ(hashes.back(), '\n') << "the hash log ends part way through a line";
        const Outcome replay = App({"--headless", "--rom", kSet, "--frames", std::to_string(Lines(hashes)), "--movie",
                                    File("movie.txt"), "--hash-log", File("replay.txt")});
        ASSERT_EQ(replay.code, 0) << replay.err;
        EXPECT_EQ(ReadAll(dir_ / "replay.txt"), hashes) << "the recording does not play the run back";
        for (const char* name : {"movie.txt", "saves/eeprom.bin", "hash.txt"})
            EXPECT_EQ(brmark_test::TemporariesBeside(dir_ / name), 0u) << name;
    }
}

// A second signal does not wait for the run's end. Both come while the
// program is held stopped, so the second is there as the first is taken.
TEST_F(StopProcess, ASecondSignalEndsTheRunAtOnce) {
    Launch({"--auto", "3", "--record", File("movie.txt"), "--hash-log", File("hash.txt"), "--audio-dump",
            File("sound.wav")});
    ASSERT_TRUE(WaitFrames(40)) << ReadAll(dir_ / "err.txt");
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_EQ(kill(pid_, SIGCONT), 0);
    status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status) << ":\n"
                                     << ReadAll(dir_ / "err.txt");
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Nothing of the end was written.
    EXPECT_FALSE(fs::exists(dir_ / "movie.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sound.wav"));
    for (const char* name : {"movie.txt", "sound.wav"})
        EXPECT_EQ(brmark_test::TemporariesBeside(dir_ / name), 0u) << name;
}

}  // namespace
