#pragma once
// Ending a run by a signal. SIGINT, SIGTERM or SIGHUP ends the run as its
// last frame does: the loops stop at the next pass, every output is written
// whole, and the status is 128 + the signal's number. A second one ends the
// process at once, by that signal, with the temporary files of the writes
// in progress removed.
// SIGPIPE is ignored: a closed pipe on standard output or error loses the
// lines written to it, never the run.
#include <string>

namespace port {

// Takes the three signals from here on, and ignores SIGPIPE (before SDL
// starts, which is told to leave them alone). Called first thing, so that a
// signal while the board is set up ends the run as well.
void CatchStopSignals();

// The first of them that came, 0 while none has.
int StopSignal();

// "stopped by signal 15 (Terminated)"
std::string StoppedBy(int signal);

}  // namespace port
