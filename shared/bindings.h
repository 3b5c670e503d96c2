#pragma once
// Controller bindings, compiled into both programs: the game's bindable
// actions with their default keys and gamepad inputs, the active bindings
// the window reads every frame, and the reader of the settings file's
// "keyboard1", "keyboard2", "gamepad1" and "gamepad2" sections. Keys are SDL
// scancodes and gamepad inputs SDL gamepad buttons and axes, named in the
// file as SDL names them.
#include <cstdint>
#include <string>

namespace recomp {

// One gamepad input: a button, or one of the two trigger axes (4 left,
// 5 right); -1 where not used, both -1 for none.
struct PadInput {
    int32_t button = -1;
    int32_t axis = -1;

    bool operator==(const PadInput&) const = default;
};

// One bindable action with its defaults for player 1 and player 2.
struct BindRow {
    const char* key;    // the action's key in the binding sections
    const char* label;  // shown to the player
    int32_t keys[2];    // SDL scancode, 0 for none
    PadInput pads[2];
};

struct BindTable {
    const BindRow* rows = nullptr;
    int32_t rowCount = 0;
    int32_t players = 0;
};

// Room in the active bindings; rows and players beyond it are never read.
inline constexpr int kBindPlayers = 2;
inline constexpr int kBindRows = 32;

// The active bindings. Slots beyond a table's rows and players hold 0 and
// none.
struct Bindings {
    int32_t keys[kBindPlayers][kBindRows] = {};
    PadInput pads[kBindPlayers][kBindRows];

    bool operator==(const Bindings&) const = default;
};

// The table's own defaults.
Bindings DefaultBindings(const BindTable& table);

// The table's defaults overwritten by the binding sections of the file at
// path. Never fails: a file that cannot be read gives the defaults, and
// unknown sections, keys and malformed lines are passed over.
Bindings LoadBindings(const std::string& path, const BindTable& table);

}  // namespace recomp

namespace port {

// One bindable action of the game: its key in the settings file, its label
// and the pressed bits it adds to the player's input word (bit 0 right,
// 1 left, 2 down, 3 up, 4 to 9 the attacks, 10 start, 11 coin).
struct BoundAction {
    const char* key;
    const char* label;
    uint16_t bits;
};

inline constexpr int kBoundActionCount = 14;

inline constexpr BoundAction kBoundActions[kBoundActionCount] = {
    {"up", "Up", 0x008},
    {"down", "Down", 0x004},
    {"left", "Left", 0x002},
    {"right", "Right", 0x001},
    {"lp", "Light punch", 0x010},
    {"mp", "Medium punch", 0x020},
    {"hp", "Hard punch", 0x040},
    {"lk", "Light kick", 0x080},
    {"mk", "Medium kick", 0x100},
    {"hk", "Hard kick", 0x200},
    {"start", "Start", 0x400},
    {"coin", "Coin", 0x800},
    {"ppp", "3 punches", 0x070},
    {"kkk", "3 kicks", 0x380},
};

// The game's table: the actions above in their order, two players, with the
// default keys (player 1 only) and gamepad inputs (both players). Built on
// first use and never changed.
const recomp::BindTable& BindingTable();

}  // namespace port
