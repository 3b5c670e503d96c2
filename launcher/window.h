#pragma once
// The launcher's window: set-up of SDL, its renderer and Dear ImGui, the
// event and frame loop with the screenshot and press-script aids, and the
// shut-down. Returns the process exit code.
#include "launcher/command_line.h"

namespace launcher {

int run_window(const CommandLine& options);

}  // namespace launcher
