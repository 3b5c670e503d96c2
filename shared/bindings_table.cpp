#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <array>

#include "shared/bindings.h"

namespace port {
namespace {

// Player 1's default key and both players' default gamepad input, in the
// order of kBoundActions. Player 2 has no default keys: the keyboard is
// player 1's until the player binds keys for player 2.
struct Defaults {
    SDL_Scancode key;
    recomp::PadInput pad;
};

constexpr recomp::PadInput Button(SDL_GamepadButton b) { return {b, -1}; }
constexpr recomp::PadInput Axis(SDL_GamepadAxis a) { return {-1, a}; }

constexpr Defaults kDefaults[kBoundActionCount] = {
    {SDL_SCANCODE_UP, Button(SDL_GAMEPAD_BUTTON_DPAD_UP)},
    {SDL_SCANCODE_DOWN, Button(SDL_GAMEPAD_BUTTON_DPAD_DOWN)},
    {SDL_SCANCODE_LEFT, Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT)},
    {SDL_SCANCODE_RIGHT, Button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)},
    {SDL_SCANCODE_A, Button(SDL_GAMEPAD_BUTTON_WEST)},
    {SDL_SCANCODE_S, Button(SDL_GAMEPAD_BUTTON_NORTH)},
    {SDL_SCANCODE_D, Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)},
    {SDL_SCANCODE_Z, Button(SDL_GAMEPAD_BUTTON_SOUTH)},
    {SDL_SCANCODE_X, Button(SDL_GAMEPAD_BUTTON_EAST)},
    {SDL_SCANCODE_C, Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)},
    {SDL_SCANCODE_1, Button(SDL_GAMEPAD_BUTTON_START)},
    {SDL_SCANCODE_5, Button(SDL_GAMEPAD_BUTTON_BACK)},
    {SDL_SCANCODE_UNKNOWN, {}},
    {SDL_SCANCODE_UNKNOWN, {}},
};

std::array<recomp::BindRow, kBoundActionCount> MakeRows() {
    std::array<recomp::BindRow, kBoundActionCount> rows{};
    for (int r = 0; r < kBoundActionCount; ++r) {
        const Defaults& d = kDefaults[r];
        rows[r] = {kBoundActions[r].key, kBoundActions[r].label, {d.key, 0}, {d.pad, d.pad}};
    }
    return rows;
}

}  // namespace

const recomp::BindTable& BindingTable() {
    static const std::array<recomp::BindRow, kBoundActionCount> rows = MakeRows();
    static const recomp::BindTable table{rows.data(), kBoundActionCount, 2};
    return table;
}

}  // namespace port
