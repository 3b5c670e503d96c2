#include "launcher/app.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "launcher/ini_values.h"
#include "launcher/platform/children.h"
#include "launcher/platform/process.h"
#include "launcher/platform/terminate.h"
#include "launcher/ui.h"
#include "shared/file_writer.h"

#ifdef BRMARK_LAUNCHER_SDL
#include <SDL3/SDL.h>
#endif

namespace {

void message_box(bool error, const std::string& title, const std::string& text) {
#ifdef BRMARK_LAUNCHER_SDL
    // SDL shows the box from a forked copy of the launcher, or a helper
    // program: it ends with the launcher, whatever ends it.
    launcher::platform::ForksEndWithLauncher forks;
    launcher::platform::EndHelpersOnRequest requests;
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, title.c_str(),
                             text.c_str(), nullptr);
#else
    (void)error, (void)title, (void)text;
#endif
}

// The line for changes held for the session that gave way to the file,
// once it could be read again.
std::string dropped_line(const recomp::Ini& held) {
    return "Your changes for this session only were not kept: " + recomp::ShownPath(held.path.string()) +
           " can be read again, and the page shows what it holds.";
}

// The file could not be read: the page says that changes stay for the
// session.
void note_unreadable(FileNote& note, const std::string& error) {
    note.unreadable = true;
    note.problem = "Changes are kept for this session only (" + error + ").";
}

// A change the file refused a value of, in words.
std::string refused_line(const recomp::Ini& held) {
    return "Your change was not saved (" + recomp::ShownPath(held.path.filename().string()) +
           " cannot hold a line break, another control character or a blank at the start or end of a value).";
}

bool write_change(recomp::Ini& held, FileNote& note, const std::function<bool(recomp::Ini&)>& change) {
    recomp::Ini fresh(held.path);
    std::string error;
    if (!fresh.load(error)) {
        recomp::Ini session = held;
        if (!change(session)) {
            note.problem = refused_line(held);
            return false;
        }
        held.lines = std::move(session.lines);
        note_unreadable(note, error);
        note.session_changes = true;
        return false;
    }
    const bool dropped = note.session_changes;
    std::vector<std::string> stored = fresh.lines;
    if (!change(fresh)) {
        held.lines = std::move(stored);
        note = {};
        note.problem = refused_line(held);
        if (dropped) note.dropped = dropped_line(held);
        return false;
    }
    const bool saved = fresh.lines == stored || fresh.save(error);
    if (!saved) {
        // A folder that could not be made is the reason, not the missing file.
        if (std::string folder; !recomp::MakeFolder(held.path.parent_path().string(), folder))
            error = std::move(folder);
    }
    held.lines = saved ? std::move(fresh.lines) : std::move(stored);
    note = {};
    if (!saved) note.problem = "Your change was not saved (" + error + ").";
    if (dropped) note.dropped = dropped_line(held);
    return saved;
}

// The player folder with its "saves" and "logs" folders. Why the player
// folder itself cannot be made (the game could not run in it); "" when it
// is there. The other two are said where they are missed (the game's log,
// the game's own saves).
std::string make_folders(const launcher::Description& d, const std::filesystem::path& folder) {
    std::string problem;
    if (!recomp::MakeFolder(folder.string(), problem)) return problem;
    std::string unsaid;
    if (d.saves_folder) recomp::MakeFolder((folder / "saves").string(), unsaid);
    recomp::MakeFolder((folder / "logs").string(), unsaid);
    return {};
}

// A check's words name the set as launcher.ini does (a relative path as
// written there), not as the path it was checked at.
launcher::FileCheck named_as_stored(launcher::FileCheck check, const std::string& named, const std::string& stored) {
    if (named == stored) return check;
    const std::string from = recomp::ShownPath(named), to = recomp::ShownPath(stored);
    for (size_t at = check.message.find(from); at != std::string::npos; at = check.message.find(from, at + to.size()))
        check.message.replace(at, from.size(), to);
    return check;
}

// A chosen path that launcher.ini cannot hold as itself, in words; "" for
// one it can. A value is read trimmed, so a blank at an end would name
// another file: the format is the game's too, and has no quoting to keep it.
std::string not_chosen(const std::string& path) {
    if (recomp::HasControl(path))
        return "Not chosen (launcher.ini cannot hold a line break or another control character): " +
               recomp::ShownPath(path);
    if (!recomp::ReadsBackAsValue(path))
        return "Not chosen (launcher.ini cannot hold a blank at the start or end of a path): " +
               recomp::ShownPath(path);
    return {};
}

