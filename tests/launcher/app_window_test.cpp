// A real App drawn frame by frame in this process: SDL's dummy video driver,
// the software renderer, Dear ImGui with both back ends.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "launcher/app.h"
#include "launcher/presser.h"
#include "launcher/ui.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/render_fixture.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;

// An App in the shared renderer, its player folder in a scratch folder.
class Drawn {
public:
    Drawn() {
        env.Set("BRMARK_HOME", (dir / "home").string());
        r.emplace();
        window = r->window;
    }
    ~Drawn() {
        app.reset();
        r.reset();
        ui::set_language(0);
    }
    App& Make() {
        app = std::make_unique<App>(window);
        return *app;
    }
    void Frame() { r->Draw(*app); }
    fs::path Home(const char* name) const { return dir / "home" / name; }

    Scratch dir;
    Env env;
    std::optional<Renderer> r;
    SDL_Window* window = nullptr;
    std::unique_ptr<App> app;
};

void* Share(App& app) { return new std::shared_ptr<Handover>(app.handover); }

const std::string kSet = BRMARK_ROMSET_DIR "/brmark.zip";

TEST(AppWindow, DropOnAnotherPageRecordsTheSetAndShowsTheGamePage) {
    Drawn d;
    App& app = d.Make();
    app.selected = 1;  // the features page
    d.Frame();
    SDL_Event drop{};
    drop.type = SDL_EVENT_DROP_FILE;
    drop.drop.data = kSet.c_str();
    EXPECT_TRUE(app.consume(drop));
    EXPECT_EQ(app.selected, 0);
    EXPECT_EQ(app.slots[0]->game_file, kSet);
    EXPECT_EQ(app.slots[0]->check_state, 0);
    EXPECT_NE(Read(d.Home("launcher.ini")).find("[game]\nrom=" + kSet + "\n"), std::string::npos);
    d.Frame();

    SDL_Event other{};
    other.type = SDL_EVENT_KEY_DOWN;
    EXPECT_FALSE(app.consume(other));  // everything else goes on to Dear ImGui
    drop.drop.data = nullptr;
    EXPECT_FALSE(app.consume(drop));
}

// Dialog callbacks run on another thread; their result applies in the next
// frame on the interface thread.
TEST(AppWindow, DialogResultsApplyInTheNextFrame) {
    Drawn d;
    App& app = d.Make();
    d.Frame();
    const char* set[] = {kSet.c_str(), nullptr};
    const char* folder[] = {"/music/arcade", nullptr};
    const char* cancelled[] = {nullptr};

    // A chosen file.
    app.picked_slot = 0;
    std::thread([&] { launcher::file_chosen(Share(app), set, 0); }).join();
    EXPECT_TRUE(app.slots[0]->game_file.empty());
    d.Frame();
    EXPECT_EQ(app.slots[0]->game_file, kSet);
    EXPECT_EQ(app.slots[0]->check_state, 0);

    // A folder for the soundtrack option.
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        app.picked_option = 0;
    }
    std::thread([&] { launcher::folder_chosen(Share(app), folder, 0); }).join();
    d.Frame();
    EXPECT_EQ(app.launcher_ini.get("game", "soundtrack"), "/music/arcade");
    EXPECT_EQ(app.picked_option, -1);

    // A cancelled folder dialog forgets its option: a later file is a set,
    // not a folder choice.
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        app.picked_option = 0;
    }
    std::thread([&] { launcher::folder_chosen(Share(app), cancelled, 0); }).join();
    EXPECT_EQ(app.picked_option, -1);
    d.Frame();
    EXPECT_EQ(app.launcher_ini.get("game", "soundtrack"), "/music/arcade");
    const std::string other = BRMARK_ROMSET_DIR "/brmark/";
    const char* second[] = {other.c_str(), nullptr};
    std::thread([&] { launcher::file_chosen(Share(app), second, 0); }).join();
    d.Frame();
    EXPECT_EQ(app.slots[0]->game_file, other);
    EXPECT_EQ(app.launcher_ini.get("game", "soundtrack"), "/music/arcade");

    // A failed dialog (no list) changes nothing.
    std::thread([&] { launcher::file_chosen(Share(app), nullptr, -1); }).join();
    d.Frame();
    EXPECT_EQ(app.slots[0]->game_file, other);
}

// SDL may call a dialog's callback after the launcher's App is gone.
TEST(AppWindow, CallbackAfterTheAppIsGone) {
    Drawn d;
    void* share = Share(d.Make());
    std::weak_ptr<Handover> handover = d.app->handover;
    d.app.reset();
    EXPECT_FALSE(handover.expired());  // the callback's share keeps it
    const char* set[] = {kSet.c_str(), nullptr};
    std::thread([&] { launcher::folder_chosen(share, set, 0); }).join();
    EXPECT_TRUE(handover.expired());
}

// A game running (a stand-in started on the slot's process): navigation
// pauses, the loop may sleep (nothing but the game is busy), and when it
// ends the settings it wrote are read again.
TEST(AppWindow, RunningGamePausesNavigationAndItsSettingsAreReadAfter) {
    Drawn d;
    App& app = d.Make();
    d.Frame();
    EXPECT_FALSE(app.navigation_paused());
    App::Slot& slot = *app.slots[0];
    d.env.Set("STANDIN_SLEEP_MS", "300").Set("STANDIN_MENU", "interface_language=3");
    std::string error;
    ASSERT_TRUE(slot.process.start(Helper("launcher_standin"),
                                   {"--settings", (d.dir / "home" / "settings.ini").string()}, d.dir.path(), error,
                                   d.dir / "game.log"))
        << error;
    d.Frame();
    EXPECT_TRUE(app.navigation_paused());
    EXPECT_TRUE(app.busy());
    EXPECT_FALSE(app.working());
    EXPECT_EQ(ui::language(), 0);
    while (slot.process.running()) std::this_thread::sleep_for(10ms);
    d.Frame();
    EXPECT_FALSE(app.navigation_paused());
    EXPECT_EQ(ui::language(), 3);
    EXPECT_EQ(slot.settings.get("features", "interface_language"), "3");
}

