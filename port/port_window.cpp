// The windowed run: start-up, one pass per screen frame (menu mode or game
// mode), the window following the display features, and pacing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "port/audio_out.h"
#include "port/bindings.h"
#include "port/native_port.h"
#include "port/pacing.h"
#include "port/port_features.h"
#include "port/present/present.h"
#include "port/stop_signals.h"
#include "port/window.h"

namespace port {

namespace {

constexpr char kTitle[] = "Brawlmark Vavive Prototype";
constexpr int kRows = arcrun::Machine::kPictureLines;

// A scale of 1 or more from the options wins; otherwise the display feature's size is used, so a
// change of it in the menu is seen at the next pass.
int WindowScale(const Options& o) { return o.scale >= 1 ? o.scale : WindowSize(); }

// Held to 384 to 512 whatever the game answers; a game without a width of its own gets 384.
int PictureColumns() {
    const arcrun::Game& game = arcrun::TheGame();
    return game.pictureWidth ? std::clamp(game.pictureWidth(), 384, 512) : 384;
}

// The last argument to PictureShape is 4:3 for 384 columns and grows with them, so 512 columns
// give about 1.78. The ratio times the height is rounded to the nearest pixel: 1.3333334 at a
// height of 672 gives 896.
int WidthFor(int columns, int shape, int height) {
    return int(std::lroundf(PictureShape(columns, kRows, Shape(shape), float(columns) * 1.3333334f / 384.0f) *
                            float(height)));
}

void NetTitle(SDL_Window* window, const Port& port) {
    SDL_SetWindowTitle(window, port.NetTitle(kTitle).c_str());
}

}  // namespace

// Compares what is wanted with what was last applied, not with the window itself, so a size the
// player dragged stays until the columns, the shape or the size setting changes.
void FollowSize(SDL_Window* window, int columns, int shape, int size, int& shownColumns, int& shownShape,
                int& shownSize) {
    if (columns == shownColumns && shape == shownShape && size == shownSize) return;
    if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        // Only a new size setting sets the height. New columns or a new shape keep the present
        // height, dragged or not, and change the width alone.
        if (size != shownSize) height = size * kRows;
        SDL_SetWindowSize(window, WidthFor(columns, shape, height), height);
    }
    // Taken in every case: a change made full screen or maximised is
    // dropped, not kept for later.
    shownColumns = columns;
    shownShape = shape;
    shownSize = size;
}

SDL_FRect PictureRect(const Presenter& presenter, int columns) {
    int width = 0, height = 0;
    presenter.Size(width, height);
    return FitPicture(width, height, columns, kRows, Shape(DisplayShape()), Scaling(DisplayScaling()));
}

// Returns false only when a netplay tick did not run; the caller then waits briefly and tries
// again. In local play the picture is shown even when no frame ran.
bool GamePass(Port& port, Presenter& presenter, AudioOutput& audio, std::vector<uint32_t>& shown) {
    // Read before the tick, so the sound step gets the pace this tick began with.
    const int slow = port.paused ? 1 : port.menu.SlowBy();
    const bool ran = port.Tick();
    if (port.net) {
        // Renewed before the early return, so the title keeps up while the peer is awaited.
        NetTitle(presenter.window, port);
        if (!ran) return false;
    }
    AudioStep(audio, port, ran, slow);
    port.Shown(shown);
    // Taken after the tick: the frame may have widened or narrowed the
    // picture, and the shown picture has the new width.
    const int columns = port.machine->pitch;
    presenter.Show(shown.data(), columns, kRows, PictureRect(presenter, columns));
    return true;
}

