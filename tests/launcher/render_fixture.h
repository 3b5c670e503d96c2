#pragma once
// Launcher frames drawn in this process as the launcher's window draws them
// (SDL's dummy video driver, the software renderer, Dear ImGui's SDL back
// ends) around an App a test builds; the last frame is saved as PNG.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/ui.h"
#include "launcher/window.h"

namespace launcher_test {

class Renderer {
public:
    Renderer(int width = 980, int height = 660) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
        window = SDL_CreateWindow("test", width, height, 0);
        renderer = SDL_CreateRenderer(window, "software");
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        ui::load_fonts();
        ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
        ImGui_ImplSDLRenderer3_Init(renderer);
        ui::set_dark(false);
        ui::apply_style(1.0f);
    }
    ~Renderer() {
        ImGui_ImplSDLRenderer3_Shutdown();
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One frame of 1/60 s drawn, with no events taken from SDL's queue. As
    // in the window's loop there is no clear: the root window's opaque fills
    // cover the target.
    void Draw(App& app) {
        ui::begin_frame(1.0f / 60.0f);
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        app.frame();
        ImGui::Render();
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    }

    // Draws `frames` frames, each after the events waiting, so that eased
    // states settle.
    void Frames(App& app, int frames) {
        for (int i = 0; i < frames; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (!app.consume(event)) ImGui_ImplSDL3_ProcessEvent(&event);
            Draw(app);
            if (i + 1 < frames) SDL_RenderPresent(renderer);
        }
    }

    // The last frame as PNG; false when it cannot be read or written.
    bool Save(const std::string& path) { return launcher::save_screenshot(renderer, path); }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

}  // namespace launcher_test
