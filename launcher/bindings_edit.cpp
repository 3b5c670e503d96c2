// The live binding table's edits: one binding with its swaps, the capture of
// the next key or gamepad input and the reset to the usual layout, each made
// to the table as the settings file holds it and written as the rows it
// changed into every game's settings file.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app.h"

namespace {

constexpr recomp::PadInput kNone{};

bool has_section(const recomp::Ini& ini, const std::string& name) {
    std::string_view section;
    for (const std::string& line : ini.lines)
        if (recomp::SectionLine(line, section) && section == name) return true;
    return false;
}

}  // namespace

std::string key_name(int32_t key) {
    const char* name = key != 0 ? SDL_GetScancodeName(SDL_Scancode(key)) : nullptr;
    return name && *name ? name : "none";
}

std::string pad_name(recomp::PadInput input) {
    const char* name = nullptr;
    if (input.button >= 0) name = SDL_GetGamepadStringForButton(SDL_GamepadButton(input.button));
    else if (input.axis >= 0) name = SDL_GetGamepadStringForAxis(SDL_GamepadAxis(input.axis));
    return name && *name ? name : "none";
}

std::string pad_label(const std::string& name) {
    static constexpr const char* kLabels[][2] = {
        {"a", "A / Cross (bottom)"},
        {"b", "B / Circle (right)"},
        {"x", "X / Square (left)"},
        {"y", "Y / Triangle (top)"},
        {"leftshoulder", "Left shoulder"},
        {"rightshoulder", "Right shoulder"},
        {"lefttrigger", "Left trigger"},
        {"righttrigger", "Right trigger"},
        {"dpup", "D-pad up"},
        {"dpdown", "D-pad down"},
        {"dpleft", "D-pad left"},
        {"dpright", "D-pad right"},
        {"start", "Start"},
        {"back", "Back / Select"},
        {"guide", "Guide"},
        {"leftstick", "Left stick click"},
        {"rightstick", "Right stick click"},
        {"none", "Not set"},
    };
    for (const auto& [sdl, label] : kLabels)
        if (name == sdl) return label;
    return name;
}

bool App::bind(int player, bool pad, int row, SDL_Scancode key, recomp::PadInput input) {
    const recomp::BindTable& table = description->bindings;
    if (player < 0 || player >= table.players || row < 0 || row >= table.rowCount) return false;
    return edit_bindings([&](recomp::Bindings& b) {
        if (pad) {
            if (input != kNone) {
                const recomp::PadInput previous = b.pads[player][row];
                for (int r = 0; r < table.rowCount; ++r)
                    if (r != row && b.pads[player][r] == input) b.pads[player][r] = previous;
            }
            b.pads[player][row] = input;
        } else {
            if (key != 0) {
                const int32_t previous = b.keys[player][row];
                for (int r = 0; r < table.rowCount; ++r)
                    if (r != row && b.keys[player][r] == key) b.keys[player][r] = previous;
                for (int p = 0; p < table.players; ++p)
                    if (p != player)
                        for (int r = 0; r < table.rowCount; ++r)
                            if (b.keys[p][r] == key) b.keys[p][r] = 0;
            }
            b.keys[player][row] = key;
        }
    });
}

bool App::reset_bindings(int player) {
    const recomp::BindTable& table = description->bindings;
    capture_row = -1;
    return edit_bindings([&](recomp::Bindings& b) {
        const recomp::Bindings defaults = recomp::DefaultBindings(table);
        for (int r = 0; r < table.rowCount; ++r) {
            b.keys[player][r] = defaults.keys[player][r];
            b.pads[player][r] = defaults.pads[player][r];
        }
        if (table.players > 1)
            for (int p = 0; p < table.players; ++p) {
                if (p == player) continue;
                for (int r = 0; r < table.rowCount; ++r)
                    for (int mine = 0; mine < table.rowCount; ++mine)
                        if (b.keys[p][r] != 0 && b.keys[p][r] == b.keys[player][mine]) b.keys[p][r] = 0;
            }
    });
}

size_t App::binding_source() const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->has_program()) return i;
    return 0;
}

