/*
 * Starts child processes, waits for them, kills them and reads their output through POSIX calls.
 * spawn builds the argument vector and then takes one of two routes, posix_spawn or, when a parent
 * death signal is asked for, fork_and_exec; both prepare the child alike, so a change to one
 * belongs in the other too. The blocking and the polling waits share decode for the code they
 * report. A wait that has reported an ending has reaped the child, and its pid must not be
 * signalled after that.
 */
#include "launcher/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>


extern char** environ;

namespace launcher::platform {

namespace {

// The same start as posix_spawn's below, by fork, for what posix_spawn
// cannot ask: the parent's death signal. Between fork and exec the child
// makes system calls only; a failure's errno comes back on a pipe that the
// exec closes.
int fork_and_exec(const Spawn& request, const char* program, char* const* argv, pid_t& pid) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = getpid();
    const char* folder = request.folder.empty() ? nullptr : request.folder.c_str();
    sigset_t all, before;
    sigfillset(&all);
    // Blocked across the fork, so that no handler of the launcher runs in the child before the
    // loop below has put the defaults back.
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t child = fork();
    if (child == 0) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &plain, nullptr);
        int failed = 0;
        // The death signal comes before the getppid check: a parent that ends after the check
        // triggers the signal, one that ended earlier shows as a changed parent.
        if (prctl(PR_SET_PDEATHSIG, request.parent_death_signal) != 0) failed = errno;
        // The launcher gone before the death signal was set: no game for it.
        else if (getppid() != parent) failed = ESRCH;
        else if (request.own_group && setpgid(0, 0) != 0) failed = errno;
        else if (request.out >= 0 && dup2(request.out, 1) < 0) failed = errno;
        else if (request.err >= 0 && dup2(request.err, 2) < 0) failed = errno;
        else if (folder && chdir(folder) != 0) failed = errno;
        if (failed == 0) {
            // With the pipe on 7, descriptors 3 to 6 and then 8 upwards are closed. On 3 there is
            // nothing below it to close, and the second call starts at 4.
            const int keep = report[1] > 2 ? report[1] : -1;
            // Everything above 2 but the report pipe, which exec closes.
            if (keep > 3) syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u);
            syscall(SYS_close_range, unsigned(keep < 0 ? 3 : keep + 1), ~0u, 0u);
            sigset_t none;
            sigemptyset(&none);
            // The mask survives exec, so it is emptied here, once the handlers are the defaults.
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
            execve(program, argv, environ);
            failed = errno;
        }
        while (write(report[1], &failed, sizeof failed) < 0 && errno == EINTR) {
        }
        // Not exit, which would run the launcher's atexit handlers and flush its copied stdio
        // buffers a second time.
        _exit(127);
    }
    const int fork_error = child < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // The parent's copy of the write end has to go before the read, which would otherwise never
    // see the end of the pipe.
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return fork_error;
    }
    // Its group is set here too, so that it is there before anyone sends to it.
    if (request.own_group) setpgid(child, child);
    int failed = 0;
    ssize_t n;
    // Waits until the child has either exec'd, which closes the pipe and gives 0 bytes, or sent
    // its errno as one whole int.
    do n = read(report[0], &failed, sizeof failed);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == ssize_t(sizeof failed) && failed != 0) {
        int status;
        // A child that failed to start is reaped here, since the caller gets no pid to wait for.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return failed;
    }
    pid = child;
    return 0;
}

}  // namespace

int spawn(const Spawn& request, pid_t& pid) {
    // A relative program would be looked up from the child's new folder.
    std::error_code ec;
    std::string program = request.folder.empty() ? request.program.string()
                                                 : std::filesystem::absolute(request.program, ec).string();
    if (ec) program = request.program.string();
    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    // argv points into program and words, so neither may change or go away before the child is
    // started.
    argv.push_back(program.data());
    std::vector<std::string> words = request.arguments;  // posix_spawn wants char*
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (request.parent_death_signal != 0) return fork_and_exec(request, program.c_str(), argv.data(), pid);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    // From here the first error sticks in rc and skips the later steps, yet both destroy calls at
    // the end still run.
    if (request.out >= 0) rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, request.out, 1);
    if (request.err >= 0) rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, request.err, 2);
    // Our own descriptors are close-on-exec already; this also drops any a
    // library opened without the flag.
    rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!request.folder.empty())
        rc = rc ? rc : posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    rc = rc ? rc : posix_spawnattr_setsigdefault(&attr, &all);
    rc = rc ? rc : posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.own_group) {
        rc = rc ? rc : posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    rc = rc ? rc : posix_spawnattr_setflags(&attr, flags);
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// SIGKILL (9) gives 137, and so does a plain exit with 137; Ending's signal field tells the two
// apart.
static int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int wait_for(pid_t pid) { return wait_for_ending(pid).code; }

Ending wait_for_ending(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid) return {decode(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        if (r < 0 && errno == EINTR) continue;
        // waitpid failed, for example because the child was already reaped: code -1 and signal 0.
        return {};
    }
}

std::string error_words(int code) {
    return std::generic_category().message(code) + " (error " + std::to_string(code) + ")";
}

std::string signal_words(int signal) {
    const char* name = strsignal(signal);
    return name ? name : "signal " + std::to_string(signal);
}

bool try_wait(pid_t pid, int& code) {
    Ending end;
    if (!try_wait(pid, end)) return false;
    code = end.code;
    return true;
}

bool try_wait(pid_t pid, Ending& end) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // A failed waitpid also counts as ended, with code -1, so that a caller polling for the end
    // does not poll forever.
    end = r == pid ? Ending{decode(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0} : Ending{};
    return true;
}

void kill_now(pid_t pid) { kill(pid, SIGKILL); }

void kill_group_now(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // one that left its group (setsid) goes all the same
}

bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool read_all(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
    bool cut = false;
    // Without a stop flag only closed and late can come back; a read error counts as closed and so
    // gives true.
    return read_bounded(fd, out, deadline, nullptr, SIZE_MAX, cut) != ReadEnd::late;
}

ReadEnd read_bounded(int fd, std::string& out, std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>* stop, size_t keep, bool& cut) {
    char block[4096];
    for (;;) {
        if (stop && stop->load()) return ReadEnd::stopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ReadEnd::late;
        pollfd p{fd, POLLIN, 0};
        // With a stop flag the wait is cut into slices of at most 50 ms, so that the flag is
        // looked at again.
        const int ready = poll(&p, 1, int(stop ? std::min<long long>(left.count(), 50) : left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ReadEnd::closed;  // nothing more can be read
        }
        if (ready == 0) continue;  // the checks above end the loop
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return ReadEnd::closed;
        // What out held on entry counts too. With keep 10, 8 bytes there and 5 read, room is 2:
        // two bytes are added and cut is set. The inner min keeps the subtraction from wrapping
        // when out is already longer than keep.
        const size_t room = keep - std::min(keep, out.size());
        out.append(block, std::min(room, size_t(n)));
        cut = cut || size_t(n) > room;
    }
}

std::filesystem::path program_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

}  // namespace launcher::platform
