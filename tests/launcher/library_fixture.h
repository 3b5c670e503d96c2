#pragma once
// An App in library mode, built in this process: up to four games titled A,
// B, C and D, each with a player folder of its own and, when asked, a
// stand-in game program placed beside this test program (where the App
// looks for game programs), removed at the end.
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/app.h"
#include "launcher/library.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_test {

class LibraryApp {
public:
    // One description per game, copies of the served game's that a test may
    // change before Make().
    std::array<launcher::Description, 4> descriptions;
    launcher::Library texts{"Your games", "Every game in one place.", "Find your games", "Point at a folder."};
    Scratch dir;
    Env env;
    std::unique_ptr<App> app;

    LibraryApp() {
        for (auto& d : descriptions) d = launcher::describe();
        env.Set("BRMARK_HOME", (dir / "home").string());
    }
    ~LibraryApp() {
        app.reset();
        std::error_code ec;
        for (const fs::path& p : placed_) fs::remove(p, ec);
    }

    // Builds the App over the first `games` games; `programs` tells which of
    // them have their game program. With `settle` the feature lists are
    // waited for.
    App& Make(size_t games, std::vector<bool> programs, bool library = true, bool settle = true) {
        static std::atomic<int> counter{0};
        const std::string stem = "w28lib" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_";
        std::vector<Target> served;
        for (size_t i = 0; i < games; ++i) {
            Target t;
            t.description = &descriptions[i];
            t.id = std::string(1, char('a' + i));
            t.title = std::string(1, char('A' + i));
            t.short_name = stem + t.id;
            t.game_section = "game." + t.id;
            t.video_section = "video." + t.id;
            t.folder = dir / t.id;
            if (i < programs.size() && programs[i]) {
                placed_.push_back(program_path(t.short_name));
                Place(Helper("launcher_standin"), placed_.back());
            }
            served.push_back(std::move(t));
        }
        app = std::make_unique<App>(nullptr, std::move(served), library ? &texts : nullptr);
        // The feature lists, taken in as a frame of the window would once
        // the game programs have answered.
        while (settle && app->listing()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->take_listed();
        return *app;
    }

    fs::path Settings(size_t game) const { return dir / std::string(1, char('a' + game)) / "settings.ini"; }
    fs::path Home(const char* name) const { return dir / "home" / name; }

private:
    std::vector<fs::path> placed_;
};

inline recomp::FeatureInfo Switch(const char* key, const char* section = "display") {
    return {key, section, key, "", 0, {}};
}
inline recomp::FeatureInfo Choice(const char* key, std::vector<std::string> choices) {
    return {key, "display", key, "", 0, std::move(choices)};
}

}  // namespace launcher_test
