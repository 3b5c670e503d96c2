#include "launcher/presser.h"

#include <algorithm>
#include <cstring>

#include <SDL3/SDL.h>
#include <imgui.h>

#include "launcher/app.h"

namespace {

struct KeyInput {
    char c;
    SDL_Scancode scancode;
    SDL_Keymod mod;
};
constexpr KeyInput kKeys[] = {
    {'u', SDL_SCANCODE_UP, SDL_KMOD_NONE},     {'d', SDL_SCANCODE_DOWN, SDL_KMOD_NONE},
    {'l', SDL_SCANCODE_LEFT, SDL_KMOD_NONE},   {'r', SDL_SCANCODE_RIGHT, SDL_KMOD_NONE},
    {'e', SDL_SCANCODE_RETURN, SDL_KMOD_NONE}, {'s', SDL_SCANCODE_SPACE, SDL_KMOD_NONE},
    {'x', SDL_SCANCODE_ESCAPE, SDL_KMOD_NONE}, {'f', SDL_SCANCODE_F, SDL_KMOD_LCTRL},
};

struct PadInput {
    char c;
    int button;
};
constexpr PadInput kPad[] = {
    {'A', SDL_GAMEPAD_BUTTON_SOUTH},         {'B', SDL_GAMEPAD_BUTTON_EAST},
    {'[', SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}, {']', SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER},
    {'U', SDL_GAMEPAD_BUTTON_DPAD_UP},       {'D', SDL_GAMEPAD_BUTTON_DPAD_DOWN},
    {'L', SDL_GAMEPAD_BUTTON_DPAD_LEFT},     {'R', SDL_GAMEPAD_BUTTON_DPAD_RIGHT},
};

// Pushed text-input events point at their text until the loop handles them
// on a later pass, so every typed character keeps a string of its own for
// the life of the process.
const char* lasting(char c) {
    static const char kChars[256][2] = {
#define ROW(n) {char(n), 0}
#define ROW4(n) ROW(n), ROW(n + 1), ROW(n + 2), ROW(n + 3)
#define ROW16(n) ROW4(n), ROW4(n + 4), ROW4(n + 8), ROW4(n + 12)
#define ROW64(n) ROW16(n), ROW16(n + 16), ROW16(n + 32), ROW16(n + 48)
        ROW64(0), ROW64(64), ROW64(128), ROW64(192)
#undef ROW64
#undef ROW16
#undef ROW4
#undef ROW
    };
    return kChars[static_cast<unsigned char>(c)];
}

}  // namespace

bool Presser::wants_gamepad(const std::string& script) { return script.find_first_of("UDLRAB[]") != std::string::npos; }

void Presser::type(char c) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = window_ ? SDL_GetWindowID(window_) : 0;
    e.text.text = lasting(c);
    SDL_PushEvent(&e);
}

void Presser::key(char c, bool down) {
    for (const KeyInput& k : kKeys) {
        if (k.c != c) continue;
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.windowID = window_ ? SDL_GetWindowID(window_) : 0;
        e.key.scancode = k.scancode;
        e.key.key = SDL_GetKeyFromScancode(k.scancode, SDL_KMOD_NONE, false);
        // The modifier goes up with its key, else Dear ImGui would keep
        // Ctrl held and drop every typed character after Ctrl+F.
        e.key.mod = down ? k.mod : SDL_KMOD_NONE;
        e.key.down = down;
        e.key.repeat = false;
        e.key.which = 0;
        SDL_PushEvent(&e);
        return;
    }
    for (const PadInput& p : kPad)
        if (p.c == c && pad_) SDL_SetJoystickVirtualButton(pad_, p.button, down);
}

bool Presser::step(App& app) {
    // A scripted press is held for 4 drawn frames; on a loaded machine that
    // can outlast Dear ImGui's key repeat delay, and one press would then
    // move the focus twice. While a script runs, held keys never repeat.
    ImGuiIO& io = ImGui::GetIO();
    if (!script_.empty()) {
        if (!holding_) normal_repeat_delay_ = io.KeyRepeatDelay;
        holding_ = true;
        io.KeyRepeatDelay = kNoRepeat;
    } else if (holding_) {
        holding_ = false;
        io.KeyRepeatDelay = normal_repeat_delay_;
    }
    // While the launcher is not ready the script waits where it stands, so
    // a press is never cut in two nor a character passed over; only the
    // first frames count without it.
    if (!script_.empty() && frame_ >= 10 && !app.ready_for_keys()) return false;
    const uint64_t f = frame_++;
    if (script_.empty() || f < 10) return false;
    const uint64_t phase = (f - 10) % 8;
    const char c = script_[at_];
    if (phase == 7) {
        if (++at_ >= script_.size()) {
            script_.clear();
            at_ = 0;
            frame_ = 0;
            return true;
        }
        return false;
    }
    if (phase == 0 && c == '"') {
        quoting_ = !quoting_;
    } else if (quoting_) {
        if (phase == 0) type(c);
    } else if (c >= '0' && c <= '9') {
        if (phase == 0) app.selected = std::min<int32_t>(c - '0', app.page_count() - 1);
    } else if (phase == 0 || phase == 4) {
        key(c, phase == 0);
    }
    return false;
}
