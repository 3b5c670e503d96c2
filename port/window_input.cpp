// The window's events and input reading: front-end keys and buttons, the
// players' words through the bindings, the Start+Back combination, the left
// trigger's frame steps and the menu's navigation.
#include <algorithm>
#include <cstdio>
#include <string>

#include "port/bindings.h"
#include "port/native_port.h"
#include "port/window.h"

namespace port {

namespace {

// Both binding tables and kBoundActions are walked with this one count, so a row means the same
// action in each and none of them may be shorter.
constexpr int kRows = 14;
// SDL reports sticks from -32768 to 32767, so a direction counts as pressed from about half way.
// The comparisons are strict: 16000 is not a press, 16001 is.
constexpr int16_t kAxisPress = 16000;

// A 0 in the table marks an empty row and is skipped, so SDL_SCANCODE_UNKNOWN never counts as
// bound. A key bound for either player loses its front-end use in HandleEvent.
bool KeyBound(SDL_Scancode key) {
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kRows; ++r)
            if (g_bindings.keys[p][r] != 0 && g_bindings.keys[p][r] == int32_t(key)) return true;
    return false;
}

// A row counts as a button only while its axis is -1; ReadInput on the other hand takes the button
// first whenever one is set.
bool ButtonBound(int button) {
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kRows; ++r)
            if (g_bindings.pads[p][r].button == button && g_bindings.pads[p][r].axis == -1) return true;
    return false;
}

// While a row binds this axis, ReadInput does not use the trigger for frame steps.
bool LeftTriggerBound() {
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kRows; ++r)
            if (g_bindings.pads[p][r].button == -1 && g_bindings.pads[p][r].axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER)
                return true;
    return false;
}

// The new state is the opposite of what SDL reports now, so it stays right when something other
// than this function changed the window.
void ToggleFullscreen(SDL_Window* window) {
    if (window) SDL_SetWindowFullscreen(window, (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0);
}

}  // namespace

// MenuKeyLeaves is asked first, and when it returns true the menu is left untouched. The
// background is fetched before Open, while the menu is still closed.
void FrontEnd::MenuKey() {
    recomp::Menu& m = port.menu.menu;
    if (port.MenuKeyLeaves()) {
        return;
    } else if (m.open) {
        m.open = false;
    } else {
        port.MenuPicture(menuBackground, menuWidth, menuHeight);
        port.menu.Open(true);
        redraw = true;
    }
}

