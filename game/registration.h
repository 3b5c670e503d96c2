#pragma once
// The game's own entries in the registry.

namespace arcrun {

// Tells the registry about this game; runs once, before the port registers
// its own features and before feature values are loaded.
void RegisterGame();

}  // namespace arcrun
