// brmark-launcher: the launcher's window, or with --play the game started
// at once without one.
#include <signal.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "launcher/app.h"
#include "launcher/command_line.h"
#include "launcher/ui.h"
#include "launcher/window.h"

int main(int argc, char** argv) {
    // Nothing it prints may end it: a closed reader of its output (a
    // terminal gone, a pipe's reader ended) is a failed write, not SIGPIPE.
    // Its children start with every signal at its default.
    signal(SIGPIPE, SIG_IGN);
    SDL_SetAppMetadata("Brawlmark", "0.1", "local.tarsisx.brmark.launcher");
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const launcher::CommandLine options = launcher::parse_command_line(words);
    if (options.play) {
        const int code = play_directly(options.id, options.extra);
        ui::stop_waking();  // the game's waiter may still be on its way out
        SDL_Quit();
        return code;
    }
    return launcher::run_window(options);
}
