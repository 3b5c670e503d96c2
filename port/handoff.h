#pragma once
// A bare start of the game program passes the player to the launcher beside
// it, which knows the ROM set.

namespace port {

// Starts the launcher beside the program with the words its ini file calls
// for; true when one was started (the program then ends with 0).
bool HandOffToLauncher();

}  // namespace port
