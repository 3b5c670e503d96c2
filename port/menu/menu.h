#pragma once
// The game program's in-game menu: the menu widget filled from the feature
// registry on every opening, its answers turned into the port's actions, and
// the menu's slow-motion speed.
#include <cstdint>

#include "port/menu/menu_widget.h"

namespace port {

class Menu {
public:
    // What the menu asks the port to do.
    enum Action : int {
        None = 0,
        SaveState = 1,
        LoadState = 2,
        InsertCoin = 3,
        PlayerTwoStart = 4,
        TestMenu = 5,
        Reset = 6,
        GameCommand = 7,
        Quit = 8,
    };

    // The widget knows the speed names from the start, so the speed keys
    // work before the menu has ever been opened.
    Menu();
    // The configuration's sound switch refers to this object.
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    bool muted = false;
    recomp::Menu menu;
    int64_t command = 0;  // registry position of the command chosen last

    // Builds the configuration from the registry and opens the widget;
    // `states` adds the save-state rows.
    void Open(bool states);
    // One step from a player's pressed-bits word (scripted menu input).
    Action Buttons(unsigned short input);
    // One step from menu flags (window keys and gamepads).
    Action Press(unsigned int flags);

    // The slow-motion divisor in force: the game's own or the menu speed's,
    // whichever is larger.
    int SlowBy() const;
    // Chooses the menu speed for a divisor (the speed keys).
    void SetSlowBy(int divisor);
};

}  // namespace port
