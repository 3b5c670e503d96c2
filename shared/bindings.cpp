#include "shared/bindings.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <string_view>

#include "shared/settings.h"

namespace recomp {
namespace {

// A table's players and rows as far as the active bindings have room for
// them; a larger (or negative) count must not reach past the arrays.
int Players(const BindTable& table) { return std::clamp<int32_t>(table.players, 0, kBindPlayers); }
int Rows(const BindTable& table) {
    return table.rows ? std::clamp<int32_t>(table.rowCount, 0, kBindRows) : 0;
}

int32_t KeyFromName(const std::string& value, int32_t old) {
    if (value == "none") return 0;
    const SDL_Scancode code = SDL_GetScancodeFromName(value.c_str());
    return code == SDL_SCANCODE_UNKNOWN ? old : static_cast<int32_t>(code);
}

// An unknown name leaves the action without a gamepad input.
PadInput PadFromName(const std::string& value) {
    if (value == "none") return {};
    const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(value.c_str());
    if (button != SDL_GAMEPAD_BUTTON_INVALID) return {static_cast<int32_t>(button), -1};
    const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(value.c_str());
    if (axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) {
        return {-1, static_cast<int32_t>(axis)};
    }
    return {};
}

}  // namespace

Bindings DefaultBindings(const BindTable& table) {
    Bindings out;
    for (int p = 0; p < Players(table); ++p) {
        for (int r = 0; r < Rows(table); ++r) {
            out.keys[p][r] = table.rows[r].keys[p];
            out.pads[p][r] = table.rows[r].pads[p];
        }
    }
    return out;
}

Bindings LoadBindings(const std::string& path, const BindTable& table) {
    Bindings out = DefaultBindings(table);
    Ini file(path);
    if (!file.load()) return out;

    // The section is the text after "[" up to the first "]", untrimmed, so
    // "[ keyboard1 ]" is no binding section while "[keyboard1] ; note" is.
    // The settings file's own reader sees these two lines the other way
    // round; the launcher writes plain "[keyboard1]" lines that both read.
    std::string_view section;
    std::string keyboard[kBindPlayers], gamepad[kBindPlayers];
    for (int p = 0; p < kBindPlayers; ++p) {
        keyboard[p] = "keyboard" + std::to_string(p + 1);
        gamepad[p] = "gamepad" + std::to_string(p + 1);
    }
    for (const std::string& raw : file.lines) {
        const std::string_view line = Trimmed(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            section = line.substr(1, close == std::string_view::npos ? close : close - 1);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string value(Trimmed(line.substr(equals + 1)));
        for (int p = 0; p < Players(table); ++p) {
            const bool keys = section == keyboard[p];
            if (!keys && section != gamepad[p]) continue;
            for (int r = 0; r < Rows(table); ++r) {
                if (!table.rows[r].key || key != table.rows[r].key) continue;
                if (keys) {
                    out.keys[p][r] = KeyFromName(value, out.keys[p][r]);
                } else {
                    out.pads[p][r] = PadFromName(value);
                }
            }
        }
    }
    return out;
}

}  // namespace recomp
