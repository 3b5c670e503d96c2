// The launcher's use of its files, without a window: launcher.ini and
// settings.ini as a player or an editor may leave them are read by an App,
// then the player's choices follow (toggles, Muted, the soundtrack folder,
// the ROM set, features, presets, the language), each checked against the
// file it was written to, and the game and features pages are drawn with
// the values. The ROM-set check stands in for the real one (the set reader
// has fuzz targets of its own), so a path never reaches the disk.
#include <fuzzer/FuzzedDataProvider.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "launcher/app.h"
#include "launcher/ini_values.h"
#include "launcher/ui.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"
#include "shared/settings.h"
#include "tests/launcher/imgui_fixture.h"

namespace {

namespace fs = std::filesystem;

// In the scratch folder, on a tmpfs when there is one: the writer syncs
// every file it commits.
fs::path Home() { return fuzz::Folder().path / "home"; }

const launcher::Description& Described() {
    static const launcher::Description d = [] {
        launcher::Description own = launcher::describe();
        own.check = [](const std::string& path) {
            return launcher::FileCheck{path.empty() ? 2 : int32_t(path.size() % 3), "checked"};
        };
        own.check_in_background = false;
        own.nearby = nullptr;
        return own;
    }();
    return d;
}

std::vector<recomp::FeatureInfo> Features() {
    return {
        {"wide_picture", "display", "Wide picture", "More of the stage.", recomp::kFeatureEnhanced, {}},
        {"interface_language", "display", "Language", "Menu language.", 0,
         {"English", "Portuguese", "Spanish", "Japanese", "French"}},
        {"crt_a", "display", "CRT A", "", recomp::kFeatureExclusive, {}},
        {"crt_b", "display", "CRT B", "", recomp::kFeatureExclusive | recomp::kFeatureEnhanced, {}},
        {"run_ahead", "input", "Run-ahead", "", 0, {"Off", "1 frame", "2 frames"}},
    };
}


// What a later load of the saved lines gives: one CR less at each end.
std::vector<std::string> AsReadBack(std::vector<std::string> lines) {
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
}

// What the App holds is what the file holds: the lines as read, or as
// written and read back.
void ExpectOnDisk(const recomp::Ini& held) {
    recomp::Ini disk(held.path);
    if (!disk.load()) std::abort();
    if (held.lines != disk.lines && AsReadBack(held.lines) != disk.lines) std::abort();
}

void Draw(App& app, int32_t page) {
    app.selected = page;
    ui::begin_frame(1.0f / 60);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    app.frame();
    ImGui::Render();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);  // the wake-ups of checks
}

}  // namespace