// Returns 1 when SDL, the window or the presenter cannot be started, and 0 once the loop has
// ended.
int RunWindowed(Port& port) {
    int shownColumns = 0, shownShape = 0, shownSize = 0;  // what the window was last sized for
    const Options& o = port.options;

    // Has to be set before the audio device is opened, further down.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "256");
    if (!o.settings.empty()) g_bindings = recomp::LoadBindings(o.settings, BindingTable());
    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }

    int size = WindowScale(o);
    int columns = PictureColumns();
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (std::getenv("ARCRUN_HIDDEN_WINDOW")) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* window =
        SDL_CreateWindow(kTitle, WidthFor(columns, DisplayShape(), size * kRows), size * kRows, flags);
    // Known only once the video subsystem is up, and may be null; the dummy driver rules the GPU
    // out.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool gpu = o.renderer != "sdl" && !(driver && std::string(driver) == "dummy");
    std::string device;
    if (gpu && o.renderer != "gpu" && VulkanOnProcessorOnly(device)) {
        // Without a graphics processor the GPU program runs on the processor
        // at several times the cost of SDL's software renderer with the CPU
        // effects (OpenGL there would be software too); "--renderer gpu"
        // keeps it. A render driver from the environment still wins.
        std::fprintf(stderr, "the GPU device (%s) is the processor: the picture goes through SDL's renderer\n",
                     device.c_str());
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
        gpu = false;
    }

    Presenter presenter;
    std::string error;
    // Without a window Open is not called, so the reason comes from SDL rather than from error.
    if (!window || !presenter.Open(window, gpu, error)) {
        std::fprintf(stderr, "SDL window: %s\n", window ? error.c_str() : SDL_GetError());
        presenter.Close();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    // Open can succeed without a GPU device; error then tells why.
    if (gpu && !presenter.device)
        std::fprintf(stderr, "no GPU device (%s): the picture goes through SDL's renderer\n", error.c_str());
    if (o.stats) {
        const char* name = presenter.device ? SDL_GetGPUDeviceDriver(presenter.device)
                                            : SDL_GetRendererName(presenter.renderer);
        std::fprintf(stderr, "picture: %s\n", name ? name : "");
    }

    port.menu.muted = o.mute;
    AudioOutput audio;
    // Being set is enough: the variable's value is not looked at.
    audio.Open(std::getenv("ARCRUN_AUDIO_LOG") != nullptr);

    FrontEnd front(port);
    front.window = window;
    uint64_t deadline = SDL_GetTicksNS();
    bool first = true;
    std::vector<uint32_t> shown;
    recomp::Menu& menu = port.menu.menu;

    for (;;) {
        // A frame limit of 0 means none.
        if (port.quit || StopSignal() != 0 || (o.frames != 0 && port.frame >= o.frames)) break;
        front.running = true;

        SDL_Event event;
        while (SDL_PollEvent(&event)) front.HandleEvent(event);
        // A movie or automatic input takes the place of the player's controls; window events are
        // handled all the same.
        if (o.movie.empty() && !o.autoInput) front.ReadInput();

        columns = PictureColumns();
        size = WindowScale(o);
        // The window was just created from these values. Left at zero, they would differ from the
        // wanted ones and FollowSize would resize it at once.
        if (first) {
            shownColumns = columns;
            shownShape = DisplayShape();
            shownSize = size;
            first = false;
        }
        FollowSize(window, columns, DisplayShape(), size, shownColumns, shownShape, shownSize);

        // Copied on each pass, ahead of both modes, so a display change made in the menu shows
        // while the menu is still open.
        presenter.scaling = Scaling(DisplayScaling());
        presenter.crt = arcrun::FeatureValue("display_crt");
        presenter.curvature = arcrun::FeatureOn("display_curvature");

        if (menu.open) {
            // Drawn over a fresh copy of the background, so nothing of the last drawing shows
            // through; between redraws the finished picture is shown again.
            if (front.redraw) {
                front.menuPicture = front.menuBackground;
                menu.Draw(front.menuPicture.data(), int(front.menuWidth), int(front.menuHeight));
                front.redraw = false;
            }
            // Placed by the board's columns, not the enlarged menuWidth, so the picture keeps its
            // place when the menu opens.
            presenter.Show(front.menuPicture.data(), int(front.menuWidth), int(front.menuHeight),
                           PictureRect(presenter, port.machine->pitch));
            SDL_Delay(8);
            // Time spent in the menu must not count as lateness when the game goes on.
            deadline = SDL_GetTicksNS();
        } else {
            if (!GamePass(port, presenter, audio, shown)) {
                // Only a netplay pass waits for its peer's input and shows nothing.
                SDL_Delay(1);
                deadline = SDL_GetTicksNS();
                // Tested here as well, since continue skips the test at the end of the pass.
                if (!front.running) break;
                continue;
            }
            const uint64_t wait = Pace(deadline, SDL_GetTicksNS(), o.unthrottled || arcrun::FastForward());
            if (wait) SDL_DelayPrecise(wait);
        }
        if (!front.running) break;
    }

    // What was opened on SDL goes first, the presenter before the window it draws to, and SDL
    // itself last.
    front.CloseGamepads();
    audio.Close();
    presenter.Close();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace port
