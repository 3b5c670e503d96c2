#pragma once
// The launcher's window: set-up of SDL, its renderer and Dear ImGui, the
// event and frame loop with the screenshot and press-script aids, and the
// shut-down. Returns the process exit code.
#include <string>

#include "launcher/command_line.h"

struct SDL_Renderer;

namespace launcher {

int run_window(const CommandLine& options);

// Reads the rendered target and writes it as PNG; false when either fails.
bool save_screenshot(SDL_Renderer* renderer, const std::string& path);

}  // namespace launcher
