#pragma once
// What the game program's start differs in from system to system: a console
// for its output, and the names of the launchers it may hand over to.
#include <string>

namespace port::platform {

// Gives a process started without standard error its parent's console. A
// Linux process inherits its parent's streams, so there is nothing to do.
void AttachConsole();

// A launcher's file name beside the program, from its bare name.
std::string LauncherFile(const std::string& name);

}  // namespace port::platform
