#pragma once
// The few process and descriptor calls the launcher needs, over POSIX.
// Every descriptor made here is close-on-exec, so a child started at the same
// moment from another thread never inherits it; a child gets only what a
// spawn hands it on descriptors 0 to 2.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::platform {

// How a child's standard output and error are set up: -1 keeps the
// launcher's own, any other descriptor is duplicated onto it.
struct Spawn {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // without the program's own name
    std::filesystem::path folder;        // working folder; empty keeps ours
    int out = -1;
    int err = -1;
    // A process group of its own, which kill_group_now ends with all that
    // the child started.
    bool own_group = false;
    // Sent to the child when the thread that starts it ends (with the
    // launcher, whatever ended it); 0 for none.
    int parent_death_signal = 0;
};

// Starts the child from an argv vector, never through a shell: default
// signal handling, an empty signal mask, descriptors above 2 closed.
// Returns 0 with pid set, or the errno of the failure (2 for a missing
// program).
int spawn(const Spawn& request, pid_t& pid);

// Waits for the child, retrying on EINTR. Returns its exit status, 128 plus
// the signal number when a signal ended it, or -1 when it cannot be read.
int wait_for(pid_t pid);

// How a child ended: the code as wait_for gives it, and the signal that
// ended it (0 when it exited by itself).
struct Ending {
    int code = -1;
    int signal = 0;
};
Ending wait_for_ending(pid_t pid);

// Non-blocking wait: true with code set once the child has ended.
bool try_wait(pid_t pid, int& code);
bool try_wait(pid_t pid, Ending& end);

// Ends the child at once (SIGKILL).
void kill_now(pid_t pid);
// The same for a child started in a group of its own, and everything in
// its group. Before the child is reaped: its number names the group only
// while it is not.
void kill_group_now(pid_t pid);

// A pipe, both ends close-on-exec. False when it cannot be made.
bool make_pipe(int fds[2]);

void close_fd(int& fd);

// Reads fd until the writer closes it or the deadline passes, appending to
// out. Returns false when the deadline came first.
bool read_all(int fd, std::string& out, std::chrono::steady_clock::time_point deadline);

// The same, keeping at most `keep` bytes in out (what comes after is read
// and dropped, and cut is set) and giving up within a twentieth of a second
// once *stop is set.
enum class ReadEnd { closed, late, stopped };
ReadEnd read_bounded(int fd, std::string& out, std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>* stop, size_t keep, bool& cut);

// The system's words for an error number with the number:
// "Permission denied (error 13)".
std::string error_words(int code);

// The system's name for a signal: "Killed" for 9.
std::string signal_words(int signal);

// The folder of the running program, or an empty path.
std::filesystem::path program_folder();

}  // namespace launcher::platform
