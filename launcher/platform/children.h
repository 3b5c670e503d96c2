#pragma once
// The launcher's children as it ends. A game started from it goes on after
// it; every other child (the system file dialog, which SDL runs as a child
// process, or a feature listing) is part of the launcher and ends with it.
#include <sys/types.h>

namespace launcher::platform {

struct Spawn;

// Starts a game: a child that end_helpers leaves alone until forgotten.
// It is noted as it starts: end_helpers waits for a start under way (the
// signals that end the launcher are held back in the starting thread
// meanwhile), so no game is ever a child it does not know. Returns what
// spawn returns.
int spawn_game(const Spawn& request, pid_t& pid);
void forget_game(pid_t pid);

// A child that a thread of the launcher waits for itself (a feature
// listing, in a process group of its own): end_helpers ends it with its
// group but leaves the reaping to that thread.
void note_waited(pid_t pid);
void forget_waited(pid_t pid);

// Ends every child of this process that is not a noted game, and every
// process such a child started (they share the launcher's process group,
// so the group itself cannot be ended), with SIGKILL: SDL starts the dialog
// from a thread of its own, where every signal is blocked, and the dialog
// keeps SIGTERM blocked. With `reap` the ended
// children are waited for, a second at most. Only system calls: safe in a
// signal handler (there without reaping).
void end_helpers(bool reap);

// For as long as it lives, a copy of the launcher forked from any of its
// threads (SDL shows a message box from one) ends with the thread that
// forked it: it is killed when that thread ends, and ends at once when the
// launcher is gone before it could be told.
class ForksEndWithLauncher {
public:
    ForksEndWithLauncher();
    ~ForksEndWithLauncher();
    ForksEndWithLauncher(const ForksEndWithLauncher&) = delete;
    ForksEndWithLauncher& operator=(const ForksEndWithLauncher&) = delete;
};

}  // namespace launcher::platform
