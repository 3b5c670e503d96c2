// The in-app file and folder chooser: listing a folder (folders first, then
// the files of the game's type, in case-insensitive order), where it starts,
// and what a choice is handed to. Drawn by App::browser.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/ini_values.h"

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

// tolower of the "C" locale, inline: the sort calls it for every byte it
// compares, thousands of times per folder.
unsigned char lower_byte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// Folders first, then names compared as lower-cased unsigned bytes.
bool entry_before(const App::BrowseEntry& a, const App::BrowseEntry& b) {
    if (a.folder != b.folder) return a.folder;
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = lower_byte(a.name[i]), y = lower_byte(b.name[i]);
        if (x != y) return x < y;
    }
    return a.name.size() < b.name.size();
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
    if (slot < slots.size()) start = launcher::stored_path(slots[slot]->folder, slots[slot]->game_file);
    for (size_t i = 0; i < slots.size() && start.empty(); ++i)
        start = launcher::stored_path(slots[i]->folder, slots[i]->game_file);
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
        std::string name = entry.path().filename().native();  // the bytes of a POSIX name: UTF-8
        if (name.empty() || name[0] == '.') continue;
        // The type the listing already knows unless it is a link, else the
        // status with links followed.
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            browse_entries.push_back({std::move(name), true});
            continue;
        }
        if (!all) {
            // The extension by the path rules: from the last "." on; a name
            // that begins with "." was passed over above.
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            std::string extension = name.substr(dot + 1);
            for (char& c : extension) c = char(lower_byte(c));
            if (std::find(words.begin(), words.end(), extension) == words.end()) continue;
        }
        browse_entries.push_back({std::move(name), false});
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