void fuzz::SetUp() {
    SDL_Init(SDL_INIT_EVENTS);
    // The tests' windowless context with the launcher's fonts and style,
    // kept for the life of the process.
    static launcher_test::ImGuiFrames* const frames = new launcher_test::ImGuiFrames;
    (void)frames;
    setenv("BRMARK_HOME", Home().c_str(), 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const fs::path home = Home();
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home, ec);
    std::string error;
    const std::string launcherBytes = in.ConsumeRandomLengthString(8192);
    const std::string settingsBytes = in.ConsumeRandomLengthString(8192);
    if (!recomp::WriteFile((home / "launcher.ini").string(), launcherBytes, error) ||
        !recomp::WriteFile((home / "settings.ini").string(), settingsBytes, error))
        std::abort();

    Target target{&Described(), "", "Brawlmark", "no_game_here", "game", "video", home};
    App app(nullptr, {target}, nullptr);
    App::Slot& slot = *app.slots.front();
    slot.features = Features();
    slot.features_error.clear();
    // A file with a NUL byte is no ini file: said on the page, and never
    // written over, whatever the player changes.
    const bool launcherText = launcherBytes.find('\0') == std::string::npos;
    const bool settingsText = settingsBytes.find('\0') == std::string::npos;
    if (app.launcher_note.problem.empty() != launcherText || slot.settings_note.problem.empty() != settingsText)
        std::abort();
    if (!launcherText || !settingsText) {
        app.set_muted(true);
        app.set_language_choice(1);
        Draw(app, 0);
        Draw(app, 1);
        const auto kept = [&](const char* name, const std::string& bytes) {
            std::string now;
            return recomp::ReadWholeFile((home / name).string(), now, error, recomp::FileKind::Settings) ==
                       recomp::ReadStatus::Read &&
                   now == bytes;
        };
        if ((!launcherText && !kept("launcher.ini", launcherBytes)) ||
            (!settingsText && !kept("settings.ini", settingsBytes)))
            std::abort();
        return 0;
    }
    ExpectOnDisk(app.launcher_ini);
    ExpectOnDisk(slot.settings);
    // The ROM set shown is the one the file names.
    if (slot.game_file != app.launcher_ini.get("game", "rom")) std::abort();

    const launcher::Toggle& toggle = Described().toggles.front();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 8)) {
            case 0: {
                const bool on = in.ConsumeBool();
                if (!app.set_toggle(slot, toggle, on) || app.toggle_on(slot, toggle) != on) std::abort();
                break;
            }
            case 1: {
                const bool on = in.ConsumeBool();
                if (!app.set_muted(on) || app.launcher_ini.get("audio", "muted") != (on ? "1" : "0")) std::abort();
                break;
            }
            case 2: {
                // A value the file would not read back as itself (a control
                // byte, a blank at an end) is refused and the file keeps what
                // it held; any other reads back as chosen.
                const std::string folder = in.ConsumeRandomLengthString(300);
                const std::string before = app.launcher_ini.get("game", "soundtrack");
                const bool refused = !recomp::ReadsBackAsValue(folder);
                if (app.set_folder_choice(0, 0, folder) == refused) std::abort();
                if (app.launcher_ini.get("game", "soundtrack") != (refused ? before : folder)) std::abort();
                if (refused == slot.refused.empty()) std::abort();
                break;
            }
            case 3: {
                const std::string rom = in.ConsumeRandomLengthString(300);
                const std::string before = slot.game_file;
                const bool refused = !recomp::ReadsBackAsValue(rom);
                app.use_game_file(0, rom);
                // The card names the set as chosen, or the one it held when
                // the choice was refused.
                if (slot.game_file != (refused ? before : rom) ||
                    slot.game_file != app.launcher_ini.get("game", "rom"))
                    std::abort();
                if (refused == slot.refused.empty()) std::abort();
                break;
            }
            case 4: {
                const uint64_t index = in.ConsumeIntegralInRange<uint64_t>(0, slot.features.size());
                const int32_t value = in.ConsumeIntegralInRange<int32_t>(-2, 6);
                if (!app.set_feature(slot, index, value)) std::abort();
                break;
            }
            case 5: {
                static const char* const kNames[] = {"pure", "enhanced", "custom", "", "Custom"};
                app.set_preset(kNames[in.ConsumeIntegralInRange<size_t>(0, 4)]);
                break;
            }
            case 6: {
                if (!app.set_language_choice(in.ConsumeIntegralInRange<int>(-3, 8))) std::abort();
                break;
            }
            case 7: {
                const std::vector<std::string> words = arguments_for(app.launcher_ini, target);
                if (words.size() < 6 || words[0] != "--rom" || words[1] != app.launcher_ini.get("game", "rom"))
                    std::abort();
                break;
            }
            case 8:
                Draw(app, in.ConsumeIntegralInRange<int32_t>(0, 1));
                break;
        }
        if (!app.launcher_note.problem.empty() || !slot.settings_note.problem.empty()) std::abort();
        ExpectOnDisk(app.launcher_ini);
        ExpectOnDisk(slot.settings);
    }
    Draw(app, 0);
    Draw(app, 1);
    return 0;
}
