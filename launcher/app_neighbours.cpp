// Stand-ins for the pages and helpers that come in files of their own (the
// features page, the controllers page with binding capture, the in-app file
// browser): each draws or does nothing yet.
#include "launcher/app.h"
#include "launcher/layout.h"

void App::features_page(float w) { layout::heading(description->features_title, nullptr, w); }

void App::controllers_page(float w) { layout::heading("Controllers", nullptr, w); }

void App::browser() {}

void App::open_browser(size_t, bool) {}

void App::list_folder(const std::string&) {}

bool App::capture(const SDL_Event&) { return false; }
