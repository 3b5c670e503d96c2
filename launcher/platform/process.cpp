#include "launcher/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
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

#include "shared/file_writer.h"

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
    rc = rc ? rc : posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

int open_log(const std::filesystem::path& path) {
    int fd;
    do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// What stands where a file should be, in the file layer's words.
const char* not_a_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

// Where a write to `path` lands: the path, or where its links lead (a
// dangling link leads to a file still to be made); false for a loop.
bool write_target(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) return false;
        target = next.is_absolute() ? next.string() : (std::filesystem::path(target).parent_path() / next).string();
    }
    errno = ELOOP;
    return false;
}

// Why the log there may not be replaced, or null when it may: the file
// layer's rule (root may write anything, so for root a file without any
// write bit is the player's "read-only").
const char* not_replaceable(const std::string& target, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return not_a_file(info.st_mode);
    if (geteuid() == 0) return (info.st_mode & 0222) ? nullptr : "the file is read-only";
    if (faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0)
        return "the file there cannot be read, so it is not written over";
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return "the file is read-only";
    return nullptr;
}

// Hex digits no other user can guess ahead.
std::string unpredictable() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(getpid()) << 32 ^ uint64_t(now.tv_sec);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

}  // namespace

NewLog open_new_log(const std::filesystem::path& path, std::string& error) {
    NewLog log;
    std::string target;
    if (!write_target(path.string(), target)) {
        error = recomp::CannotWrite(path.string(), std::strerror(errno ? errno : ELOOP));
        return log;
    }
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (const char* why = not_replaceable(target, old)) {
            error = recomp::CannotWrite(path.string(), why);
            return log;
        }
    }
    // A new file beside the log, hidden by its leading dot, under a name
    // nothing else can have taken.
    const std::filesystem::path where(target);
    const std::string stem = where.parent_path().string() + (where.has_parent_path() ? "/." : ".") +
                             where.filename().string() + ".";
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        log.temporary = stem + unpredictable() + ".tmp";
        do fd = open(log.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = recomp::CannotWrite(path.string(), std::strerror(errno ? errno : EIO));
        log.temporary.clear();
        return log;
    }
    log.fd = fd;
    log.target = target;
    return log;
}

void keep_log(NewLog& log) {
    close_fd(log.fd);
    if (log.temporary.empty()) return;
    // What took the log's place meanwhile (a pipe, a link) is not replaced.
    struct stat now {};
    const bool taken = lstat(log.target.c_str(), &now) == 0 && !S_ISREG(now.st_mode);
    if (taken || rename(log.temporary.c_str(), log.target.c_str()) != 0) unlink(log.temporary.c_str());
    log.temporary.clear();
}

void drop_log(NewLog& log) {
    close_fd(log.fd);
    if (!log.temporary.empty()) unlink(log.temporary.c_str());
    log.temporary.clear();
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