bool toggle_rule(const launcher::Description& d, const recomp::Ini& ini, const std::string& section,
                 const std::string& key) {
    for (const launcher::Toggle& t : d.toggles) {
        if (key != t.key) continue;
        const std::string v = ini.get(section, t.key);
        const bool on = t.on_by_default ? v != "0" : v == "1";
        if (on && t.requires_key) return toggle_rule(d, ini, section, t.requires_key);
        return on;
    }
    return false;
}

}  // namespace

bool read_again(recomp::Ini& held, FileNote& note) {
    recomp::Ini fresh(held.path);
    std::string error;
    if (!fresh.load(error)) {
        note_unreadable(note, error);
        return false;
    }
    held.lines = std::move(fresh.lines);
    if (note.session_changes) note.dropped = dropped_line(held);
    if (note.unreadable) note.problem.clear();  // a failed save's line stays until a change is stored
    note.unreadable = note.session_changes = false;
    return true;
}

// Said at a start whose log could not be made (its output goes where the
// launcher's goes).
std::string output_not_kept(const std::string& log_problem) {
    return "The game's output could not be kept (" + log_problem + ").";
}

std::string ending_words(int32_t code, int32_t signal, const std::filesystem::path& log,
                         const std::string& log_problem) {
    if (signal != 0) {
        std::string line = "The game was stopped by signal " + std::to_string(signal) + " (" +
                           launcher::platform::signal_words(signal) + ").";
        std::error_code ec;
        if (!log_problem.empty())
            line += " Its output could not be kept (" + log_problem + ").";
        else if (!log.empty() && std::filesystem::is_regular_file(log, ec) &&
                 std::filesystem::file_size(log, ec) > 0 && !ec)
            line += " Its output is in " + recomp::ShownPath(log.string()) + ".";
        return line;
    }
    if (code != 0) return "The game stopped with code " + std::to_string(code) + ".";
    return {};
}

std::vector<Target> targets() {
    Target t;
    t.description = &launcher::describe();
    t.id = "";
    t.title = "Brawlmark";
    t.short_name = "brmark";
    t.game_section = "game";
    t.video_section = "video";
    t.folder = player_folder();
    return {t};
}

std::filesystem::path base_path() {
#ifdef BRMARK_LAUNCHER_SDL
    if (const char* base = SDL_GetBasePath()) return std::filesystem::path(base);
#endif
    std::filesystem::path own = launcher::platform::program_folder();
    if (!own.empty()) return own;
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path program_path(const std::string& short_name) {
    const std::filesystem::path base = base_path();
    const std::filesystem::path plain = base / (short_name + "_app");
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(plain, ec))) return plain;
    return base / (short_name + "_app.exe");
}

std::vector<std::string> arguments_for(const recomp::Ini& launcher_ini, const Target& target) {
    const launcher::Description& d = *target.description;
    launcher::Launch launch;
    launch.rom = launcher_ini.get(target.game_section, d.file_key);
    launch.folder = target.folder;
    launch.is_on = [&](const char* key) { return toggle_rule(d, launcher_ini, target.video_section, key); };
    std::vector<std::string> out = d.arguments(launch);
    if (d.mute_option && launcher_ini.get("audio", "muted") == "1") out.push_back(d.mute_option);
    for (const launcher::FolderOption& f : d.folders) {
        std::string value = launcher_ini.get(target.game_section, f.key);
        if (value.empty()) continue;
        out.push_back(f.option);
        out.push_back(std::move(value));
    }
    return out;
}

