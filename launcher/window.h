#pragma once
// The launcher's window: set-up of SDL, its renderer and Dear ImGui, the
// event and frame loop with the screenshot and press-script aids, and the
// shut-down. Returns the process exit code.
#include <cstdint>
#include <string>

#include "launcher/command_line.h"

struct SDL_Renderer;
struct ImDrawData;

namespace launcher {

int run_window(const CommandLine& options);

// Reads the rendered target and writes it as PNG; false when either fails.
bool save_screenshot(SDL_Renderer* renderer, const std::string& path);

// A signature of what Dear ImGui's draw data asks to draw (its lists,
// commands and callback data; not the textures): equal signatures give
// equal pictures.
uint64_t draw_signature(const ImDrawData* data);

}  // namespace launcher