TEST(AppWindow, GamepadAddedShowsTheFocusOnlyAtStartAndWhenShown) {
    Drawn d;
    App& app = d.Make();
    SDL_Event added{};
    added.type = SDL_EVENT_GAMEPAD_ADDED;
    EXPECT_FALSE(app.consume(added));  // Dear ImGui sees it too
    EXPECT_FALSE(app.gamepad_pending);  // not shown: a screenshot run
    app.interactive = true;
    // The start is SDL's first two seconds, by its clock, which a busy
    // machine may have used up already: the answer is checked against the
    // clock on both sides of the call.
    const uint64_t before = SDL_GetTicks();
    EXPECT_FALSE(app.consume(added));
    const uint64_t after = SDL_GetTicks();
    if (after < 2000) {
        EXPECT_TRUE(app.gamepad_pending);
    }
    if (before >= 2000) {
        EXPECT_FALSE(app.gamepad_pending);
    }
    app.gamepad_pending = false;
    while (SDL_GetTicks() < 2000) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(app.consume(added));
    EXPECT_FALSE(app.gamepad_pending);  // one connected later does not force it
}

// The press script's events as SDL's queue receives them, frame by frame.
TEST(AppWindow, PressScriptTypesTextAndKeys) {
    Drawn d;
    App& app = d.Make();
    app.selected = 2;
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    Presser presser("\"ab\"0e", d.window, nullptr);
    std::vector<std::pair<int, std::string>> seen;  // frame, what
    for (int frame = 0; frame < 10 + 8 * 6 && !presser.finished(); ++frame) {
        presser.step(app);
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1) {
            if (e.type == SDL_EVENT_TEXT_INPUT) seen.push_back({frame, std::string("text ") + e.text.text});
            if (e.type == SDL_EVENT_KEY_DOWN) seen.push_back({frame, "down " + std::to_string(e.key.scancode)});
            if (e.type == SDL_EVENT_KEY_UP) seen.push_back({frame, "up " + std::to_string(e.key.scancode)});
        }
        if (frame == 10 + 8 * 4) {
            EXPECT_EQ(app.selected, 0);  // the digit, at its phase 0
        }
    }
    const std::vector<std::pair<int, std::string>> want = {
        {18, "text a"},
        {26, "text b"},
        {50, "down " + std::to_string(SDL_SCANCODE_RETURN)},
        {54, "up " + std::to_string(SDL_SCANCODE_RETURN)},
    };
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(presser.finished());
}

// A script waits while the launcher is not ready (here a check that takes
// its time): the character due when it was held up is still typed.
TEST(AppWindow, PressScriptWaitsWhileTheLauncherIsBusy) {
    std::atomic<bool> release{false};
    launcher::Description held = launcher::describe();
    held.check_in_background = true;
    held.check = [&](const std::string&) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return launcher::FileCheck{0, "checked"};
    };
    Drawn d;
    App& app = d.Make();
    app.slots[0]->description = &held;
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    Presser presser("\"ab\"", d.window, nullptr);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 200 && !presser.finished(); ++frame) {
        // Busy from the frame where "a" is due (10 + 8) for a few frames.
        if (frame == 18) app.use_game_file(0, "slow");
        if (frame == 21) {
            release.store(true);
            while (app.slots[0]->checking.load()) std::this_thread::sleep_for(1ms);
        }
        presser.step(app);
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1)
            if (e.type == SDL_EVENT_TEXT_INPUT) seen.push_back(e.text.text);
    }
    EXPECT_TRUE(presser.finished());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// Frames as slow as a loaded machine draws them: a scripted press, held for
// four of them, is still one press, and held keys repeat again once the
// script has ended.
TEST(AppWindow, SlowFramesKeepAScriptedPressOnePress) {
    // Dear ImGui's back end times frames by the clock, so a slow frame is
    // a real wait.
    for (const auto wait : {0ms, 100ms}) {
        SCOPED_TRACE(wait.count());
        Drawn d;
        App& app = d.Make();
        const float normal = ImGui::GetIO().KeyRepeatDelay;
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        Presser presser("d", d.window, nullptr);
        for (int frame = 0; frame < 40 && !presser.finished(); ++frame) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (!app.consume(event)) ImGui_ImplSDL3_ProcessEvent(&event);
            std::this_thread::sleep_for(wait);
            ui::begin_frame(1.0f / 60.0f);
            ImGui_ImplSDLRenderer3_NewFrame();
            ImGui_ImplSDL3_NewFrame();
            ImGui::NewFrame();
            presser.step(app);
            app.frame();
            ImGui::Render();
        }
        ASSERT_TRUE(presser.finished());
        d.r->Frames(app, 5);
        EXPECT_EQ(app.selected, 1);
        presser.step(app);
        EXPECT_EQ(ImGui::GetIO().KeyRepeatDelay, normal);
    }
}

}  // namespace
}  // namespace launcher_test
