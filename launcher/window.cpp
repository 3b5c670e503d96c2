#include "launcher/window.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "launcher/app.h"
#include "launcher/platform/children.h"
#include "launcher/platform/terminate.h"
#include "launcher/presser.h"
#include "launcher/ui.h"
#include "port/screenshot.h"
#include "shared/file_reader.h"

namespace launcher {

namespace {

constexpr Uint64 kMinPassNs = 16'000'000;  // a drawn pass takes at least this long

void fail(const char* what) {
    std::fprintf(stderr, "Brawlmark: %s: %s\n", what, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Brawlmark", SDL_GetError(), nullptr);
}

// Whether the renderer still has font pages to create or update.
bool textures_pending(const ImDrawData* data) {
    if (!data->Textures) return false;
    for (const ImTextureData* t : *data->Textures)
        if (t->Status != ImTextureStatus_OK) return true;
    return false;
}

// Window events after which the picture on screen must be drawn again.
bool uncovers(Uint32 type) {
    return type == SDL_EVENT_WINDOW_EXPOSED || type == SDL_EVENT_WINDOW_SHOWN || type == SDL_EVENT_WINDOW_RESTORED ||
           type == SDL_EVENT_WINDOW_RESIZED || type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED ||
           type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED || type == SDL_EVENT_RENDER_TARGETS_RESET ||
           type == SDL_EVENT_RENDER_DEVICE_RESET;
}

class Signature {
public:
    void add(const void* bytes, size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            SDL_memcpy(&w, p, 8);
            word(w);
        }
        uint64_t tail = n;
        for (size_t i = 0; i < n; ++i) tail = tail << 8 | p[i];
        word(tail);
    }
    uint64_t value() const { return h_ ^ (h_ >> 29); }

private:
    void word(uint64_t w) {
        h_ ^= w * 0x9E3779B97F4A7C15ull;
        h_ = ((h_ << 31) | (h_ >> 33)) * 0xC2B2AE3D27D4EB4Full;
    }
    uint64_t h_ = 0x27D4EB2F165667C5ull;
};

}  // namespace

uint64_t draw_signature(const ImDrawData* data) {
    Signature s;
    s.add(&data->DisplayPos, sizeof data->DisplayPos);
    s.add(&data->DisplaySize, sizeof data->DisplaySize);
    s.add(&data->FramebufferScale, sizeof data->FramebufferScale);
    for (const ImDrawList* list : data->CmdLists) {
        s.add(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        s.add(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const ImTextureID texture = cmd.TexRef._TexData ? cmd.TexRef._TexData->TexID : cmd.TexRef._TexID;
            const uintptr_t callback = reinterpret_cast<uintptr_t>(cmd.UserCallback);
            const uint32_t counts[3] = {cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount};
            s.add(&cmd.ClipRect, sizeof cmd.ClipRect);
            s.add(&texture, sizeof texture);
            s.add(&callback, sizeof callback);
            s.add(counts, sizeof counts);
            if (cmd.UserCallback && cmd.UserCallbackData && cmd.UserCallbackDataSize > 0)
                s.add(cmd.UserCallbackData, size_t(cmd.UserCallbackDataSize));
        }
    }
    return s.value();
}

// Reads the rendered target and writes it as PNG; false when either fails.
bool save_screenshot(SDL_Renderer* renderer, const std::string& path) {
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    if (!shot) return false;
    SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(shot);
    if (!rgba) return false;
    std::vector<uint32_t> pixels(size_t(rgba->w) * size_t(rgba->h));
    for (int y = 0; y < rgba->h; ++y)
        SDL_memcpy(pixels.data() + size_t(y) * size_t(rgba->w), static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                   size_t(rgba->w) * 4);
    const bool ok = port::WritePng(path, pixels.data(), uint32_t(rgba->w), uint32_t(rgba->h));
    SDL_DestroySurface(rgba);
    return ok;
}

int run_window(const CommandLine& options) {
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        fail("SDL could not start");
        return 1;
    }
    // The player's request to end is not held up by a long frame or a slow
    // start (a check).
    platform::end_promptly_on_request(3);
    float s = SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay());
    if (s <= 0) s = 1;
    SDL_Window* window = SDL_CreateWindow("Brawlmark", int(float(options.width) * s), int(float(options.height) * s),
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!window) {
        fail("the window could not be made");
        return 1;
    }
    // SDL's software renderer draws into the window's framebuffer, which on
    // X11 SDL would show through an OpenGL texture: with Mesa's software
    // OpenGL (no graphics processor, a virtual display) that upload costs
    // many times the drawing, on several threads. X11's own image transfer
    // shows the same pixels. A setting from the environment still wins.
    if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER); driver && SDL_strcasecmp(driver, "software") == 0)
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer) {
        fail("the renderer could not be made");
        return 1;
    }
    SDL_SetWindowMinimumSize(window, int(800 * s), int(540 * s));
    SDL_SetRenderVSync(renderer, 1);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigNavEscapeClearFocusItem = false;
    ImGuiContext& g = *GImGui;
    g.ConfigNavWindowingKeyNext = 0;
    g.ConfigNavWindowingKeyPrev = 0;
    g.ConfigNavWindowingWithGamepad = false;

    ui::load_fonts();
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);
    ImGui_ImplSDL3_SetGamepadMode(ImGui_ImplSDL3_GamepadMode_AutoAll);
    ui::set_dark(SDL_GetSystemTheme() == SDL_SYSTEM_THEME_DARK);
    ui::apply_style(SDL_GetWindowDisplayScale(window));

    auto app = std::make_unique<App>(window);
    if (options.has_page) app->set_page(options.page);
    const bool screenshots = !options.screenshot.empty();
    if (!screenshots) {
        SDL_ShowWindow(window);
        app->set_interactive();
    }

    SDL_Joystick* pad = nullptr;
    if (options.has_press && Presser::wants_gamepad(options.press)) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = 1;
        desc.product_id = 1;
        desc.naxes = 6;
        desc.nbuttons = 26;
        desc.name = "Test gamepad";
        if (const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc)) pad = SDL_OpenJoystick(id);
    }
    Presser presser(options.has_press ? options.press : std::string(), window, pad);

    Uint64 previous = SDL_GetTicksNS();
    int page = 0;
    uint64_t page_frames = 0;   // frames drawn for the page being photographed
    bool failed_shot = false;
    bool running = true;
    // The picture last presented: a pass that would draw the same one again
    // (an idle wake-up, a game running) leaves the window as it is.
    uint64_t shown = 0;
    bool stale = true;
    while (running) {
        bool keep_going = true;
        SDL_Event event;
        bool have = false;
        if (!screenshots && !ui::animating() && !app->working()) {
            // A running game alone is no reason to spin: its waiter's event
            // wakes the loop when it ends.
            have = SDL_WaitEventTimeout(&event, 250);
        }
        for (;;) {
            if (!have && !(have = SDL_PollEvent(&event))) break;
            if (!app->consume(event)) ImGui_ImplSDL3_ProcessEvent(&event);
            if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) keep_going = false;
            if (uncovers(event.type)) stale = true;
            if (event.type == SDL_EVENT_SYSTEM_THEME_CHANGED) {
                ui::set_dark(SDL_GetSystemTheme() == SDL_SYSTEM_THEME_DARK);
                ui::apply_style(ui::scale());
            }
            ui::request_frames(3);
            have = false;
        }
        if (platform::end_requested()) keep_going = false;

        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
            SDL_Delay(50);
            if (!keep_going) break;
            continue;
        }
        const bool paused = app->navigation_paused();
        if (paused) io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
        else io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        const Uint64 now = SDL_GetTicksNS();
        ui::begin_frame(float(double(now - previous) / 1e9));
        previous = now;
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();

        if (screenshots && !options.has_press && page_frames == 0 && !options.has_page) app->selected = page;
        presser.step(*app);
        app->frame();

        ImGui::Render();
        const uint64_t signature = draw_signature(ImGui::GetDrawData());
        if (!screenshots && !stale && signature == shown && !textures_pending(ImGui::GetDrawData())) {
            const Uint64 spent = SDL_GetTicksNS() - now;
            if (spent < kMinPassNs) SDL_DelayNS(kMinPassNs - spent);
            if (!keep_going) running = false;
            continue;
        }
        shown = signature;
        stale = false;
        SDL_SetRenderScale(renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
        // No clear: the root window covers every pixel with opaque fills
        // (the sidebar, and the page in the background colour), which the
        // renderer makes without blending; a clear would fill the window
        // twice over.
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);

        if (screenshots) {
            if (!options.has_press) {
                ++page_frames;
                if (page_frames >= 45 && !app->busy()) {
                    const std::string path = options.screenshot + "-" + std::to_string(page) + ".png";
                    if (!save_screenshot(renderer, path)) {
                        std::fprintf(stderr, "Brawlmark: the screenshot %s could not be written\n",
                                     recomp::ShownPath(path).c_str());
                        failed_shot = true;
                    }
                    page_frames = 0;
                    if (++page >= app->page_count()) keep_going = false;
                }
            } else if (presser.finished() && presser.frame() >= 45 && !app->busy()) {
                const std::string path = options.screenshot + ".png";
                if (!save_screenshot(renderer, path)) {
                    std::fprintf(stderr, "Brawlmark: the screenshot %s could not be written\n",
                                 recomp::ShownPath(path).c_str());
                    failed_shot = true;
                }
                keep_going = false;
            }
        }
        SDL_RenderPresent(renderer);
        // Where vsync does not block (a virtual display, the software
        // renderer) this keeps the loop from taking a whole core.
        const Uint64 spent = SDL_GetTicksNS() - now;
        if (spent < kMinPassNs) SDL_DelayNS(kMinPassNs - spent);
        if (!keep_going) running = false;
    }

    // Background work ends while SDL is still there to be woken; a file
    // dialog still open goes with the window; the games go on.
    app->stop_threads();
    platform::end_helpers(true);
    ui::stop_waking();
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    if (pad) SDL_CloseJoystick(pad);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    app.reset();
    // Ended on request, as by its signal (and as --play and the game end).
    if (const int sig = platform::end_signal(); sig != 0) return 128 + sig;
    return failed_shot ? 1 : 0;
}

}  // namespace launcher
