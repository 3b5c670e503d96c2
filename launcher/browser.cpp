// The in-app file and folder chooser: listing a folder (folders first, then
// the files of the game's type, in case-insensitive order), where it starts,
// and what a choice is handed to. Drawn by App::browser.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"

#ifdef BRMARK_LAUNCHER_SDL
#include <SDL3/SDL.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_of(const std::string& utf8) { return fs::path(reinterpret_cast<const char8_t*>(utf8.c_str())); }

// Folders first, then names compared as lower-cased unsigned bytes.
bool entry_before(const App::BrowseEntry& a, const App::BrowseEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) {
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

fs::path home_folder() {
#ifdef BRMARK_LAUNCHER_SDL
    if (const char* home = SDL_GetUserFolder(SDL_FOLDER_HOME)) return path_of(home);
#endif
    std::error_code ec;
    return fs::current_path(ec);
}

}  // namespace

void App::open_browser(uint64_t slot, bool folders) {
    browse_slot = slot;
    browse_folders = folders;
    browse_option = -1;
    std::string start;
    if (slot < slots.size()) start = slots[slot]->game_file;
    for (size_t i = 0; i < slots.size() && start.empty(); ++i) start = slots[i]->game_file;
    std::error_code ec;
    const fs::path candidate = start.empty() ? fs::path() : path_of(start).parent_path();
    if (!candidate.empty() && fs::is_directory(fs::status(candidate, ec))) list_folder(candidate);
    else list_folder(home_folder());
    browse_open = true;
}

void App::list_folder(const fs::path& folder) {
    const launcher::Description& d = browse_slot < slots.size() ? *slots[browse_slot]->description : *description;
    const std::string pattern = lower(d.file_pattern ? d.file_pattern : "*");
    std::vector<std::string> words;
    for (size_t from = 0; from < pattern.size();) {
        size_t end = pattern.find(';', from);
        if (end == std::string::npos) end = pattern.size();
        words.push_back(pattern.substr(from, end - from));
        from = end + 1;
    }
    const bool all = std::find(words.begin(), words.end(), "*") != words.end();

    fs::path shown = folder.lexically_normal();
    if (!shown.has_filename() && shown.has_parent_path() && shown != shown.root_path()) shown = shown.parent_path();
    browse_path = shown;
    browse_entries.clear();

    std::error_code ec;
    fs::directory_iterator it(browse_path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = utf8_of(entry.path().filename());
        if (name.empty() || name[0] == '.') continue;
        std::error_code type_ec;
        fs::file_type type = entry.symlink_status(type_ec).type();
        if (type_ec || type == fs::file_type::symlink || type == fs::file_type::unknown)
            type = entry.status(type_ec).type();
        if (type == fs::file_type::directory) {
            browse_entries.push_back({name, true});
            continue;
        }
        if (!all) {
            std::string extension = lower(utf8_of(entry.path().extension()));
            if (extension.empty()) continue;
            extension.erase(0, 1);
            if (std::find(words.begin(), words.end(), extension) == words.end()) continue;
        }
        browse_entries.push_back({name, false});
    }
    std::sort(browse_entries.begin(), browse_entries.end(), entry_before);
    browse_fresh = true;
}

bool App::browse_has_up() const {
    return browse_path.has_parent_path() && browse_path.parent_path() != browse_path;
}

bool App::browse_carry(BrowsePick pick, size_t entry) {
    switch (pick) {
        case BrowsePick::up:
            list_folder(browse_path.parent_path());
            return false;
        case BrowsePick::use_folder: {
            const std::string folder = utf8_of(browse_path);
            if (browse_option >= 0) set_folder_choice(browse_slot, size_t(browse_option), folder);
            else find_in(folder);
            return true;
        }
        case BrowsePick::entry: {
            if (entry >= browse_entries.size()) return false;
            const BrowseEntry chosen = browse_entries[entry];
            if (chosen.folder) {
                list_folder(browse_path / path_of(chosen.name));
                return false;
            }
            if (browse_option >= 0) return false;  // a folder is being chosen: files are inert
            const std::string path = utf8_of(browse_path / path_of(chosen.name));
            if (browse_slot < slots.size()) use_game_file(browse_slot, path);
            else find_in(path);
            return true;
        }
    }
    return false;
}