int play_directly(const std::string& id, const std::vector<std::string>& extra) {
    std::vector<Target> all = targets();
    const Target* target = &all.front();
    for (const Target& t : all)
        if (t.id == id) target = &t;
    const launcher::Description& d = *target->description;

    // What goes wrong is said in the language the player chose.
    recomp::Ini settings(target->folder / "settings.ini");
    settings.load();
    ui::set_language(std::atoi(settings.get("features", "interface_language").c_str()));
    const auto say = [&](const std::string& words) {
        const std::string shown = ui::localize(words.c_str());
        std::fprintf(stderr, "%s: %s\n", target->title.c_str(), shown.c_str());
        return shown;
    };

    // A player folder that a file stands in for (or in the way of) reads
    // as holding no launcher.ini: its own reason is said instead.
    std::string error;
    std::error_code ec;
    const std::filesystem::file_status place = std::filesystem::status(target->folder, ec);
    if ((ec == std::errc::not_a_directory || (std::filesystem::exists(place) && !std::filesystem::is_directory(place))) &&
        !recomp::MakeFolder(target->folder.string(), error)) {
        message_box(true, target->title, say("The game could not be started: " + error + "."));
        return 1;
    }
    recomp::Ini launcher_ini(target->folder / "launcher.ini");
    if (!launcher_ini.load(error)) {
        message_box(true, target->title, say("The game could not be started: " + error + "."));
        return 1;
    }
    const std::string chosen = launcher_ini.get(target->game_section, d.file_key);
    // Not set up is for a player folder where no set was ever chosen; a
    // chosen one that cannot be used is named with the check's words.
    if (d.needs_file && chosen.empty()) {
        message_box(false, target->title, say(d.not_set_up));
        return 1;
    }
    if (d.needs_file) {
        const std::string named = launcher::stored_path(target->folder, chosen);
        const launcher::FileCheck check = named_as_stored(d.check(named), named, chosen);
        if (check.state == 2) {
            const std::string line = recomp::ShownPath(chosen) + ": " + ui::localize(check.message.c_str());
            std::fprintf(stderr, "%s: %s\n", target->title.c_str(), line.c_str());
            message_box(true, target->title, line);
            return 1;
        }
    }
    error = make_folders(d, target->folder);
    if (!error.empty()) {
        message_box(true, target->title, say("The game could not be started: " + error + "."));
        return 1;
    }
    std::vector<std::string> arguments = arguments_for(launcher_ini, *target);
    arguments.insert(arguments.end(), extra.begin(), extra.end());

    GameProcess process;
    const std::filesystem::path log = target->folder / "logs" / "game.log";
    bool started = false;
    {
        // The requests to end (a wrapper's SIGTERM, Ctrl+C, the terminal
        // closed) are the game's: passed on, and the launcher ends when the
        // game does. The game has a process group of its own, so that what
        // the terminal sends the launcher's group reaches it once, passed
        // on: a second request would end it at once, its files unsaved.
        launcher::platform::PassOnRequests passing;
        started = process.start(program_path(target->short_name), arguments, target->folder, error, log,
                                GameProcess::Group::Own);
        if (started) {
            passing.pass_to(process.pid());
            if (!process.log_problem().empty())
                say(output_not_kept(process.log_problem()));
            // In this thread, the launcher's only one while the game runs.
            process.wait();
        }
    }
    if (!started) {
        message_box(true, target->title, say(error));
        return 1;
    }
    // The status is passed on; the words say it where the player looks (a
    // log that could not be kept was said at the start).
    const std::string ended = ending_words(process.exit_code(), process.end_signal(), process.log(), "");
    if (!ended.empty()) say(ended);
    return process.exit_code();
}

std::filesystem::path player_folder() {
    const char* home = std::getenv("BRMARK_HOME");
    if (home && *home) {
        // The game runs in the player folder: a relative one would name
        // another folder from there.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(home, ec);
        return ec ? std::filesystem::path(home) : absolute;
    }
#ifdef BRMARK_LAUNCHER_SDL
    if (char* pref = SDL_GetPrefPath("", "Brawlmark")) {
        std::filesystem::path folder(pref);
        SDL_free(pref);
        return folder;
    }
#endif
    return base_path() / "user";
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool App::Slot::has_program() const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(program(), ec));
}

App::App(SDL_Window* window_) : App(window_, targets(), nullptr) {}

App::App(SDL_Window* window_, std::vector<Target> served, const launcher::Library* library_texts)
    : library(library_texts), window(window_) {
    home = player_folder();
    launcher_ini = recomp::Ini(home / "launcher.ini");
    base = base_path();
    description = &launcher::describe();
    read_again(launcher_ini, launcher_note);

    for (const Target& t : served) {
        auto slot = std::make_unique<Slot>();
        static_cast<Target&>(*slot) = t;
        slot->settings = recomp::Ini(t.folder / "settings.ini");
        slots.push_back(std::move(slot));
    }

    reread_settings(*slots.front());  // the language comes from the first game's

    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = *slots[i];
        if (i > 0) reread_settings(slot);
        if (library) copy_own_choices(slot);
        const std::string marker = slot.id.empty() ? "preset_chosen" : "preset_chosen." + slot.id;
        // With either file unreadable the first run cannot be told from a
        // later one: nothing is settled until both can be read.
        if (launcher_ini.get("launcher", marker).empty() && !launcher_note.unreadable &&
            !slot.settings_note.unreadable) {
            const bool settled = change_settings(slot, [](recomp::Ini& ini) {
                return !ini.get("features", "preset").empty() || ini.set("features", "preset", "enhanced");
            });
            if (settled) change_launcher_ini([&](recomp::Ini& ini) { return ini.set("launcher", marker, "1"); });
        }
        load_features(slot);
        const launcher::Description& d = *slot.description;
        if (d.needs_file) launcher_ini_taken();  // the stored set, shown and checked
        if (d.needs_file && d.nearby && !slot.checking.load() && slot.check_state == 2) {
            const std::string near = d.nearby(base);
            if (!near.empty()) use_game_file(i, near);
        }
    }
    find_shared();

    const std::u8string settings_path = slots[binding_source()]->settings.path.u8string();
    bindings = recomp::LoadBindings(std::string(settings_path.begin(), settings_path.end()), description->bindings);
}

