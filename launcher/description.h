#pragma once
// What the launcher knows of the game it serves: its texts, its
// launcher-side options, the check of a chosen ROM set, the search for a set
// near a folder and the builder of the game program's arguments.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/bindings.h"

namespace launcher {

// The identity and file lists of the game's ROM set. The lists are blank
// separated "name:crc" entries as arcrun::ParseRomList reads them.
struct GameInfo {
    const char* id;
    const char* title;
    const char* set;
    const char* parent;
    const char* full_name;
    const char* program;
    const char* graphics;
    const char* audio;
    const char* samples;
    const char* extra;  // empty for this game; nothing reads it
};

// The result of a check: state 0 usable, 2 not usable (other values read as
// usable with a remark), and the words shown to the player.
struct FileCheck {
    int32_t state = 2;
    std::string message;
};

// The argument builder's input.
struct Launch {
    std::string rom;                  // the chosen file, UTF-8
    std::filesystem::path folder;     // the player folder
    std::function<bool(const char* key)> is_on;  // a toggle's state by key
};

struct FolderOption {
    const char* key;
    const char* label;
    const char* help;
    const char* option;
};

struct Toggle {
    const char* key;
    const char* label;
    const char* help;
    bool on_by_default;
    const char* requires_key;  // another toggle that must be on too; null: none
};

// A launcher toggle passed on to the game program as a feature of the same
// key; the two other texts are not read by the builder.
struct FeatureSwitch {
    std::string key;
    std::string label;
    std::string help;
};

struct PageContext;

// A page a description places before the standard pages.
struct Page {
    const char* name;
    void (*draw)(PageContext&);
    void (*drop)(PageContext&, const char* path);
    bool (*busy)();
};

struct Description {
    const char* kind;
    std::vector<Page> pages;
    bool needs_file;
    const char* features_title;
    const char* features_text;
    bool has_presets;
    const char* origin;
    const char* file_title;
    const char* intro;
    const char* placeholder;
    const char* not_set_up;
    const char* file_type_name;
    const char* file_pattern;
    const char* file_key;
    std::function<FileCheck(const std::string& path)> check;
    bool check_in_background;
    std::function<std::string(const std::filesystem::path& folder)> nearby;
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& folder)> candidates;
    std::function<std::vector<std::string>(const Launch&)> arguments;
    bool saves_folder;
    const char* mute_option;
    std::vector<FolderOption> folders;
    bool show_preset;
    std::vector<Toggle> toggles;
    recomp::BindTable bindings;  // the game's bindable actions
    const char* help_title;
    std::vector<std::pair<const char*, const char*>> help;
};

// The served game's description, built once on first use.
const Description& describe();

// This game's identity and compiled-in file lists.
GameInfo game_info();

// Loads the whole set at path (zip or folder) and throws the images away.
FileCheck check_rom_set(const GameInfo& info, const std::string& path);

// An unpacked set in a "rom" folder at start or up to 7 folders above it;
// "" when none is usable.
std::string rom_set_nearby(const GameInfo& info, const std::filesystem::path& start);

// The file names the game finder tries in a folder.
std::vector<std::filesystem::path> rom_set_candidates(const GameInfo& info, const std::filesystem::path& folder);

// The game program's arguments for a launch.
std::vector<std::string> build_arguments(const std::vector<FeatureSwitch>& switches, const Launch& launch);

// Keeps s until the process ends and returns its lasting text.
const char* keep(std::string s);

}  // namespace launcher
