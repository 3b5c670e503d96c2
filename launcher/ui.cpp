#include "launcher/ui.h"

#include <algorithm>
#include <atomic>

#ifdef BRMARK_LAUNCHER_SDL
#include <SDL3/SDL.h>
#endif

namespace ui {

namespace {
std::atomic<int> g_language{0};
}

void set_language(int language) { g_language.store(std::clamp(language, 0, 4)); }

int language() { return g_language.load(); }

void wake() {
#ifdef BRMARK_LAUNCHER_SDL
    SDL_Event event{};
    event.type = SDL_EVENT_USER;
    SDL_PushEvent(&event);
#endif
}

}  // namespace ui
