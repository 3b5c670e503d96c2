#pragma once
// The windowed run of the game program: SDL's window, events, the players'
// input through the bindings, the in-game menu, sound and pacing.
#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

namespace port {

class AudioOutput;
class Port;
class Presenter;

// Runs until the end of the run: 0 after a normal end, 1 when SDL, the
// window or the presenter cannot be started.
int RunWindowed(Port& port);

// Resizes the window when the picture columns, display shape or size (in
// multiples of 224 rows) differ from those last applied, unless it is full
// screen or maximised; the last applied values then take the new ones.
void FollowSize(SDL_Window* window, int columns, int shape, int size, int& shownColumns, int& shownShape,
                int& shownSize);

// Where a picture of `columns` x 224 goes in the presenter's output, by the
// display features.
SDL_FRect PictureRect(const Presenter& presenter, int columns);

// Game mode's part of a pass: the port's tick, the frame's sound and the
// shown picture. False for a netplay pass that ran no frame (nothing shown).
bool GamePass(Port& port, Presenter& presenter, AudioOutput& audio, std::vector<uint32_t>& shown);

// What the loop keeps from pass to pass for its events and input reading.
struct FrontEnd {
    explicit FrontEnd(Port& p) : port(p) {}

    Port& port;
    SDL_Window* window = nullptr;
    std::vector<SDL_Gamepad*> gamepads;  // by arrival: player 1's, player 2's, then menu only
    bool running = true;
    bool redraw = false;
    std::vector<uint32_t> menuBackground;
    std::vector<uint32_t> menuPicture;
    unsigned menuWidth = 0, menuHeight = 0;
    uint16_t previousInput = 0;
    uint16_t heldMask = 0;  // game inputs suppressed until let go
    uint32_t previousFlags = 0;
    bool comboHeld = false;  // Start and Back together on one of the first two pads
    int stepCounter = 0;     // passes the left trigger has been held while paused

    // Escape, F1 and the other menu keys: quit in netplay, else close or open.
    void MenuKey();
    void HandleEvent(const SDL_Event& event);
    // The keyboard and the gamepads into the port's input words, and the
    // menu's navigation.
    void ReadInput();
    void CloseGamepads();
};

}  // namespace port
