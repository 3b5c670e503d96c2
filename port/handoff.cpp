#include "port/handoff.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "port/platform/launcher.h"
#include "shared/settings.h"

namespace port {

namespace {

// Anything at the path, of any kind, counts.
bool Present(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

bool HandOffToLauncher() {
    const char* base = SDL_GetBasePath();
    if (!base) return false;
    const std::string folder = base;
    // The game's own launcher first; a generic one serves many games and
    // is told which.
    std::string path = folder + platform::LauncherFile("brmark-launcher");
    const char* app = "Brawlmark";
    const char* section = "game";
    bool generic = false;
    if (!Present(path)) {
        path = folder + platform::LauncherFile("arcrun-launcher");
        if (!Present(path)) return false;
        app = "Arcrun";
        section = "game.brmark";
        generic = true;
    }

    std::string rom;
    if (char* pref = SDL_GetPrefPath("", app)) {
        recomp::Ini ini(std::filesystem::path(std::string(pref) + "launcher.ini"));
        SDL_free(pref);
        ini.load();
        rom = ini.get(section, "rom");
    }

    std::vector<std::string> words = {path};
    if (generic) {
        words.push_back(rom.empty() ? "--page" : "--play");
        words.push_back("brmark");
    } else if (!rom.empty()) {
        words.push_back("--play");
    }
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    args.push_back(nullptr);

    SDL_Process* process = SDL_CreateProcess(args.data(), false);
    if (!process) return false;
    // The launcher runs on by itself; nothing waits for it.
    SDL_DestroyProcess(process);
    return true;
}

}  // namespace port
