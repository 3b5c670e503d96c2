#include "launcher/platform/terminate.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "launcher/platform/children.h"

namespace launcher::platform {

namespace {

constexpr int kRequests[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = int(sizeof kRequests / sizeof kRequests[0]);

struct sigaction g_previous[kCount] {};
unsigned g_seconds = 3;
// The first request's signal; 0 before any.
std::atomic<int> g_asked{0};
// --play: the game the requests go to; 0 while none is named, and what
// was there before passing began.
std::atomic<pid_t> g_game{0};
// What --play passes on: the requests, then the terminal's other keys.
constexpr int kPassed[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int kPassedCount = int(sizeof kPassed / sizeof kPassed[0]);
struct sigaction g_before_passing[kPassedCount] {};
sigset_t g_mask_before;
// A message box's time: what was there before.
constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction g_before_ending[4] {};

int index_of(int sig) {
    for (int i = 0; i < kCount; ++i)
        if (kRequests[i] == sig) return i;
    return -1;
}

// The helpers (a file dialog that blocks SIGTERM) end, then the launcher
// by `sig` itself.
void end_with_helpers(int sig) {
    end_helpers(false);
    signal(sig, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
}

// Past the deadline: ended as the request asked, by its own signal.
void on_deadline(int) { end_with_helpers(g_asked.load()); }

void on_request(int sig, siginfo_t* info, void* context) {
    int none = 0;
    if (g_asked.compare_exchange_strong(none, sig)) alarm(g_seconds);
    const int i = index_of(sig);
    if (i < 0) return;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
    // SDL's handler puts itself back in place: ours again, for the next.
    struct sigaction ours {};
    ours.sa_sigaction = on_request;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(sig, &ours, nullptr);
}

bool ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void pass_on(int sig) {
    const int saved_errno = errno;
    const pid_t game = g_game.load();
    if (game > 0) kill(game, sig);
    if (sig == SIGTSTP) {
        // The game is stopped first; then the launcher, as the key asks, so
        // that the shell sees the job stopped. Continued, the handler is
        // put back.
        struct sigaction stop {}, ours {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGTSTP, &stop, &ours);
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
        raise(SIGTSTP);
        pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
        sigaction(SIGTSTP, &ours, nullptr);
    }
    errno = saved_errno;
}

sigset_t passed() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kPassed) sigaddset(&set, sig);
    return set;
}

}  // namespace

void end_promptly_on_request(unsigned seconds) {
    g_seconds = seconds;
    struct sigaction deadline {};
    deadline.sa_handler = on_deadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
    struct sigaction ours {};
    ours.sa_sigaction = on_request;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int i = 0; i < kCount; ++i) {
        struct sigaction now {};
        if (sigaction(kRequests[i], nullptr, &now) != 0 || ignored(now)) continue;
        g_previous[i] = now;
        sigaction(kRequests[i], &ours, nullptr);
    }
}

bool end_requested() { return g_asked.load() != 0; }
int end_signal() { return g_asked.load(); }

PassOnRequests::PassOnRequests() {
    const sigset_t held = passed();
    pthread_sigmask(SIG_BLOCK, &held, &g_mask_before);
    struct sigaction passing {};
    passing.sa_handler = pass_on;
    passing.sa_flags = SA_RESTART;
    // One at a time: a stop is not overtaken by the continue that ends it.
    passing.sa_mask = held;
    for (int i = 0; i < kPassedCount; ++i) {
        sigaction(kPassed[i], nullptr, &g_before_passing[i]);
        if (!ignored(g_before_passing[i])) sigaction(kPassed[i], &passing, nullptr);
    }
}

PassOnRequests::~PassOnRequests() {
    const sigset_t held = passed();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    g_game.store(0);
    for (int i = 0; i < kPassedCount; ++i) sigaction(kPassed[i], &g_before_passing[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &g_mask_before, nullptr);
}

void PassOnRequests::pass_to(pid_t game) {
    g_game.store(game);
    const sigset_t held = passed();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

EndHelpersOnRequest::EndHelpersOnRequest() {
    struct sigaction ending {};
    ending.sa_handler = end_with_helpers;
    sigemptyset(&ending.sa_mask);
    for (int i = 0; i < 4; ++i) {
        sigaction(kEnding[i], nullptr, &g_before_ending[i]);
        if (!ignored(g_before_ending[i])) sigaction(kEnding[i], &ending, nullptr);
    }
}

EndHelpersOnRequest::~EndHelpersOnRequest() {
    for (int i = 0; i < 4; ++i) sigaction(kEnding[i], &g_before_ending[i], nullptr);
}

}  // namespace launcher::platform
