/*
 * Fills in the one Description that the rest of the launcher asks for its texts and its work. Its
 * function members wrap the free functions here, each holding its own copy of the GameInfo or
 * switch list. A chosen path goes through check_rom_set, which both the search near a folder and
 * the description's check use, so the two agree on what is usable. At launch, build_arguments
 * turns the player's folder and toggles into the game program's words.
 */
#include "launcher/description.h"

#include <deque>

#include "board/romset/rom_list_texts.h"
#include "board/romset/romset.h"

namespace launcher {

GameInfo game_info() {
    return {"brmark",
            "Brawlmark",
            arcrun::kRomSetName,
            arcrun::kRomParentName,
            "Brawlmark",
            arcrun::kRomListProgram,
            arcrun::kRomListGraphics,
            arcrun::kRomListAudio,
            arcrun::kRomListSamples,
            ""};
}

// The result starts at state 2, so each early or failed way out only has to set a message; state 0
// is set after both steps below succeed.
FileCheck check_rom_set(const GameInfo& info, const std::string& path) {
    FileCheck result;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::status(path, ec)) || ec) {
        result.message = "It isn't there any more.";
        return result;
    }
    // Parsing fills the list that loading then needs, and && stops at the first failure, so error
    // holds the reason of the step that failed. The images are local and freed on return: loading
    // them is the test itself.
    arcrun::RomList list;
    arcrun::RomSet images;
    std::string error;
    if (arcrun::ParseRomList(info.program, info.graphics, info.audio, info.samples, info.set, info.parent, list,
                             error) &&
        arcrun::LoadRomSet(path, list, images, error)) {
        result.state = 0;
        result.message = info.full_name;
        return result;
    }
    result.message = "Not usable: " + error + ". This port needs the set " + info.set + " (" + info.full_name +
                     ")" + ". Other versions and regions of the game will not work.";
    return result;
}

// Climbs from start towards the root. From /a/b with the id brmark it tries /a/b/rom/brmark,
// /a/b/rom, /a/rom/brmark, /a/rom, /rom/brmark and /rom, and returns the first that passes the
// check. The limit of 8 counts start itself.
std::string rom_set_nearby(const GameInfo& info, const std::filesystem::path& start) {
    std::filesystem::path folder = start;
    for (int tried = 0; !folder.empty() && tried < 8; ++tried) {
        for (const std::filesystem::path& candidate : {folder / "rom" / info.id, folder / "rom"}) {
            std::error_code ec;
            if (!std::filesystem::is_directory(candidate, ec)) continue;
            if (check_rom_set(info, candidate.string()).state != 2) return candidate.string();
        }
        std::filesystem::path parent = folder.parent_path();
        // The parent of a root is the root itself, so without this the same folder would be
        // checked again until the limit. A relative path ends as an empty one, which the loop
        // condition catches.
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return "";
}

// For each name the zip comes before the unpacked folder, and the game's own set before its
// parent. Nothing is looked up on disk here, so the caller has to test that a candidate exists.
std::vector<std::filesystem::path> rom_set_candidates(const GameInfo& info, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const char* name : {info.set, info.parent}) {
        // A null or blank name would otherwise give ".zip" and the folder itself as candidates.
        if (!name || !*name) continue;
        out.push_back(folder / (std::string(name) + ".zip"));
        out.push_back(folder / name);
    }
    return out;
}

// The three paths always go in, each as an option followed by its value. The toggles and features
// follow only as the launch's state asks.
std::vector<std::string> build_arguments(const std::vector<FeatureSwitch>& switches, const Launch& launch) {
    std::vector<std::string> out = {"--rom",      launch.rom,
                                    "--eeprom",   (launch.folder / "saves" / "eeprom.bin").string(),
                                    "--settings", (launch.folder / "settings.ini").string()};
    // An empty is_on would throw when called, so without one every toggle counts as off.
    const auto on = [&](const char* key) { return launch.is_on && launch.is_on(key); };
    if (on("fullscreen")) out.push_back("--fullscreen");
    std::string features;
    // Each switch is named whether on or off, an off one with "-" before its key: a on and b off
    // give "a,-b". The game program is thus told both states rather than left to a default.
    for (const FeatureSwitch& s : switches) {
        if (!features.empty()) features += ",";
        if (!on(s.key.c_str())) features += "-";
        features += s.key;
    }
    if (!features.empty()) {
        out.push_back("--features");
        out.push_back(features);
    }
    return out;
}

// For the const char* members of the description types, which own nothing and need text that
// outlives them. Each call adds an entry, also for a text kept before.
const char* keep(std::string s) {
    static std::deque<std::string> kept;  // a deque never moves what it holds
    kept.push_back(std::move(s));
    return kept.back().c_str();
}

namespace {

Description make_description() {
    const GameInfo info = game_info();
    Description d;
    d.kind = "native port";
    d.needs_file = true;
    d.features_title = "Features";
    d.features_text = nullptr;
    d.has_presets = true;
    d.origin = "in the arcade";
    d.file_title = "ROM SET";
    d.intro =
        "Choose your own brmark.zip ROM set. The launcher reads it without changing it. Esc or F1 opens the "
        "in-game menu.";
    d.placeholder = "No ROM chosen. Choose brmark.zip.";
    d.not_set_up = "The game isn't set up yet. Open the launcher (without --play) once to choose your ROM set.";
    d.file_type_name = "ROM set (zip)";
    d.file_pattern = "zip";
    d.file_key = "rom";
    // The lambdas capture info by value because the local one is gone once this function returns,
    // while the description lives on.
    d.check = [info](const std::string& path) { return check_rom_set(info, path); };
    d.check_in_background = false;
    d.nearby = [info](const std::filesystem::path& folder) { return rom_set_nearby(info, folder); };
    d.candidates = [info](const std::filesystem::path& folder) { return rom_set_candidates(info, folder); };
    // The switch list is empty here, so build_arguments leaves out --features altogether.
    d.arguments = [switches = std::vector<FeatureSwitch>{}](const Launch& launch) {
        return build_arguments(switches, launch);
    };
    d.saves_folder = true;
    d.mute_option = "--mute";
    d.folders = {{"soundtrack", "Custom soundtrack",
                  "Your own music, played in place of the board's music while the Custom soundtrack feature is "
                  "on: a folder of music plays as a playlist, or files named as the songs.txt the game writes "
                  "there replace those songs. None chosen: the soundtrack folder in the game's own folder.",
                  "--soundtrack"}};
    d.show_preset = false;
    // The key must stay the same as the one build_arguments asks is_on for, or the toggle no
    // longer reaches the game program.
    d.toggles = {{"fullscreen", "Full screen", "F11 switches while playing.", false, nullptr}};
    d.bindings = port::BindingTable();
    d.help_title = "WHILE PLAYING";
    d.help = {{"Keys",
               "Esc, F1, the left stick's click, or Start and Select together: the in-game menu (training mode "
               "and the other modes, save states, coin, cheats, quit)   P / O: stop, one frame on   - / =: "
               "speed   Backspace: start over (training)   F5 / F9: save and load a state   F6 / F7: slot   "
               "F2: operator's test switch   F11: full screen. On a gamepad: right stick's click stops the game "
               "and starts it again, left trigger goes on a frame while it is stopped, left shoulder starts "
               "over. (A key or button given to the game above does only that.)"}};
    return d;
}

}  // namespace

// Callers may hold on to the reference: the object is built once and stays until the process ends.
const Description& describe() {
    static const Description description = make_description();  // thread-safe first use
    return description;
}

}  // namespace launcher
