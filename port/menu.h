#pragma once
// The in-game menu as the port drives it: its open state, save slot, message
// line, chosen command, sound switch and slow-motion speed. The menu's pages,
// rows and drawing join this class when the menu itself is built.
#include <cstdint>
#include <string>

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

    bool open = false;
    int slot = 1;          // save-state slot, 1 to 9
    std::string message;   // shown under the rows; empty for none
    int64_t command = 0;   // registry position of the command chosen last
    bool muted = false;
    int speed = 0;         // index into the speed names "Full", "1/2", "1/4", "1/8"

    // The slow-motion divisor in force: the game's own or the menu speed's,
    // whichever is larger.
    int SlowBy() const;
    // Chooses the menu speed nearest a divisor (the speed keys).
    void SetSlowBy(int divisor);
};

}  // namespace port