bool App::edit_bindings(const std::function<void(recomp::Bindings&)>& edit) {
    // The table as the file holds it now (another launcher, or the game's
    // menu, may have changed other rows since), unless the file cannot be
    // read: then the session's table goes on. Changes held for the session
    // give way to the file, and the line saying so outlasts this change's
    // own save.
    FileNote& note = slots[binding_source()]->settings_note;
    const bool held = note.session_changes;
    reread_settings(*slots[binding_source()]);
    const std::string dropped = held ? note.dropped : std::string();
    const recomp::Bindings before = bindings;
    edit(bindings);
    const bool saved = save_bindings(before);
    if (!dropped.empty()) note.dropped = dropped;
    return saved;
}

bool App::save_bindings(const recomp::Bindings& before) {
    const recomp::BindTable& table = description->bindings;
    bool saved = true;
    for (auto& owned : slots) {
        Slot& slot = *owned;
        saved = change_settings(slot, [&](recomp::Ini& ini) {
            for (int p = 0; p < table.players; ++p) {
                const std::string keyboard = "keyboard" + std::to_string(p + 1);
                const std::string gamepad = "gamepad" + std::to_string(p + 1);
                // Only the rows this change touched, so that rows another
                // launcher changed meanwhile stay. A section the file lacks
                // is written whole: it is appended after a blank line, and
                // rows set into it later would land after that blank.
                const bool whole_keys = !has_section(ini, keyboard), whole_pads = !has_section(ini, gamepad);
                for (int r = 0; r < table.rowCount; ++r)
                    if (whole_keys || bindings.keys[p][r] != before.keys[p][r])
                        if (!ini.set(keyboard, table.rows[r].key, key_name(bindings.keys[p][r]))) return false;
                for (int r = 0; r < table.rowCount; ++r)
                    if (whole_pads || bindings.pads[p][r] != before.pads[p][r])
                        if (!ini.set(gamepad, table.rows[r].key, pad_name(bindings.pads[p][r]))) return false;
            }
            return true;
        });
    }
    return saved;
}

bool App::capture(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_KEY_DOWN: {
            if (event.key.repeat) return true;
            const SDL_Scancode key = event.key.scancode;
            if (key == SDL_SCANCODE_ESCAPE) {
                capture_row = -1;
            } else if (key == SDL_SCANCODE_BACKSPACE || key == SDL_SCANCODE_DELETE) {
                bind(bind_player, capture_pad, capture_row, SDL_SCANCODE_UNKNOWN, kNone);
                capture_row = -1;
            } else if (!capture_pad) {
                bind(bind_player, false, capture_row, key, kNone);
                capture_row = -1;
            }
            return true;
        }
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            if (capture_pad) bind(bind_player, true, capture_row, SDL_SCANCODE_UNKNOWN, {event.gbutton.button, -1});
            capture_row = -1;
            pad_hold = true;
            return true;
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
            if (!capture_pad || event.gaxis.value <= 16000 ||
                (event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFT_TRIGGER && event.gaxis.axis != SDL_GAMEPAD_AXIS_RIGHT_TRIGGER))
                return false;
            bind(bind_player, true, capture_row, SDL_SCANCODE_UNKNOWN, {-1, event.gaxis.axis});
            capture_row = -1;
            pad_hold = true;
            return true;
        default:
            return false;
    }
}

std::vector<SDL_JoystickID> App::listed_pads() const {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    std::vector<SDL_JoystickID> out;
    if (ids) out.assign(ids, ids + std::min(count, 4));
    SDL_free(ids);
    return out;
}

SDL_Gamepad* App::open_pad(SDL_JoystickID id) {
    // Each SDL_OpenGamepad adds a reference that is never given back, so a
    // gamepad is opened once and its handle taken from SDL afterwards.
    if (SDL_Gamepad* open = SDL_GetGamepadFromID(id)) return open;
    SDL_Gamepad* pad = SDL_OpenGamepad(id);
    if (pad && std::find(open_pads.begin(), open_pads.end(), id) == open_pads.end()) open_pads.push_back(id);
    return pad;
}
