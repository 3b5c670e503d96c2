// brmark-launcher: so far the start without a window (--play); the window
// comes with the launcher's pages.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/command_line.h"

#ifdef BRMARK_LAUNCHER_SDL
#include <SDL3/SDL.h>
#endif

int main(int argc, char** argv) {
#ifdef BRMARK_LAUNCHER_SDL
    SDL_SetAppMetadata("Brawlmark", "0.1", "local.tarsisx.brmark.launcher");
#endif
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const launcher::CommandLine options = launcher::parse_command_line(words);
    if (options.play) {
        const int code = play_directly(options.id, options.extra);
#ifdef BRMARK_LAUNCHER_SDL
        SDL_Quit();
#endif
        return code;
    }
    std::fprintf(stderr, "Brawlmark: this launcher has no window yet; start it with --play\n");
    return 1;
}
