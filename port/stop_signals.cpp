#include "port/stop_signals.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "shared/file_writer.h"

namespace port {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set from the handler, which may run on any of the process's threads.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStop(int signal) {
    int none = 0;
    if (g_stop.compare_exchange_strong(none, signal)) return;
    // The second: nothing more is finished, and no half-made file is left.
    recomp::RemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void CatchStopSignals() {
    // SDL would turn SIGINT and SIGTERM into a quit event, which a closed
    // window also sends, and the signal would be lost.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        // One the run was started with ignored (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    // Nothing the run prints may end it: a line to a closed pipe is lost
    // (the write fails with EPIPE), and the run goes on to its last writes.
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return g_stop.load(); }

std::string StoppedBy(int signal) {
    return "stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

}  // namespace port
