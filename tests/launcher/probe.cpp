// Runs an App without a window in its own process, so that the launcher's
// folder (where it looks for the game program) is wherever a test puts a
// copy of this program. The feature list is waited for (as the window shows
// it once it is in). Each word is a step; results go to standard output, in
// the interface language as the pages show them:
//   state                 features, error, what was left out, chosen file,
//                         check, language
//   toggle KEY 0|1        App::set_toggle; prints its result
//   feature INDEX VALUE   App::set_feature
//   preset NAME           App::set_preset
//   folder VALUE          App::set_folder_choice for the first folder option
//   muted 0|1             App::set_muted; prints its result
//   notes                 the lines the pages show for launcher.ini and
//                         settings.ini (the problem, and the line about
//                         dropped session changes), whether each was
//                         unreadable, and the preset held
//   status                the line under Play
//   play                  App::play; prints the slot's error
//   wait                  until the game has ended; prints its exit code
//   sleep MS
//   limit BYTES           file-size limit from here on, SIGXFSZ ignored
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "launcher/app.h"
#include "launcher/ui.h"

namespace {

std::string shown(const std::string& text) { return ui::localize(text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    App app(nullptr);
    App::Slot& slot = *app.slots.front();
    while (app.listing()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.take_listed();
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (step == "state") {
            std::printf("features=%zu\nfeatures_error=%s\nfeatures_left_out=%s\ngame_file=%s\ncheck_state=%d\n"
                        "check_message=%s\nlanguage=%d\nhome=%s\n",
                        slot.features.size(), shown(slot.features_error).c_str(),
                        shown(slot.features_left_out).c_str(), slot.game_file.c_str(),
                        slot.check_state, shown(slot.check_message).c_str(), ui::language(), app.home.c_str());
            for (const launcher::Toggle& t : slot.description->toggles)
                std::printf("toggle.%s=%d\n", t.key, app.toggle_on(slot, t) ? 1 : 0);
        } else if (step == "toggle") {
            const std::string key = next();
            const bool on = next() == "1";
            for (const launcher::Toggle& t : slot.description->toggles)
                if (key == t.key) std::printf("saved=%d\n", app.set_toggle(slot, t, on) ? 1 : 0);
        } else if (step == "feature") {
            const uint64_t index = std::strtoull(next().c_str(), nullptr, 10);
            app.set_feature(slot, index, std::atoi(next().c_str()));
        } else if (step == "preset") {
            app.set_preset(next());
        } else if (step == "folder") {
            std::printf("saved=%d\n", app.set_folder_choice(0, 0, next()) ? 1 : 0);
        } else if (step == "muted") {
            std::printf("saved=%d\n", app.set_muted(next() == "1") ? 1 : 0);
        } else if (step == "notes") {
            std::printf("launcher_note=%s\nlauncher_dropped=%s\nlauncher_unreadable=%d\nsettings_note=%s\n"
                        "settings_dropped=%s\nsettings_unreadable=%d\npreset=%s\n",
                        shown(app.launcher_note.problem).c_str(), shown(app.launcher_note.dropped).c_str(),
                        app.launcher_note.unreadable ? 1 : 0, shown(slot.settings_note.problem).c_str(),
                        shown(slot.settings_note.dropped).c_str(), slot.settings_note.unreadable ? 1 : 0,
                        slot.settings.get("features", "preset").c_str());
        } else if (step == "status") {
            std::printf("status=%s\n", shown(app.play_status(0)).c_str());
        } else if (step == "play") {
            app.play(0);
            std::printf("error=%s\nrunning=%d\n", shown(slot.error).c_str(), slot.process.running() ? 1 : 0);
        } else if (step == "wait") {
            while (slot.process.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::printf("exit=%d\n", slot.process.exit_code());
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(next().c_str())));
        } else if (step == "limit") {
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t bytes = std::strtoull(next().c_str(), nullptr, 10);
            rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            std::fprintf(stderr, "probe: unknown step %s\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
