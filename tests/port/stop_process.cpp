// A headless run ended by SIGINT, SIGTERM or SIGHUP ends as after its last
// frame: the EEPROM, the recording and the hash log written whole, one line
// saying it was stopped, status 128 + the signal. A second signal ends it at
// once, by that signal, leaving no temporary file. Nothing printed to a
// closed pipe ends a run, and a signal during start-up is taken as later.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
        if (pipe_ >= 0) close(pipe_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ProgramRun::TearDown();
    }

    // Where the program's standard error goes: a file (err.txt), a pipe
    // the test reads from (pipe_), or a pipe whose reader is gone before
    // the program starts (standard output too).
    enum class Err { File, Pipe, ClosedPipe };

    // The game program in the background, with no frame limit unless the
    // words give one: it runs until a signal ends it.
    void Launch(const std::vector<std::string>& args, Err err = Err::File, const std::string& rom = kSet) {
        std::vector<std::string> words = {BRMARK_APP, "--headless", "--rom", rom};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string errFile = File("err.txt");
        // The reading end is closed in the program as it starts.
        int ends[2] = {-1, -1};
        if (err != Err::File) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int out = err == Err::ClosedPipe ? ends[1] : open("/dev/null", O_WRONLY);
            const int to = err == Err::File ? open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : ends[1];
            if (out < 0 || to < 0 || dup2(out, 1) < 0 || dup2(to, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
            unsetenv("DISPLAY");
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        if (err == Err::File) return;
        close(ends[1]);
        if (err == Err::ClosedPipe)
            close(ends[0]);
        else
            pipe_ = ends[0];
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
    int pipe_ = -1;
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

// What the run prints goes to a pipe whose reader is gone: from the start
// (`2>&1 | true`), or before Ctrl-C (`2>&1 | tee log`, tee ending first).
// The lines are lost, the run is not: its files are written whole and its
// status is what it would have been.
TEST_F(StopProcess, NothingPrintedToAClosedPipeEndsTheRun) {
    const struct {
        const char* what;
        Err err;
        int signal;  // sent once the run has frames, 0: none
        int code;
    } cases[] = {
        {"no reader from the start", Err::ClosedPipe, 0, 0},
        {"the reader gone, then Ctrl-C", Err::Pipe, SIGINT, 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::vector<std::string> args = {"--auto", "3", "--record", File("movie.txt"), "--eeprom", File("eeprom.bin"),
                                         "--hash-log", File("hash.txt"), "--audio-dump", File("sound.wav"), "--stats"};
        if (c.signal == 0) args.insert(args.end(), {"--frames", "300"});
        Launch(args, c.err);
        if (c.signal != 0) {
            ASSERT_TRUE(WaitFrames(40));
            close(pipe_);
            pipe_ = -1;
            ASSERT_EQ(kill(pid_, c.signal), 0);
        }
        const int status = Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.code);

        EXPECT_EQ(ReadAll(dir_ / "eeprom.bin").size(), 128u);
        const std::string hashes = ReadAll(dir_ / "hash.txt");
        ASSERT_FALSE(hashes.empty());
        EXPECT_EQ(hashes.back(), '\n') << "the hash log ends part way through a line";
        if (c.signal == 0) {
            EXPECT_EQ(Lines(hashes), 300u);
        }
        EXPECT_GT(ReadAll(dir_ / "sound.wav").size(), 44u);
        const Outcome replay = App({"--headless", "--rom", kSet, "--frames", std::to_string(Lines(hashes)), "--movie",
                                    File("movie.txt"), "--hash-log", File("replay.txt")});
        ASSERT_EQ(replay.code, 0) << replay.err;
        EXPECT_EQ(ReadAll(dir_ / "replay.txt"), hashes) << "the recording does not play the run back";
        for (const char* name : {"movie.txt", "eeprom.bin", "hash.txt", "sound.wav"})
            EXPECT_EQ(brmark_test::TemporariesBeside(dir_ / name), 0u) << name;
    }
}

// A signal while the run is still starting (held in its first opening of a
// ROM file) ends the run as its last frame would, as a later one does: the
// outputs written, the line said, status 130; not the process ended by it.
// The set is a copy whose openings wait for the test's leave (a permission
// event), so that the signal is there before the ROM set is read.
TEST_F(StopProcess, ASignalDuringStartUpEndsTheRunAsItsLastFrameDoes) {
    const fs::path set = dir_ / "set";
    fs::copy(kSet, set, fs::copy_options::recursive);
    const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (watch < 0) GTEST_SKIP() << "openings cannot be held here (fanotify: " << std::strerror(errno) << ")";
    // Closing the watch lets every opening it holds go on.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{watch};
    for (const auto& entry : fs::recursive_directory_iterator(set)) {
        if (entry.is_regular_file()) {
            ASSERT_EQ(fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, entry.path().c_str()), 0)
                << entry.path() << ": " << std::strerror(errno);
        }
    }

    Launch({"--record", File("movie.txt"), "--hash-log", File("hash.txt")}, Err::File, set.string());
    bool held = false;
    while (!held) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 50) == 1) {
            alignas(fanotify_event_metadata) char events[4096];
            ssize_t size = read(watch, events, sizeof events);
            ASSERT_GT(size, 0) << std::strerror(errno);
            for (auto* e = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(e, size);
                 e = FAN_EVENT_NEXT(e, size)) {
                // The program is held in its opening now: the signal comes first.
                if (!held && e->pid == pid_) {
                    ASSERT_EQ(kill(pid_, SIGINT), 0);
                }
                held = held || e->pid == pid_;
                const fanotify_response allow{e->fd, FAN_ALLOW};
                EXPECT_EQ(write(watch, &allow, sizeof allow), ssize_t(sizeof allow));
                close(e->fd);
            }
        }
        int status = 0;
        if (!held && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            FAIL() << "the program ended before reading its ROM set: " << ReadAll(dir_ / "err.txt");
        }
    }
    close(watch);
    closer.fd = -1;
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_EQ(ReadAll(dir_ / "err.txt"), "stopped by signal 2 (Interrupt)\n");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "movie.txt")) << "the recording was not written";
    EXPECT_TRUE(fs::is_regular_file(dir_ / "hash.txt"));
}

// A second signal does not wait for the run's end. Both come while the
// program is held stopped with a write under way (the sound dump, written
// as the run goes), so the second is there as the first is taken.
TEST_F(StopProcess, ASecondSignalEndsTheRunAtOnce) {
    Launch({"--auto", "3", "--record", File("movie.txt"), "--hash-log", File("hash.txt"), "--audio-dump",
            File("sound.wav")});
    ASSERT_TRUE(WaitFrames(40)) << ReadAll(dir_ / "err.txt");
    ASSERT_EQ(brmark_test::TemporariesBeside(dir_ / "sound.wav"), 1u) << "no write under way";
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