App::~App() { stop_threads(); }

void App::stop_threads() {
    closing.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        handover->closed = true;
        // Under the lock, a check either has handed in (joined below, at
        // once) or will find the App closed.
        for (auto& slot : slots)
            if (slot->checker.joinable() && slot->checking.load()) slot->checker.detach();
        if (finder.joinable() && finding.load()) finder.detach();
    }
    for (auto& slot : slots) {
        if (slot->checker.joinable()) slot->checker.join();
        if (slot->lister.joinable()) slot->lister.join();
    }
    if (finder.joinable()) finder.join();
}

namespace {

// The feature list a game program gives, or why there is none, in words.
App::Slot::Listed list_features(const std::filesystem::path& program, const std::atomic<bool>& closing) {
    App::Slot::Listed listed;
    listed.ready = true;
    GameProcess::Output out;
    std::string error;
    if (!GameProcess::run_for_output(program, {"--list-features"}, out, error, GameProcess::kOutputLimit, &closing)) {
        listed.error = "The game program could not be run: " + error + ".";
    } else if (out.stopped) {
        return {};  // the launcher is closing: nothing to hand over
    } else if (out.late) {
        listed.error = "The game program did not list its features within " +
                       std::to_string(GameProcess::kOutputLimit.count() / 1000) + " seconds and was stopped.";
    } else if (out.signal != 0) {
        listed.error = "The game program was stopped by signal " + std::to_string(out.signal) + " (" +
                       launcher::platform::signal_words(out.signal) + ") while listing its features.";
    } else if (out.code != 0) {
        listed.error = "The game program ended with code " + std::to_string(out.code) + " while listing its features.";
    } else if (out.cut) {
        listed.error = "The game program's feature list was longer than " +
                       std::to_string(GameProcess::kOutputKeep >> 20) + " MB and was not used.";
    } else {
        // A program that ends well but prints nothing usable lists nothing.
        listed.features = recomp::ParseFeatureList(out.text);
        // What settings.ini could not hold is never listed, so never written.
        if (const size_t dropped = launcher::drop_unusable(listed.features); dropped > 0)
            listed.left_out = "Features left out of the game program's list: " + std::to_string(dropped) +
                              ". Their key or text holds a line break or another control character, or "
                              "settings.ini cannot hold their key.";
    }
    return listed;
}

}  // namespace

void App::load_features(Slot& slot) {
    if (slot.lister.joinable()) slot.lister.join();
    slot.features.clear();
    slot.features_error.clear();
    slot.features_left_out.clear();
    if (!slot.has_program()) {
        slot.features_error = "The game program wasn't found next to the launcher.";
        return;
    }
    slot.listing.store(true);
    slot.lister = std::thread([this, &slot, program = slot.program()] {
        App::Slot::Listed listed = list_features(program, closing);
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot.listed = std::move(listed);
        }
        slot.listing.store(false);
        ui::wake_and_leave();
    });
}

bool App::listing() const {
    for (const auto& slot : slots)
        if (slot->listing.load()) return true;
    return false;
}

void App::take_listed() {
    bool any = false;
    for (auto& owned : slots) {
        Slot& slot = *owned;
        std::lock_guard<std::mutex> lock(mutex);
        if (!slot.listed.ready) continue;
        slot.features = std::move(slot.listed.features);
        slot.features_error = std::move(slot.listed.error);
        slot.features_left_out = std::move(slot.listed.left_out);
        slot.listed = {};
        any = true;
    }
    if (any) find_shared();
}

