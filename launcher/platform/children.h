#pragma once
// The launcher's children as it ends. A game started from it goes on after
// it; every other child (the system file dialog, which SDL runs as a child
// process, or a feature listing) is part of the launcher and ends with it.
#include <sys/types.h>

namespace launcher::platform {

// A child that is a game, left alone by end_helpers until forgotten.
void note_game(pid_t pid);
void forget_game(pid_t pid);

// A child that a thread of the launcher waits for itself (a feature
// listing): end_helpers ends it but leaves the reaping to that thread.
void note_waited(pid_t pid);
void forget_waited(pid_t pid);

// Ends every child of this process that is not a noted game, with SIGKILL:
// SDL starts the dialog from a thread of its own, where every signal is
// blocked, and the dialog keeps SIGTERM blocked. With `reap` the ended
// children are waited for, a second at most. Only system calls: safe in a
// signal handler (there without reaping).
void end_helpers(bool reap);

}  // namespace launcher::platform
