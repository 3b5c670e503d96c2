#pragma once
// The game's own entries in the registry and its per-frame glue.

namespace arcrun {

class Machine;

// Tells the registry about this game; runs once, before the port registers
// its own features and before feature values are loaded.
void RegisterGame();

// The hidden boss picked on the select screen by holding up with both heavy
// buttons on the first fighter; nothing outside the tests calls it, the
// before-frame work does the same inline.
void EasySelectVorn(Machine& machine);

// The registry's hooks, reachable for tests.
int GamePictureWidth();
void GameBeforeFrame(Machine& machine);
void GameAfterFrame(Machine& machine);

}  // namespace arcrun