// Handles what happens once per event; what depends on keys being held is sampled in ReadInput.
// Most front-end keys and buttons give way to a binding.
void FrontEnd::HandleEvent(const SDL_Event& event) {
    recomp::Menu& m = port.menu.menu;
    switch (event.type) {
    case SDL_EVENT_QUIT:
        running = false;
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        // The place in the list decides the player, so a new pad goes to the end and takes no
        // one's seat.
        if (SDL_Gamepad* pad = SDL_OpenGamepad(event.gdevice.which)) {
            // SDL may report a pad twice (present at start-up and added).
            if (std::find(gamepads.begin(), gamepads.end(), pad) == gamepads.end()) gamepads.push_back(pad);
        }
        break;
    case SDL_EVENT_GAMEPAD_REMOVED:
        for (auto it = gamepads.begin(); it != gamepads.end(); ++it) {
            if (SDL_GetGamepadID(*it) == event.gdevice.which) {
                SDL_CloseGamepad(*it);
                // Later pads move down one place: when player 1's pad goes, player 2's becomes
                // player 1's. The loop has to stop here because erase invalidates the iterator.
                gamepads.erase(it);
                break;
            }
        }
        break;
    case SDL_EVENT_KEY_DOWN: {
        const SDL_Scancode key = event.key.scancode;
        // Tested before the bindings, so the menu can be reached even when one of these two keys
        // is bound to a game input.
        if (key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_F1) {
            MenuKey();
            break;
        }
        if (KeyBound(key)) break;
        // Keys that test `repeat` act once per press. O does not test it, so holding it sends one
        // step per key repeat.
        const bool closed = !m.open, repeat = event.key.repeat;
        std::string error;
        switch (key) {
        case SDL_SCANCODE_TAB:
            MenuKey();
            break;
        case SDL_SCANCODE_F5:
        case SDL_SCANCODE_F9:
            // States are neither saved nor loaded during netplay or with the menu open.
            if (closed && !port.net) {
                const std::string path = port.StatePath(m.slot);
                const bool ok = key == SDL_SCANCODE_F5 ? port.SaveState(path, error) : port.LoadState(path, error);
                if (!ok) std::fprintf(stderr, "state %d: %s\n", int(m.slot), error.c_str());
            }
            break;
        case SDL_SCANCODE_F6:
            // Slots run from 1 to kStateSlots and wrap. With ten slots, say, slot 1 gives (1 + 10
            // - 2) % 10 + 1 = 10, and F7 takes slot 10 to 10 % 10 + 1 = 1.
            m.slot = ((m.slot + recomp::kStateSlots - 2) % recomp::kStateSlots) + 1;
            break;
        case SDL_SCANCODE_F7:
            m.slot = (m.slot % recomp::kStateSlots) + 1;
            break;
        case SDL_SCANCODE_P:
            if (closed && !repeat) port.Key('p', 0);
            break;
        case SDL_SCANCODE_O:
            if (closed) port.Key('o', 0);
            break;
        case SDL_SCANCODE_MINUS:
            port.Key('-', 0);
            break;
        case SDL_SCANCODE_EQUALS:
            port.Key('=', 0);
            break;
        case SDL_SCANCODE_BACKSPACE:
            if (closed && !repeat) port.Key('k', 1);
            break;
        case SDL_SCANCODE_BACKSLASH:
            if (closed && !repeat) port.Key('k', 2);
            break;
        case SDL_SCANCODE_F2:
            // F2 latches: one press sets testHeld and the next clears it, so the key need not be
            // kept down.
            port.testHeld = port.testHeld ? 0 : 1;
            break;
        case SDL_SCANCODE_F11:
            ToggleFullscreen(window);
            break;
        case SDL_SCANCODE_RETURN:
            // Without Alt nothing happens here; ReadInput picks Return up from the keyboard state.
            if (event.key.mod & SDL_KMOD_ALT) ToggleFullscreen(window);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
        const int button = event.gbutton.button;
        if (ButtonBound(button)) break;
        // The right stick and the left shoulder send the codes P and Backspace send, and like them
        // only while the menu is closed.
        if (button == SDL_GAMEPAD_BUTTON_GUIDE || button == SDL_GAMEPAD_BUTTON_LEFT_STICK)
            MenuKey();
        else if (button == SDL_GAMEPAD_BUTTON_RIGHT_STICK && !m.open)
            port.Key('p', 0);
        else if (button == SDL_GAMEPAD_BUTTON_LEFT_SHOULDER && !m.open)
            port.Key('k', 1);
        break;
    }
    default:
        break;
    }
}

// Builds one word per player from the keyboard and pads, derives the new presses and the menu
// flags from it, and writes port.inputs last, after the menu has had its say. previousInput,
// previousFlags and comboHeld carry the last call's state, so each call is one step of edge
// detection.
void FrontEnd::ReadInput() {
    recomp::Menu& m = port.menu.menu;
    const bool* keys = SDL_GetKeyboardState(nullptr);
    const bool alt = keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
    uint16_t words[2] = {0, 0};

    // Keyboard bindings are ignored while Alt is down, so Alt+Return changes the window without
    // also pressing something in the game.
    if (!alt) {
        for (int p = 0; p < 2; ++p)
            for (int r = 0; r < kRows; ++r) {
                const int32_t key = g_bindings.keys[p][r];
                // The bound value indexes SDL's key array, so the range test must come before the
                // read; 0 and negative values are empty rows.
                if (key > 0 && key < SDL_SCANCODE_COUNT && keys[key]) words[p] |= kBoundActions[r].bits;
            }
        // Return is a default for player 1 that holds only while no binding uses the key; 9 is
        // treated the same way for the service input.
        if (keys[SDL_SCANCODE_RETURN] && !KeyBound(SDL_SCANCODE_RETURN)) words[0] |= 0x400;
        port.service = keys[SDL_SCANCODE_9] && !KeyBound(SDL_SCANCODE_9) ? 1 : 0;
    }

    const bool triggerBound = LeftTriggerBound();
    bool trigger = false, combo = false;
    // Pad 0 feeds player 1 and pad 1 player 2, added to what the keyboard set. Further pads only
    // reach the menu flags below.
    for (size_t p = 0; p < gamepads.size() && p < 2; ++p) {
        SDL_Gamepad* pad = gamepads[p];
        for (int r = 0; r < kRows; ++r) {
            const recomp::PadInput in = g_bindings.pads[p][r];
            // A button wins over an axis, and an axis counts in its positive direction only. A row
            // with both negative is never down.
            const bool down = in.button >= 0 ? SDL_GetGamepadButton(pad, SDL_GamepadButton(in.button))
                              : in.axis >= 0 ? SDL_GetGamepadAxis(pad, SDL_GamepadAxis(in.axis)) > kAxisPress
                                             : false;
            if (down) words[p] |= kBoundActions[r].bits;
        }
        // The left stick steers whatever the bindings say. SDL's Y axis grows downwards, so a
        // negative value sets the up bit 0x08.
        const int16_t x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
        const int16_t y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
        if (x < -kAxisPress) words[p] |= 0x02;
        if (x > kAxisPress) words[p] |= 0x01;
        if (y < -kAxisPress) words[p] |= 0x08;
        if (y > kAxisPress) words[p] |= 0x04;
        if (!triggerBound && SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > kAxisPress) trigger = true;
        // Both buttons must be down on the same pad, and they are read directly, so binding them
        // does not disable the combination.
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_START) && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK))
            combo = true;
    }

    // The left trigger steps a paused game once at once, then every fourth
    // pass from the 28th.
    if (trigger && port.paused) {
        // Passes are counted even while the menu is open and only the step is withheld, so a
        // trigger held across the menu does not start over with a first step.
        ++stepCounter;
        if (!m.open && (stepCounter == 1 || (stepCounter > 24 && stepCounter % 4 == 0))) port.Key('o', 0);
    } else {
        stepCounter = 0;
    }
    if (gamepads.empty()) {
        stepCounter = 0;
        combo = false;
    }

    const uint16_t all = words[0] | words[1];
    uint16_t newly = all & uint16_t(~previousInput);
    // comboHeld makes this fire once per press. Outside netplay everything held goes into
    // heldMask, so the Start press does not reach the game, and `newly` is cleared so the same
    // press does not count as menu input below.
    if (combo && !comboHeld) {
        MenuKey();
        if (!port.net) {
            heldMask = all;
            newly = 0;
        }
    }
    comboHeld = combo;
    previousInput = all;

    uint32_t flags = 0;
    if ((all & 0x08) || keys[SDL_SCANCODE_UP]) flags |= recomp::Menu::kUp;
    if ((all & 0x04) || keys[SDL_SCANCODE_DOWN]) flags |= recomp::Menu::kDown;
    if ((all & 0x02) || keys[SDL_SCANCODE_LEFT]) flags |= recomp::Menu::kLeft;
    if ((all & 0x01) || keys[SDL_SCANCODE_RIGHT]) flags |= recomp::Menu::kRight;
    if (keys[SDL_SCANCODE_SPACE] || (keys[SDL_SCANCODE_RETURN] && !alt)) flags |= recomp::Menu::kConfirm;
    if (keys[SDL_SCANCODE_BACKSPACE]) flags |= recomp::Menu::kBack;
    // Every pad can work the menu, also the third and later. All sources share one set of flags,
    // so a direction held on one pad hides a new press of it on another.
    for (SDL_Gamepad* pad : gamepads) {
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_UP)) flags |= recomp::Menu::kUp;
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN)) flags |= recomp::Menu::kDown;
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT)) flags |= recomp::Menu::kLeft;
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT)) flags |= recomp::Menu::kRight;
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_SOUTH)) flags |= recomp::Menu::kConfirm;
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_EAST)) flags |= recomp::Menu::kBack;
    }

    if (m.open) {
        // previousFlags is updated with the menu closed as well, so a direction already held when
        // the menu opens does not move the selection.
        const uint32_t fresh = flags & ~previousFlags;
        bool handled = false;
        if (!combo && fresh != 0) {
            port.MenuAct(port.menu.Press(fresh));
            handled = true;
        } else if (newly != 0) {
            m.message.clear();
            handled = true;
        }
        if (handled) {
            redraw = true;
            // What closed the menu stays away from the game until let go.
            if (!m.open) heldMask = all;
        }
    }

    // A bit leaves the mask once neither player holds it. With heldMask 0x10 and a word of 0x12
    // the game gets 0x02; after 0x10 is let go, its next press gets through. The mask is shared,
    // so one player's held bit also blocks the other's.
    heldMask &= all;
    port.inputs[0] = words[0] & uint16_t(~heldMask);
    port.inputs[1] = words[1] & uint16_t(~heldMask);
    previousFlags = flags;
}

// The list is emptied because its pointers are dead once closed.
void FrontEnd::CloseGamepads() {
    for (SDL_Gamepad* pad : gamepads) SDL_CloseGamepad(pad);
    gamepads.clear();
}

}  // namespace port
