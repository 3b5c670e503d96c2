#include "launcher/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

int spawn(const Spawn& request, pid_t& pid) {
    // A relative program would be looked up from the child's new folder.
    std::error_code ec;
    std::string program = request.folder.empty() ? request.program.string()
                                                 : std::filesystem::absolute(request.program, ec).string();
    if (ec) program = request.program.string();
    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(program.data());
    std::vector<std::string> words = request.arguments;  // posix_spawn wants char*
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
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
        const int ready = poll(&p, 1, int(stop ? std::min<long long>(left.count(), 50) : left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ReadEnd::closed;  // nothing more can be read
        }
        if (ready == 0) continue;  // the checks above end the loop
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return ReadEnd::closed;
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
