#pragma once
// The port's own optional features and the accessors that turn their values
// into what the front end needs.

namespace port {

// The window height as a multiple of 224 lines, by "window_size" choice.
inline constexpr int kTimes[] = {3, 2, 4, 5, 6};

// Appends the port's features to the game registry, after the game's own;
// "custom_soundtrack" only when the game has a sound table to follow.
void RegisterPortFeatures();

// "display_scaling" clamped to the presenter's scalings (0 to 2).
int DisplayScaling();

// "display_shape" clamped to the presenter's shapes (0 to 3); both wide
// choices present the same way.
int DisplayShape();

// kTimes at "window_size" clamped to its five choices.
int WindowSize();

}  // namespace port
