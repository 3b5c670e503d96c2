#include "launcher/platform/children.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "launcher/platform/process.h"

namespace launcher::platform {

namespace {

// One launcher runs a game per served game, and has a dialog or two open;
// far fewer than these.
constexpr int kGames = 64;
constexpr int kHelpers = 64;
using Pids = std::atomic<pid_t>[kGames];
Pids g_games;
Pids g_waited;
// Games being started: their number is not known yet.
std::atomic<int> g_starting{0};

bool held_in(const Pids& table, pid_t pid) {
    for (const std::atomic<pid_t>& held : table)
        if (held.load() == pid) return true;
    return false;
}

void note_in(Pids& table, pid_t pid) {
    for (std::atomic<pid_t>& held : table) {
        pid_t empty = 0;
        if (held.compare_exchange_strong(empty, pid)) return;
    }
}

void forget_in(Pids& table, pid_t pid) {
    for (std::atomic<pid_t>& held : table) {
        pid_t was = pid;
        if (held.compare_exchange_strong(was, 0)) return;
    }
}

// "/proc/<pid>/stat" without the C library's formatting.
void stat_path(const char* pid, char* out) {
    const char head[] = "/proc/";
    const char tail[] = "/stat";
    size_t n = 0;
    for (const char* c = head; *c; ++c) out[n++] = *c;
    for (const char* c = pid; *c; ++c) out[n++] = *c;
    for (const char* c = tail; *c; ++c) out[n++] = *c;
    out[n] = 0;
}

// The parent named in a /proc stat line ("pid (name) state ppid ..."; the
// name may hold blanks and parentheses), or -1.
pid_t parent_of(const char* pid) {
    char path[64];
    stat_path(pid, path);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char line[512];
    const ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0) return -1;
    ssize_t close_at = -1;
    for (ssize_t i = 0; i < n; ++i)
        if (line[i] == ')') close_at = i;
    // ") S 1234": past the state letter to the number.
    ssize_t at = close_at + 4;
    if (close_at < 0 || at >= n) return -1;
    pid_t parent = 0;
    for (; at < n && line[at] >= '0' && line[at] <= '9'; ++at) parent = parent * 10 + (line[at] - '0');
    return parent;
}

pid_t number(const char* name) {
    pid_t value = 0;
    if (!*name) return -1;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

// The layout of what getdents64 returns.
struct Entry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

std::atomic<bool> g_forks_end{false};
pid_t g_forker = 0;

void forked_child() {
    if (!g_forks_end.load()) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forker) _exit(1);
}

}  // namespace

ForksEndWithLauncher::ForksEndWithLauncher() {
    static const bool registered = [] {
        g_forker = getpid();
        return pthread_atfork(nullptr, nullptr, forked_child) == 0;
    }();
    (void)registered;
    g_forks_end.store(true);
}

ForksEndWithLauncher::~ForksEndWithLauncher() { g_forks_end.store(false); }

int spawn_game(const Spawn& request, pid_t& pid) {
    // Held back here, a request's deadline cannot end the helpers on this
    // thread while it starts the game; on another, it waits for the note.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : {SIGALRM, SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    g_starting.fetch_add(1);
    const int rc = spawn(request, pid);
    if (rc == 0) note_in(g_games, pid);
    g_starting.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return rc;
}

void forget_game(pid_t pid) { forget_in(g_games, pid); }
void note_waited(pid_t pid) { note_in(g_waited, pid); }
void forget_waited(pid_t pid) { forget_in(g_waited, pid); }

namespace {

// Calls f(pid, parent) for every process in /proc; false when /proc cannot
// be read. System calls only.
template <typename F>
bool each_process(F f) {
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(Entry) char buffer[8192];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            const pid_t pid = number(entry->name);
            if (pid > 0) f(pid, parent_of(entry->name));
        }
    }
    close(dir);
    return true;
}

bool among(const pid_t* list, int count, pid_t pid) {
    for (int i = 0; i < count; ++i)
        if (list[i] == pid) return true;
    return false;
}

}  // namespace

void end_helpers(bool reap) {
    const int saved_errno = errno;
    const pid_t self = getpid();
    // The helpers first, then all they started and those started in turn
    // (a dialog's own children, in the launcher's process group): each is
    // stopped as it is found, so that none starts another unseen, and then
    // all are killed.
    constexpr int kTree = 256;
    pid_t tree[kTree];
    int helpers = 0;
    each_process([&](pid_t pid, pid_t parent) {
        if (parent != self) return;
        // A child seen here began before this look: once no start is under
        // way, a game among them is noted. A start held up past a second (a
        // slow disk) is not waited for longer.
        for (int tries = 0; g_starting.load() > 0 && tries < 1000; ++tries) {
            const timespec pause{0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
        if (held_in(g_games, pid) || helpers >= kHelpers) return;
        kill(pid, SIGSTOP);
        tree[helpers++] = pid;
    });
    int count = helpers;
    for (int pass = 0; pass < 16; ++pass) {
        const int before = count;
        each_process([&](pid_t pid, pid_t parent) {
            if (count < kTree && among(tree, count, parent) && !among(tree, count, pid)) {
                kill(pid, SIGSTOP);
                tree[count++] = pid;
            }
        });
        if (count == before) break;
    }
    pid_t ended[kHelpers];
    int reaping = 0;
    for (int i = 0; i < count; ++i) {
        kill(tree[i], SIGKILL);
        if (i >= helpers) continue;
        // One with a waiter of its own is reaped there: reaped here, its
        // number could go to another process before that waiter is done.
        // Its group goes too: what it started would hold its output.
        if (held_in(g_waited, tree[i])) kill(-tree[i], SIGKILL);
        else ended[reaping++] = tree[i];
    }
    // Reaped where they end at once; one held up in the kernel (a read of a
    // slow disk) is left to whoever adopts it rather than hold the launcher.
    for (int tries = 0; reap && reaping > 0 && tries < 100; ++tries) {
        for (int i = 0; i < reaping;) {
            const pid_t r = waitpid(ended[i], nullptr, WNOHANG);
            if (r == 0 || (r < 0 && errno == EINTR)) {
                ++i;
                continue;
            }
            ended[i] = ended[--reaping];  // reaped, or reaped by SDL's own wait
        }
        if (reaping > 0) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    errno = saved_errno;
}

}  // namespace launcher::platform