bool App::toggle_on(const Slot& slot, const launcher::Toggle& toggle) const {
    if (toggle.requires_key) {
        for (const launcher::Toggle& t : slot.description->toggles)
            if (std::string(t.key) == toggle.requires_key && !toggle_on(slot, t)) return false;
    }
    const std::string v = launcher_ini.get(slot.video_section, toggle.key);
    return toggle.on_by_default ? v != "0" : v == "1";
}

bool App::set_toggle(Slot& slot, const launcher::Toggle& toggle, bool on) {
    return change_launcher_ini([&](recomp::Ini& ini) {
        bool taken = ini.set(slot.video_section, toggle.key, on ? "1" : "0");
        for (const launcher::Toggle& t : slot.description->toggles) {
            if (on && toggle.requires_key && std::string(t.key) == toggle.requires_key)
                taken = ini.set(slot.video_section, t.key, "1") && taken;
            if (!on && t.requires_key && std::string(t.requires_key) == toggle.key)
                taken = ini.set(slot.video_section, t.key, "0") && taken;
        }
        return taken;
    });
}

bool App::change_launcher_ini(const std::function<bool(recomp::Ini&)>& change) {
    const bool stored = write_change(launcher_ini, launcher_note, change);
    launcher_ini_taken();
    return stored;
}

bool App::change_settings(Slot& slot, const std::function<bool(recomp::Ini&)>& change) {
    const bool stored = write_change(slot.settings, slot.settings_note, change);
    settings_taken(slot);
    return stored;
}

bool App::reread_launcher_ini() {
    const bool read = read_again(launcher_ini, launcher_note);
    launcher_ini_taken();
    return read;
}

bool App::reread_settings(Slot& slot) {
    const bool read = read_again(slot.settings, slot.settings_note);
    settings_taken(slot);
    return read;
}

void App::launcher_ini_taken() {
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = *slots[i];
        const launcher::Description& d = *slot.description;
        if (!d.needs_file || slot.checking.load()) continue;
        const std::string stored = launcher_ini.get(slot.game_section, d.file_key);
        if (stored != slot.game_file) show_game_file(i, stored);
    }
}

void App::settings_taken(Slot& slot) {
    if (&slot == slots.front().get())
        ui::set_language(std::atoi(slot.settings.get("features", "interface_language").c_str()));
    // Unreadable, the file says nothing: the session's table goes on.
    if (&slot == slots[binding_source()].get() && !slot.settings_note.unreadable) {
        const std::u8string path = slot.settings.path.u8string();
        bindings = recomp::LoadBindings(std::string(path.begin(), path.end()), description->bindings);
    }
}

void App::set_preset(const std::string& name) {
    for (size_t i = 0; i < (library ? slots.size() : 1); ++i) {
        Slot& slot = *slots[i];
        change_settings(slot, [&](recomp::Ini& ini) {
            // A preset empties every stored value, the interface language
            // too; the player's language is not part of what a preset means.
            const std::string language = ini.get("features", "interface_language");
            recomp::SetPreset(ini, slot.features, name);
            // The keys are the feature list's, each one the file holds
            // (drop_unusable), and the values numbers or a preset's name.
            return language.empty() || ini.set("features", "interface_language", language);
        });
    }
}

bool App::set_feature(Slot& slot, uint64_t index, int32_t value) {
    const bool saved =
        change_settings(slot, [&](recomp::Ini& ini) {
            // The keys are the feature list's, each one the file holds
            // (drop_unusable), and the values numbers.
            recomp::SetFeature(ini, slot.features, index, value);
            return true;
        });
    // The launcher's texts follow the language as it is now held.
    if (index < slot.features.size() && slot.features[index].key == "interface_language")
        ui::set_language(recomp::FeatureValues(slot.settings, slot.features)[index]);
    return saved;
}

bool App::set_folder_choice(size_t slot_index, size_t option, const std::string& value) {
    Slot& slot = *slots.at(slot_index);
    if (option >= slot.description->folders.size()) return false;
    slot.refused = not_chosen(value);
    if (!slot.refused.empty()) return false;
    return change_launcher_ini(
        [&](recomp::Ini& ini) { return ini.set(slot.game_section, slot.description->folders[option].key, value); });
}

bool App::set_muted(bool on) {
    return change_launcher_ini([&](recomp::Ini& ini) { return ini.set("audio", "muted", on ? "1" : "0"); });
}

bool App::set_language_choice(int language) {
    ui::set_language(language);
    Slot& slot = *slots.at(current);
    const bool saved = change_settings(
        slot, [&](recomp::Ini& ini) { return ini.set("features", "interface_language", std::to_string(ui::language())); });
    if (!saved && !slot.settings_note.unreadable)
        ui::set_language(std::atoi(slot.settings.get("features", "interface_language").c_str()));
    return saved;
}

