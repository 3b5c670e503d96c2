// The stop signals in a process of their own: the first is noted for the
// loops, one the process was started with ignored stays ignored, and a
// second ends the process by that signal with the temporary file of a write
// in progress removed and its target as it was. A write to a closed pipe
// fails rather than ending the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "port/stop_signals.h"
#include "shared/file_writer.h"
#include "tests/shared/temp_folder.h"

namespace port {
namespace {

// What the child found wrong, as its exit status.
enum Fault { kNoteMissed = 10, kIgnoredTaken, kOpenFailed, kNoTemporary, kLived, kPipeWritten };

TEST(StopSignals, TheSecondEndsTheProcessAndRemovesTheTemporaryFile) {
    brmark_test::TempFolder folder;
    const std::filesystem::path target = folder / "state.bin";
    brmark_test::PutBytes(target, "the player's older state");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        CatchStopSignals();
        raise(SIGHUP);
        if (StopSignal() != 0) _exit(kIgnoredTaken);
        int ends[2];
        if (pipe(ends) != 0) _exit(kOpenFailed);
        close(ends[0]);
        if (write(ends[1], "lost", 4) != -1 || errno != EPIPE) _exit(kPipeWritten);
        recomp::FileWriter writer;
        std::string error;
        if (!writer.Open(target.string(), error) || !writer.Write("half a new state")) _exit(kOpenFailed);
        if (brmark_test::TemporariesBeside(target) != 1) _exit(kNoTemporary);
        raise(SIGINT);
        if (StopSignal() != SIGINT) _exit(kNoteMissed);
        raise(SIGTERM);
        _exit(kLived);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's fault " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(brmark_test::ReadBytes(target), "the player's older state");
    EXPECT_EQ(brmark_test::TemporariesBeside(target), 0u);
}

}  // namespace
}  // namespace port
