#include "launcher/platform/terminate.h"

#include <signal.h>
#include <unistd.h>

#include "launcher/platform/children.h"

namespace launcher::platform {

namespace {

struct sigaction g_previous {};
unsigned g_seconds = 3;

// Past the deadline: ended as the request asked, by SIGTERM itself, and
// the dialog with it.
void on_deadline(int) {
    end_helpers(false);
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
}

void on_terminate(int sig, siginfo_t* info, void* context) {
    alarm(g_seconds);
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
    } else if (g_previous.sa_handler == SIG_DFL) {
        on_deadline(sig);  // nobody asks the loop to quit: end now
    } else {
        g_previous.sa_handler(sig);
    }
}

}  // namespace

void end_promptly_on_terminate(unsigned seconds) {
    struct sigaction now {};
    if (sigaction(SIGTERM, nullptr, &now) != 0 || (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN))
        return;  // started with SIGTERM ignored: it stays so
    g_seconds = seconds;
    struct sigaction deadline {};
    deadline.sa_handler = on_deadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
    struct sigaction ours {};
    ours.sa_sigaction = on_terminate;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTERM, &ours, &g_previous);
}

}  // namespace launcher::platform