void App::show_game_file(size_t slot_index, const std::string& path) {
    Slot& slot = *slots.at(slot_index);
    if (slot.checker.joinable()) slot.checker.join();
    slot.game_file = path;
    const launcher::Description& d = *slot.description;
    if (path.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        slot.check_state = 2;
        slot.check_message.clear();
        return;
    }
    const std::string named = launcher::stored_path(slot.folder, path);
    if (!d.check_in_background) {
        launcher::FileCheck result = named_as_stored(d.check(named), named, path);
        std::lock_guard<std::mutex> lock(mutex);
        slot.check_state = result.state;
        slot.check_message = std::move(result.message);
        return;
    }
    slot.checking.store(true);
    // The thread holds its own copies and a share of the hand-over: closing
    // lets it go rather than wait for a set to be read.
    slot.checker = std::thread([share = handover, &slot, check = d.check, named, path] {
        launcher::FileCheck result = named_as_stored(check(named), named, path);
        {
            std::lock_guard<std::mutex> lock(share->mutex);
            if (share->closed) return;
            slot.check_state = result.state;
            slot.check_message = std::move(result.message);
            slot.checking.store(false);
        }
        ui::wake_and_leave();
    });
}

void App::use_game_file(size_t slot_index, const std::string& path) {
    Slot& slot = *slots.at(slot_index);
    if (slot.checking.load()) return;
    slot.refused = not_chosen(path);
    if (!slot.refused.empty()) return;
    const launcher::Description& d = *slot.description;
    const std::string shown = slot.game_file;
    // A choice that cannot be stored is not taken: the card goes on showing
    // the stored one, with the reason beside it. What is stored (or held
    // for the session) is shown and checked as the file is taken in.
    if (!change_launcher_ini([&](recomp::Ini& ini) { return ini.set(slot.game_section, d.file_key, path); }) &&
        !launcher_note.unreadable)
        return;
    // The set shown already, chosen again, is checked again: it may have
    // been mended meanwhile.
    if (slot.game_file == shown && !slot.checking.load()) show_game_file(slot_index, shown);
}

void App::play(size_t slot_index) {
    Slot& slot = *slots.at(slot_index);
    if (slot.process.running()) return;
    slot.error.clear();
    const launcher::Description& d = *slot.description;
    // Every change is stored as it is made; the files are read again so the
    // values compared after the game are the ones it starts with, and the
    // arguments carry another launcher's choices too.
    reread_settings(slot);
    reread_launcher_ini();
    // The set launcher.ini names now, as it was checked when taken in: no
    // game starts without one it can use.
    if (d.needs_file) {
        if (slot.checking.load()) return;  // its check is still under way
        const CheckShown check = check_shown(slot);
        if (check.state == 2) {
            slot.error = slot.game_file.empty() ? d.placeholder : check.message;
            return;
        }
    }
    if (const std::string problem = make_folders(d, slot.folder); !problem.empty()) {
        slot.error = "The game could not be started: " + problem + ".";
        return;
    }
    slot.played_values = recomp::FeatureValues(slot.settings, slot.features);
    if (slot.process.start(slot.program(), arguments_for(launcher_ini, slot), slot.folder,
                           slot.error, slot.folder / "logs" / "game.log") &&
        !slot.process.log_problem().empty()) {
        const std::string line = output_not_kept(slot.process.log_problem());
        std::fprintf(stderr, "%s: %s\n", slot.title.c_str(), ui::localize(line.c_str()).c_str());
    }
}

App::CheckShown App::check_shown(const Slot& slot) const {
    std::lock_guard<std::mutex> lock(mutex);
    return {slot.check_state, slot.check_message};
}

bool App::any_running() const {
    for (const auto& slot : slots)
        if (slot->process.running()) return true;
    return false;
}

bool App::working() const {
    for (const launcher::Page& page : description->pages)
        if (page.busy && page.busy()) return true;
    for (const auto& slot : slots)
        if (slot->checking.load()) return true;
    return finding.load();
}

bool App::busy() const { return working() || listing() || any_running(); }

bool App::ready_for_keys() const {
    if (!library) return !busy();
    // Several games: a running game does not hold scripted keys back.
    if (finding.load() || listing()) return false;
    for (const auto& slot : slots)
        if (slot->checking.load()) return false;
    return true;
}
