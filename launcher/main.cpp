// brmark-launcher: the launcher's window, or with --play the game started
// at once without one.
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "launcher/app.h"
#include "launcher/command_line.h"
#include "launcher/ui.h"
#include "launcher/window.h"

int main(int argc, char** argv) {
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
