#pragma once
// The press script: types keys, text and gamepad buttons into the running
// interface, one character every 8 drawn frames from the 10th.
#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Joystick;
class App;

class Presser {
public:
    Presser(std::string script, SDL_Window* window, SDL_Joystick* pad) : script_(std::move(script)), window_(window), pad_(pad) {}

    // Whether the script uses the virtual gamepad.
    static bool wants_gamepad(const std::string& script);

    // One drawn frame: acts by phase when ready; from the 10th frame on, a
    // frame where the launcher is not ready is not counted. Returns true on
    // the frame the script finishes.
    bool step(App& app);

    bool finished() const { return script_.empty(); }
    // Frames drawn since the script finished (or since the start).
    uint64_t frame() const { return frame_; }

    // A text-input event for the window with that one character.
    void type(char c);

private:
    void key(char c, bool down);

    std::string script_;
    SDL_Window* window_;
    SDL_Joystick* pad_;
    size_t at_ = 0;
    uint64_t frame_ = 0;
    bool quoting_ = false;
    static constexpr float kNoRepeat = 1e9f;
    bool holding_ = false;  // key repeats held back for the script
    float normal_repeat_delay_ = 0.0f;
};
