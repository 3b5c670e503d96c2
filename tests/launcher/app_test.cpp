#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "launcher/app.h"
#include "launcher/ui.h"
#include "shared/file_reader.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/library_fixture.h"
#include "tests/support/other_user.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;

ino_t Inode(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An App built in this process: the test program's folder holds no game
// program, so the slot has no features.
struct InProcess {
    Scratch dir;
    Env env;
    InProcess() { env.Set("BRMARK_HOME", (dir / "home").string()); }
    fs::path Home(const char* name) const { return dir / "home" / name; }
};

TEST(App, FirstRunWritesPresetAndMarkerOnce) {
    InProcess t;
    {
        App app(nullptr);
        EXPECT_EQ(app.slots.size(), 1u);
        EXPECT_EQ(app.slots[0]->features_error, "The game program wasn't found next to the launcher.");
        EXPECT_TRUE(app.slots[0]->features.empty());
    }
    EXPECT_EQ(Read(t.Home("settings.ini")), "[features]\npreset=enhanced\n");
    EXPECT_EQ(Read(t.Home("launcher.ini")), "[launcher]\npreset_chosen=1\n");
    const ino_t settings = Inode(t.Home("settings.ini")), ini = Inode(t.Home("launcher.ini"));
    { App again(nullptr); }
    EXPECT_EQ(Read(t.Home("settings.ini")), "[features]\npreset=enhanced\n");
    EXPECT_EQ(Read(t.Home("launcher.ini")), "[launcher]\npreset_chosen=1\n");
    EXPECT_EQ(Inode(t.Home("settings.ini")), settings);  // not even rewritten
    EXPECT_EQ(Inode(t.Home("launcher.ini")), ini);
}

TEST(App, StoredPresetStaysAndMarkerIsWritten) {
    InProcess t;
    Put(t.Home("settings.ini"), "; mine\n[features]\npreset=pure\n");
    { App app(nullptr); }
    EXPECT_EQ(Read(t.Home("settings.ini")), "; mine\n[features]\npreset=pure\n");
    EXPECT_EQ(Read(t.Home("launcher.ini")), "[launcher]\npreset_chosen=1\n");
}

TEST(App, LanguageFromSettingsAndClamped) {
    InProcess t;
    Put(t.Home("settings.ini"), "[features]\npreset=pure\ninterface_language=3\n");
    { App app(nullptr); }
    EXPECT_EQ(ui::language(), 3);
    for (auto [in, out] : {std::pair{-1, 0}, {7, 4}, {2, 2}}) {
        ui::set_language(in);
        EXPECT_EQ(ui::language(), out);
    }
}

// SDL reads a copy of the environment taken when it is first asked: a
// variable set for SDL goes there too, for the scope.
class SdlEnv {
public:
    SdlEnv& Set(const char* name, const std::string& value) {
        const char* old = SDL_GetEnvironmentVariable(SDL_GetEnvironment(), name);
        old_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
        env_.Set(name, value);
        return *this;
    }
    ~SdlEnv() {
        for (const auto& [name, old] : old_) {
            if (old) SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name.c_str(), old->c_str(), true);
            else SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name.c_str());
        }
    }

private:
    Env env_;
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

// BRMARK_HOME names the player folder, made absolute (the game runs in it);
// else SDL's preference folder holds it.
TEST(PlayerFolder, HomeVariableElsePreferenceFolder) {
    Scratch dir;
    Env env;
    env.Set("BRMARK_HOME", (dir / "mine").string());
    EXPECT_EQ(player_folder(), dir / "mine");
    env.Set("BRMARK_HOME", "mine/home");
    EXPECT_EQ(player_folder(), fs::current_path() / "mine" / "home");
    env.Set("BRMARK_HOME", "");
    SdlEnv sdl;
    sdl.Set("XDG_DATA_HOME", (dir / "data").string()).Set("HOME", dir.path().string());
#ifdef BRMARK_LAUNCHER_SDL
    EXPECT_TRUE(fs::equivalent(player_folder(), dir / "data" / "Brawlmark"));
#else
    EXPECT_EQ(player_folder(), base_path() / "user");
#endif
}

// Toggles of a description of our own: off by default, on by default, and
// one that needs the first.
TEST(App, ToggleRules) {
    InProcess t;
    Put(t.Home("launcher.ini"), "[launcher]\npreset_chosen=1\n");
    App app(nullptr);
    launcher::Description d = launcher::describe();
    d.toggles = {{"off", "", "", false, nullptr}, {"on", "", "", true, nullptr}, {"needs", "", "", false, "off"}};
    App::Slot& slot = *app.slots[0];
    slot.description = &d;
    struct Case {
        const char* off;
        const char* on;
        const char* needs;
        bool want_off, want_on, want_needs;
    };
    const Case cases[] = {
        {"1", "0", "1", true, false, true},       {"yes", "true", "1", false, true, false},
        {"", "", "", false, true, false},         {"10", "00", "1", false, true, false},
        {"true", "1", "true", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.off) + "/" + c.on + "/" + c.needs);
        app.launcher_ini.set("video", "off", c.off);
        app.launcher_ini.set("video", "on", c.on);
        app.launcher_ini.set("video", "needs", c.needs);
        EXPECT_EQ(app.toggle_on(slot, d.toggles[0]), c.want_off);
        EXPECT_EQ(app.toggle_on(slot, d.toggles[1]), c.want_on);
        EXPECT_EQ(app.toggle_on(slot, d.toggles[2]), c.want_needs);
    }
    // Turning on pulls in what it needs; turning off drops what needs it.
    // Each write starts from the file as it is.
    Put(t.Home("launcher.ini"), "[launcher]\npreset_chosen=1\n\n[video]\noff=0\non=1\nneeds=0\n");
    EXPECT_TRUE(app.set_toggle(slot, d.toggles[2], true));
    EXPECT_EQ(Read(t.Home("launcher.ini")), "[launcher]\npreset_chosen=1\n\n[video]\noff=1\non=1\nneeds=1\n");
    EXPECT_TRUE(app.set_toggle(slot, d.toggles[0], false));
    EXPECT_EQ(Read(t.Home("launcher.ini")), "[launcher]\npreset_chosen=1\n\n[video]\noff=0\non=1\nneeds=0\n");
}

// Files as players and editors leave them: the setter changes its line and
// keeps everything else.
TEST(App, BadLauncherIniFilesKeepTheirLines) {
    const std::string marker = "[launcher]\npreset_chosen=1\n";
    const std::string big(1 << 20, 'x');
    const std::string long_path = "/sets/" + std::string(16000, 'a') + "/brmark.zip";
    const std::string huge_path = "/sets/" + std::string(4 << 20, 'b');
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        {"CR LF", "[launcher]\r\npreset_chosen=1\r\n[video]\r\nfullscreen=0\r\n; note\r\n",
         marker + "[video]\nfullscreen=1\n; note\n"},
        {"junk bytes", marker + "\xff\xfe\x01garbage\n==\n[video]\nfullscreen=0\n",
         marker + "\xff\xfe\x01garbage\n==\n[video]\nfullscreen=1\n"},
        {"repeated sections, key in the second", marker + "[video]\nx=1\n[audio]\nmuted=1\n[video]\nfullscreen=0\n",
         marker + "[video]\nx=1\n[audio]\nmuted=1\n[video]\nfullscreen=1\n"},
        {"repeated sections, key in neither", marker + "[video]\nx=1\n[audio]\n[video]\ny=2\n[end]\n",
         marker + "[video]\nx=1\n[audio]\n[video]\ny=2\nfullscreen=1\n[end]\n"},
        {"no final line feed", marker + "[video]\nfullscreen=0", marker + "[video]\nfullscreen=1\n"},
        {"a 1 MB line", marker + "; " + big + "\n[video]\n", marker + "; " + big + "\n[video]\nfullscreen=1\n"},
        // An editor's byte-order mark: the first section is read (no
        // first-run marker added at the end), and the save keeps the rest.
        {"byte-order mark", "\xEF\xBB\xBF" + marker + "[video]\nfullscreen=0\n", marker + "[video]\nfullscreen=1\n"},
        {"byte-order mark and CR LF", "\xEF\xBB\xBF[launcher]\r\npreset_chosen=1\r\n", marker + "\n[video]\nfullscreen=1\n"},
        {"a 16,000-character ROM path", marker + "[game]\nrom=" + long_path + "\n",
         marker + "[game]\nrom=" + long_path + "\n\n[video]\nfullscreen=1\n"},
        {"a 4 MB ROM path", marker + "[game]\nrom=" + huge_path + "\n",
         marker + "[game]\nrom=" + huge_path + "\n\n[video]\nfullscreen=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcess t;
        Put(t.Home("launcher.ini"), c.before);
        App app(nullptr);
        EXPECT_FALSE(app.toggle_on(*app.slots[0], app.description->toggles[0]));
        EXPECT_TRUE(app.set_toggle(*app.slots[0], app.description->toggles[0], true));
        EXPECT_TRUE(Read(t.Home("launcher.ini")) == c.after) << Read(t.Home("launcher.ini")).substr(0, 200);
        // What the launcher shows for the set is what the file names.
        recomp::Ini ini(t.Home("launcher.ini"));
        ASSERT_TRUE(ini.load());
        EXPECT_TRUE(app.slots[0]->game_file == ini.get("game", "rom"));
    }
}

// Saves that fail (here the player folder lies under a regular file, so
// nothing can be made in it) are said on the page; the controls go on
// showing what is stored, and the next change tries again.
TEST(App, SavesThatFailAreToldAndTriedAgain) {
    Scratch dir;
    Env env;
    Put(dir / "blocked", "");
    const fs::path home = dir / "blocked" / "home";
    env.Set("BRMARK_HOME", home.string());
    App app(nullptr);
    App::Slot& slot = *app.slots[0];
    // The first start's own writes (the preset) already failed, for the
    // folder that could not be made.
    EXPECT_EQ(slot.settings_note.problem,
              "Your change was not saved (cannot make the folder " + home.string() + ": Not a directory).");
    const launcher::Toggle& fullscreen = app.description->toggles[0];
    struct Case {
        const char* name;
        std::function<bool()> change;
        std::function<std::string()> shown;
        const FileNote& note;
    };
    const Case cases[] = {
        {"full screen", [&] { return app.set_toggle(slot, fullscreen, true); },
         [&] { return std::string(app.toggle_on(slot, fullscreen) ? "on" : "off"); }, app.launcher_note},
        {"muted", [&] { return app.set_muted(true); }, [&] { return app.launcher_ini.get("audio", "muted"); },
         app.launcher_note},
        {"soundtrack folder", [&] { return app.set_folder_choice(0, 0, "/music"); },
         [&] { return app.launcher_ini.get("game", "soundtrack"); }, app.launcher_note},
        {"ROM set",
         [&] {
             app.use_game_file(0, BRMARK_ROMSET_DIR "/brmark.zip");
             return !slot.game_file.empty();
         },
         [&] { return slot.game_file + "/" + app.launcher_ini.get("game", "rom"); }, app.launcher_note},
        {"language", [&] { return app.set_language_choice(2); }, [&] { return std::to_string(ui::language()); },
         slot.settings_note},
        {"preset",
         [&] {
             app.set_preset("pure");
             return !slot.settings.get("features", "preset").empty();
         },
         [&] { return slot.settings.get("features", "preset"); }, slot.settings_note},
        {"binding", [&] { return app.bind(0, false, 0, SDL_SCANCODE_Z, {}); },
         [&] { return slot.settings.get("keyboard1", app.description->bindings.rows[0].key); }, slot.settings_note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.shown();
        EXPECT_FALSE(c.change());
        EXPECT_EQ(c.shown(), before);
        EXPECT_FALSE(c.note.unreadable);
        EXPECT_EQ(c.note.problem,
                  "Your change was not saved (cannot make the folder " + home.string() + ": Not a directory).");
    }
    EXPECT_FALSE(fs::exists(home));

    // The folder can be written again: the next change is stored and the
    // line goes.
    fs::remove(dir / "blocked");
    fs::create_directories(home);
    EXPECT_TRUE(app.set_toggle(slot, fullscreen, true));
    EXPECT_TRUE(app.launcher_note.problem.empty());
    EXPECT_EQ(Read(home / "launcher.ini"), "[video]\nfullscreen=1\n");
    EXPECT_TRUE(app.set_language_choice(2));
    EXPECT_TRUE(slot.settings_note.problem.empty());
    EXPECT_EQ(ui::language(), 2);
    ui::set_language(0);
}

// Two launchers on one folder: each write reads the file again and changes
// only its own key, so neither puts back what the other changed.
TEST(App, TwoLaunchersOnOneFolderKeepEachOthersChanges) {
    InProcess t;
    Put(t.Home("launcher.ini"), "[launcher]\npreset_chosen=1\n[audio]\nmuted=1\n");
    Put(t.Home("settings.ini"), "; mine\n[features]\npreset=pure\n");
    App a(nullptr), b(nullptr);
    EXPECT_TRUE(a.set_muted(false));
    EXPECT_TRUE(b.set_toggle(*b.slots[0], b.description->toggles[0], true));
    EXPECT_TRUE(a.set_folder_choice(0, 0, "/music"));
    EXPECT_EQ(Read(t.Home("launcher.ini")),
              "[launcher]\npreset_chosen=1\n[audio]\nmuted=0\n\n[video]\nfullscreen=1\n\n[game]\nsoundtrack=/music\n");
    EXPECT_EQ(b.launcher_ini.get("audio", "muted"), "0");  // b's copy is what it last read

    EXPECT_TRUE(a.set_language_choice(3));
    EXPECT_TRUE(b.bind(0, false, 0, SDL_SCANCODE_Z, {}));
    EXPECT_TRUE(a.set_toggle(*a.slots[0], a.description->toggles[0], false));
    recomp::Ini settings(t.Home("settings.ini"));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.lines.front(), "; mine");
    EXPECT_EQ(settings.get("features", "interface_language"), "3");
    EXPECT_EQ(settings.get("keyboard1", b.description->bindings.rows[0].key), "Z");
    recomp::Ini ini(t.Home("launcher.ini"));
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.get("video", "fullscreen"), "0");
    EXPECT_EQ(ini.get("audio", "muted"), "0");
    ui::set_language(0);
}

// Two launchers change the controls: each binding change starts from the
// file as it is and writes the rows it changed, so neither undoes the
// other's.
TEST(App, TwoLaunchersKeepEachOthersBindings) {
    constexpr int kUp = 0, kLeft = 2, kRight = 3;
    InProcess t;
    Put(t.Home("launcher.ini"), "[launcher]\npreset_chosen=1\n");
    Put(t.Home("settings.ini"), "[features]\npreset=pure\n");
    App b(nullptr), a(nullptr);  // B started first
    const auto stored = [&] {
        recomp::Ini file(t.Home("settings.ini"));
        EXPECT_TRUE(file.load());
        return file;
    };
    EXPECT_TRUE(a.bind(0, false, kUp, SDL_SCANCODE_SPACE, {}));
    // B binds right after A saved, with nothing saved by B since it read the
    // file: a swap gives the row that holds the key in the file (A's Up)
    // what the changed row holds there.
    EXPECT_TRUE(b.bind(0, false, kRight, SDL_SCANCODE_SPACE, {}));
    EXPECT_EQ(stored().get("keyboard1", "up"), "Right");
    EXPECT_EQ(stored().get("keyboard1", "right"), "Space");
    EXPECT_TRUE(a.bind(0, false, kLeft, SDL_SCANCODE_RETURN, {}));
    EXPECT_EQ(stored().get("keyboard1", "up"), "Right");
    EXPECT_EQ(stored().get("keyboard1", "right"), "Space");
    EXPECT_EQ(stored().get("keyboard1", "left"), "Return");
    EXPECT_TRUE(a.bind(0, true, kUp, SDL_SCANCODE_UNKNOWN, {SDL_GAMEPAD_BUTTON_SOUTH, -1}));
    EXPECT_TRUE(a.reset_bindings(1));
    EXPECT_EQ(stored().get("gamepad1", "up"), "a");
    EXPECT_EQ(stored().get("keyboard1", "right"), "Space");
    // Each shows the table as the file held it after its own change.
    const std::u8string path = t.Home("settings.ini").u8string();
    EXPECT_TRUE(a.bindings == recomp::LoadBindings(std::string(path.begin(), path.end()), a.description->bindings));
}

// An App whose file `name` cannot be read (a folder in its place: root
// cannot read it either), the other file holding `text`; Mend() puts a file
// of `mended` in its place.
struct Unreadable {
    InProcess t;
    fs::path file;
    std::unique_ptr<App> app;
    Unreadable(const std::string& name, const std::string& text) : file(t.Home(name.c_str())) {
        Put(t.Home(name == "settings.ini" ? "launcher.ini" : "settings.ini"), text);
        fs::create_directories(file);
        app = std::make_unique<App>(nullptr);
    }
    void Mend(const std::string& mended) {
        fs::remove(file);
        Put(file, mended);
    }
};

// A file that cannot be read (a folder in its place: root cannot read it
// either) settles nothing on a first run: neither file gets the preset or
// the marker, and the session shows no preset the file does not hold.
TEST(App, FirstRunSettlesNothingWhileAFileCannotBeRead) {
    for (const char* unreadable : {"settings.ini", "launcher.ini"}) {
        SCOPED_TRACE(unreadable);
        const std::string other = std::string(unreadable) == "settings.ini" ? "launcher.ini" : "settings.ini";
        const std::string kept = other == "launcher.ini" ? "[video]\nfullscreen=1\n" : "[features]\nwide_picture=1\n";
        Unreadable u(unreadable, kept);
        EXPECT_EQ(Read(u.t.Home(other.c_str())), kept);
        EXPECT_EQ(u.app->slots[0]->settings.get("features", "preset"), "");
        EXPECT_EQ(u.app->launcher_ini.get("launcher", "preset_chosen"), "");
        EXPECT_TRUE(fs::is_directory(u.file));
    }
}

// Changes held for the session while a file could not be read give way to
// the file once it reads, whether a later change is stored or the file is
// read again (as Play does): the page shows what the file holds and says
// that the session's changes were not kept, until a change is stored.
TEST(App, SessionChangesGiveWayToTheFileAndAreSaid) {
    const std::string set = BRMARK_ROMSET_DIR "/brmark.zip";
    struct Case {
        const char* name;
        std::function<bool(App&)> then;
    };
    const Case cases[] = {
        {"a later change is stored", [](App& app) { return app.set_muted(true); }},
        {"the file is read again", [](App& app) { return app.reread_launcher_ini(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unreadable u("launcher.ini", "[features]\npreset=pure\n");
        App& app = *u.app;
        App::Slot& slot = *app.slots[0];
        app.use_game_file(0, "/gone/brmark.zip");
        EXPECT_EQ(slot.game_file, "/gone/brmark.zip");  // held for the session
        EXPECT_TRUE(app.launcher_note.unreadable);
        u.Mend("[launcher]\npreset_chosen=1\n[game]\nrom=" + set + "\n");
        EXPECT_TRUE(c.then(app));
        EXPECT_EQ(slot.game_file, set);
        EXPECT_EQ(slot.check_state, 0);
        EXPECT_FALSE(app.launcher_note.unreadable);
        EXPECT_EQ(app.launcher_note.problem, "");
        EXPECT_EQ(app.launcher_note.dropped, "Your changes for this session only were not kept: " +
                                                 u.file.string() +
                                                 " can be read again, and the page shows what it holds.");
        EXPECT_TRUE(app.set_toggle(slot, app.description->toggles[0], true));
        EXPECT_EQ(app.launcher_note.dropped, "");
    }
    // settings.ini: what was chosen for the session gives way to the file,
    // and that is said, whether the next change is a binding (which reads
    // the file again before it changes the table) or another setting.
    struct Later {
        const char* name;
        std::function<bool(App&)> first, then;
        std::string language, up, left;  // what the file holds after `then`
    };
    const Later later[] = {
        {"the language, then a preset", [](App& app) { return app.set_language_choice(3); },
         [](App& app) {
             app.set_preset("enhanced");
             return true;
         },
         "2", "", ""},
        {"a binding, then another", [](App& app) { return app.bind(0, false, 0, SDL_SCANCODE_Z, {}); },
         [](App& app) { return app.bind(0, false, 2, SDL_SCANCODE_X, {}); }, "2", "Up", "X"},
        {"the language, then a binding", [](App& app) { return app.set_language_choice(3); },
         [](App& app) { return app.bind(0, false, 2, SDL_SCANCODE_X, {}); }, "2", "Up", "X"},
    };
    for (const Later& c : later) {
        SCOPED_TRACE(c.name);
        Unreadable u("settings.ini", "[launcher]\npreset_chosen=1\n");
        App& app = *u.app;
        App::Slot& slot = *app.slots[0];
        EXPECT_FALSE(c.first(app));
        EXPECT_TRUE(slot.settings_note.unreadable);
        u.Mend("[features]\npreset=pure\ninterface_language=2\n");
        EXPECT_TRUE(c.then(app));
        EXPECT_EQ(ui::language(), 2);
        recomp::Ini file(u.file);
        ASSERT_TRUE(file.load());
        EXPECT_EQ(file.get("features", "interface_language"), c.language);
        EXPECT_EQ(file.get("keyboard1", "up"), c.up);
        EXPECT_EQ(file.get("keyboard1", "left"), c.left);
        EXPECT_EQ(slot.settings_note.dropped, "Your changes for this session only were not kept: " +
                                                  u.file.string() +
                                                  " can be read again, and the page shows what it holds.");
        // Until a change is stored.
        EXPECT_TRUE(app.set_muted(true));
        EXPECT_TRUE(app.bind(0, false, 3, SDL_SCANCODE_C, {}));
        EXPECT_EQ(slot.settings_note.dropped, "");
    }
    ui::set_language(0);
}

// Play after launcher.ini can be read again (it could not while a set was
// chosen for the session): the set the file names now is the one checked,
// and no game starts without one it can use; the line under Play says why.
TEST(App, PlayChecksTheSetTheFileNamesNow) {
    struct Case {
        const char* name;
        std::string ini;
        std::string error;
    };
    const Case cases[] = {
        {"none chosen", "", "No ROM chosen. Choose brmark.zip."},
        {"one that is gone", "[game.a]\nrom=/gone/brmark.zip\n", "It isn't there any more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryApp lib;
        lib.env.Set("STANDIN_RECORD", (lib.dir / "record").string());
        fs::create_directories(lib.Home("launcher.ini"));
        App& app = lib.Make(1, {true}, false);
        App::Slot& slot = *app.slots[0];
        app.use_game_file(0, BRMARK_ROMSET_DIR "/brmark.zip");
        EXPECT_EQ(slot.check_state, 0);  // held for the session
        fs::remove(lib.Home("launcher.ini"));
        Put(lib.Home("launcher.ini"), "[launcher]\npreset_chosen.a=1\n" + c.ini);
        app.play(0);
        EXPECT_FALSE(slot.process.running());
        EXPECT_EQ(app.play_status(0), c.error);
        // (The record is the feature listing's, if any.)
        EXPECT_EQ(Read(lib.dir / "record").find("arg:--rom"), std::string::npos) << "a game was started";
    }
}

// A file the player made read-only (no write bit, in a folder that may be
// written) is not replaced, root or not; the page says so and shows what
// is stored.
TEST(App, ReadOnlyFilesAreNotReplaced) {
    InProcess t;
    const std::string launcher = "[launcher]\npreset_chosen=1\n[video]\nfullscreen=0\n";
    const std::string settings = "[features]\npreset=pure\n";
    Put(t.Home("launcher.ini"), launcher);
    Put(t.Home("settings.ini"), settings);
    for (const char* name : {"launcher.ini", "settings.ini"})
        fs::permissions(t.Home(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    App app(nullptr);
    App::Slot& slot = *app.slots[0];
    EXPECT_FALSE(app.set_toggle(slot, app.description->toggles[0], true));
    EXPECT_FALSE(app.set_language_choice(2));
    EXPECT_EQ(Read(t.Home("launcher.ini")), launcher);
    EXPECT_EQ(Read(t.Home("settings.ini")), settings);
    EXPECT_FALSE(app.toggle_on(slot, app.description->toggles[0]));
    EXPECT_EQ(ui::language(), 0);
    for (const auto& [note, name] : {std::pair{&app.launcher_note, "launcher.ini"}, {&slot.settings_note, "settings.ini"}}) {
        EXPECT_FALSE(note->unreadable);
        EXPECT_EQ(note->problem.rfind("Your change was not saved (cannot write " + t.Home(name).string(), 0), 0u)
            << note->problem;
    }
    ui::set_language(0);
}

// A ROM set or folder whose path holds a line break or another control
// character, or a blank at its start or end (a value is read back trimmed,
// so another file would be named), is not chosen, however it is chosen:
// launcher.ini keeps its lines (no line of the path's making), the card goes
// on showing the stored set, and the page says why with the path shown
// escaped. A key the launcher does not check (a description's own toggle)
// is refused by the ini itself, and the page says the change was not saved.
TEST(App, ChoicesLauncherIniCannotHoldAreRefused) {
    const std::string set = BRMARK_ROMSET_DIR "/brmark.zip";
    const std::string before = "[launcher]\npreset_chosen=1\n[game]\nrom=" + set + "\n";
    struct Case {
        const char* name;
        std::string path;  // placed in the scratch folder when a browser walks to it
        std::function<void(App&, const fs::path& dir, const std::string& path)> choose;
        bool said = true;
        bool blank = false;  // refused for a blank at an end
    };
    const auto dropped = [](App& app, const fs::path&, const std::string& path) {
        SDL_Event drop{};
        drop.type = SDL_EVENT_DROP_FILE;
        drop.drop.data = path.c_str();
        EXPECT_TRUE(app.consume(drop));
    };
    const auto folder_dialog = [](App& app, const fs::path&, const std::string& path) {
        app.picked_slot = 0;  // as choose_folder_for leaves it while the dialog is open
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            app.picked_option = 0;
        }
        const char* list[] = {path.c_str(), nullptr};
        launcher::folder_chosen(new std::shared_ptr<Handover>(app.handover), list, 0);
        app.take_handover();
    };
    const auto browsed_folder = [](App& app, const fs::path& dir, const std::string& name) {
        fs::create_directories(dir / name);
        app.open_browser(0, true);
        app.browse_option = 0;
        app.list_folder(dir / name);
        app.browse_carry(App::BrowsePick::use_folder);
    };
    const Case cases[] = {
        {"a file chosen", "/sets/we\nird.zip\n[game]\nrom=/elsewhere.zip",
         [](App& app, const fs::path&, const std::string& path) { app.use_game_file(0, path); }},
        {"a file dropped", "/sets/a\rb.zip", dropped},
        {"the file dialog", "/sets/escape\x1b[31m.zip",
         [](App& app, const fs::path&, const std::string& path) {
             const char* list[] = {path.c_str(), nullptr};
             launcher::file_chosen(new std::shared_ptr<Handover>(app.handover), list, 0);
             app.take_handover();
         }},
        {"the in-app browser", "we\nird.zip",
         [](App& app, const fs::path& dir, const std::string& name) {
             Put(dir / name, "x");
             app.open_browser(0, false);
             app.list_folder(dir);
             for (size_t i = 0; i < app.browse_entries.size(); ++i)
                 if (app.browse_entries[i].name == name) app.browse_carry(App::BrowsePick::entry, i);
         }},
        {"a soundtrack folder", "/music/tab\there",
         [](App& app, const fs::path&, const std::string& path) { EXPECT_FALSE(app.set_folder_choice(0, 0, path)); }},
        {"the folder dialog", "/music/del\x7f", folder_dialog},
        {"a folder in the in-app browser", "music\nnight", browsed_folder},
        {"a description's toggle", "full\nscreen",
         [](App& app, const fs::path&, const std::string& key) {
             static const launcher::Toggle toggle{launcher::keep(key), "", "", false, nullptr};
             EXPECT_FALSE(app.set_toggle(*app.slots[0], toggle, true));
         },
         false},
        // The set the player dropped, with its blank, beside one without.
        {"a file dropped, a blank at its end", "/sets/brmark.zip ", dropped, true, true},
        {"a file chosen, a blank at its start", " sets/brmark.zip",
         [](App& app, const fs::path&, const std::string& path) { app.use_game_file(0, path); }, true, true},
        {"a folder from the dialog, a blank at its end", "/music ", folder_dialog, true, true},
        {"a folder in the in-app browser, a blank at its end", "fold]er ", browsed_folder, true, true},
        {"a soundtrack folder, blanks at both ends", " /music ",
         [](App& app, const fs::path&, const std::string& path) { EXPECT_FALSE(app.set_folder_choice(0, 0, path)); },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcess t;
        Put(t.Home("launcher.ini"), before);
        App app(nullptr);
        App::Slot& slot = *app.slots[0];
        c.choose(app, t.dir.path(), c.path);
        EXPECT_TRUE(Read(t.Home("launcher.ini")) == before) << Read(t.Home("launcher.ini"));
        EXPECT_EQ(slot.game_file, set);
        EXPECT_EQ(app.launcher_ini.get("game", "soundtrack"), "");
        const std::string shown = c.path.find('/') == std::string::npos && c.said ? (t.dir / c.path).string() : c.path;
        const std::string reason = c.blank ? "a blank at the start or end of a path" : "a line break or another control character";
        EXPECT_EQ(slot.refused, c.said ? "Not chosen (launcher.ini cannot hold " + reason + "): " + recomp::ShownPath(shown)
                                       : "");
        EXPECT_EQ(slot.refused.find_first_of("\n\r\t\x1b\x7f"), std::string::npos);
        // What the setter refused before the file is not a change the file
        // refused; one the file refused is said as not saved.
        EXPECT_EQ(app.launcher_note.problem,
                  c.said ? "" : "Your change was not saved (launcher.ini cannot hold a line break, another control "
                                "character or a blank at the start or end of a value).");
        // The next choice is taken and the line goes.
        app.use_game_file(0, BRMARK_ROMSET_DIR "/brmark");
        EXPECT_EQ(slot.game_file, BRMARK_ROMSET_DIR "/brmark");
        EXPECT_EQ(slot.refused, "");
    }
}

// Every kind of value a setter writes reads back from the file as the
// setter was given it: paths with blanks, "=", "#", ";" and brackets inside,
// numbers, names, key names with a blank.
TEST(App, EveryValueWrittenReadsBackAsItself) {
    struct Case {
        const char* name;
        const char* file;
        const char* section;
        std::string key, value;
        std::function<bool(App&)> set;
    };
    const std::string folder = "/my music/fold]er #1; [x]=y", rom = "/sets/a b=c #d;[e] .zip";
    const std::string hp_key = launcher::describe().bindings.rows[6].key;
    const Case cases[] = {
        {"a toggle", "launcher.ini", "video", "fullscreen", "1",
         [](App& a) { return a.set_toggle(*a.slots[0], a.description->toggles[0], true); }},
        {"muted", "launcher.ini", "audio", "muted", "1", [](App& a) { return a.set_muted(true); }},
        {"a soundtrack folder", "launcher.ini", "game", "soundtrack", folder,
         [&](App& a) { return a.set_folder_choice(0, 0, folder); }},
        {"a ROM set", "launcher.ini", "game", "rom", rom,
         [&](App& a) {
             a.use_game_file(0, rom);
             return a.slots[0]->refused.empty() && a.launcher_note.problem.empty();
         }},
        {"the language", "settings.ini", "features", "interface_language", "2",
         [](App& a) { return a.set_language_choice(2); }},
        {"a preset", "settings.ini", "features", "preset", "pure", [](App& a) {
             a.set_preset("pure");
             return a.slots[0]->settings_note.problem.empty();
         }},
        {"a feature", "settings.ini", "features", "wide_picture", "0",
         [](App& a) {
             a.slots[0]->features = {{"wide_picture", "display", "Wide picture", "", recomp::kFeatureEnhanced, {}}};
             return a.set_feature(*a.slots[0], 0, 0);
         }},
        {"a key", "settings.ini", "keyboard1", hp_key, key_name(SDL_SCANCODE_KP_ENTER),
         [](App& a) { return a.bind(0, false, 6, SDL_SCANCODE_KP_ENTER, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcess t;
        App app(nullptr);
        EXPECT_TRUE(c.set(app));
        recomp::Ini disk(t.Home(c.file));
        ASSERT_TRUE(disk.load());
        EXPECT_EQ(disk.get(c.section, c.key), c.value);
        const recomp::Ini& held = std::string(c.file) == "launcher.ini" ? app.launcher_ini : app.slots[0]->settings;
        EXPECT_EQ(held.lines, disk.lines);
    }
    ui::set_language(0);
}

TEST(App, FolderChoiceSetAndCleared) {
    InProcess t;
    App app(nullptr);
    EXPECT_TRUE(app.set_folder_choice(0, 0, "/music/mine"));
    recomp::Ini ini(t.Home("launcher.ini"));
    ini.load();
    EXPECT_EQ(ini.get("game", "soundtrack"), "/music/mine");
    EXPECT_TRUE(app.set_folder_choice(0, 0, ""));
    ini.load();
    EXPECT_EQ(ini.get("game", "soundtrack"), "");
    EXPECT_FALSE(app.set_folder_choice(0, 1, "x"));  // there is one folder option
}

TEST(AppThreads, BackgroundCheck) {
    InProcess t;
    App app(nullptr);
    launcher::Description d = launcher::describe();
    d.check_in_background = true;
    d.check = [](const std::string& path) {
        std::this_thread::sleep_for(100ms);
        const std::string name = fs::path(path).filename().string();
        return launcher::FileCheck{name == "good" ? 0 : 2, "checked " + name};
    };
    App::Slot& slot = *app.slots[0];
    slot.description = &d;
    app.use_game_file(0, "good");
    EXPECT_TRUE(app.busy());
    EXPECT_FALSE(app.ready_for_keys());
    app.use_game_file(0, "bad");  // dropped while the first check runs
    while (slot.checking.load()) std::this_thread::sleep_for(5ms);
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        EXPECT_EQ(slot.check_state, 0);
        EXPECT_EQ(slot.check_message, "checked good");
    }
    EXPECT_EQ(slot.game_file, "good");
    EXPECT_FALSE(app.busy());
}

// A check under way as the App goes is not waited for: closing lets it go,
// and when it ends it touches nothing of the App (which the sanitizers
// would tell). The check gives up by itself only long after any close.
TEST(AppThreads, ClosingDoesNotWaitForACheck) {
    std::atomic<bool> release{false}, ended{false}, gave_up{false};
    std::weak_ptr<Handover> share;  // the check's share ends with it
    {
        InProcess t;
        launcher::Description d = launcher::describe();
        d.check_in_background = true;
        d.check = [&](const std::string&) {
            const auto until = std::chrono::steady_clock::now() + 120s;
            while (!release.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            gave_up = !release.load();
            ended = true;
            return launcher::FileCheck{0, ""};
        };
        App app(nullptr);
        app.slots[0]->description = &d;
        app.use_game_file(0, "held");
        EXPECT_TRUE(app.slots[0]->checking.load());
        share = app.handover;
    }
    EXPECT_FALSE(ended.load()) << "closing waited for the check";
    release = true;
    while (!share.expired()) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(gave_up.load());
}

// The feature list comes in on a thread of its own: the App is there before
// it (busy until a frame takes it in), and an App that goes while the game
// program is still slow to answer stops it rather than wait for it. (The
// listing holds until a file is there; the second one is never given it.)
TEST(AppThreads, FeatureListComesInTheBackground) {
    {
        LibraryApp lib;
        lib.env.Set("STANDIN_LIST_HOLD", (lib.dir / "list").string());
        App& app = lib.Make(1, {true}, false, false);
        App::Slot& slot = *app.slots[0];
        EXPECT_TRUE(app.listing());
        EXPECT_TRUE(app.busy());
        EXPECT_FALSE(app.ready_for_keys());
        Put(lib.dir / "list", "");
        while (app.listing()) {
            app.take_listed();  // as frames do meanwhile
            std::this_thread::sleep_for(1ms);
        }
        app.take_listed();
        EXPECT_EQ(slot.features.size(), 2u);
        EXPECT_EQ(slot.features_error, "");
        EXPECT_FALSE(app.busy());
    }
    LibraryApp lib;
    lib.env.Set("STANDIN_LIST_HOLD", (lib.dir / "never").string());
    App& app = lib.Make(1, {true}, false, false);
    app.stop_threads();
    const App::Slot& slot = *app.slots[0];
    EXPECT_FALSE(slot.listing.load());
    // Stopped, it hands in nothing; cut off at its time-out, it would have
    // handed in the time-out's words.
    EXPECT_FALSE(slot.listed.ready) << slot.listed.error;
}

// --- an App in its own process, beside a stand-in game program -------------

// A feature list of two usable features among six that settings.ini could
// not hold: control bytes in a key (one a NUL), a label, a description and
// a choice, and a key holding "=".
constexpr const char* kUnusableFeatures =
    "printf 'good\\tdisplay\\t0\\tGood\\tFine.\\n'\n"
    "printf 'bad\\001key\\tdisplay\\t0\\tBad\\tx\\n'\n"
    "printf 'nul\\000key\\tdisplay\\t0\\tNul\\tx\\n'\n"
    "printf 'escape\\tdisplay\\t0\\tLa\\033[31mbel\\tx\\n'\n"
    "printf 'preset=pure\\tdisplay\\t0\\tEquals\\tx\\n'\n"
    "printf 'cr\\tdisplay\\t0\\tCR\\tin\\rside\\n'\n"
    "printf 'choice\\tdisplay\\t0\\tChoice\\tx\\tone|tw\\013o\\n'\n"
    "printf 'also_good\\tinput\\t2\\tAlso\\tFine.\\n'\n";

struct Probe {
    Scratch dir;
    Env env;
    fs::path folder;  // the probe's folder: the launcher's own
    fs::path home;
    explicit Probe(bool with_game = true) {
        folder = dir / "launcher";
        home = dir / "home";
        Place(Helper("launcher_probe"), folder / "launcher_probe");
        if (with_game) Place(Helper("launcher_standin"), folder / "brmark_app");
        env.Set("BRMARK_HOME", home.string());
        env.Set("STANDIN_RECORD", (dir / "record").string());
    }
    RunResult operator()(const std::vector<std::string>& steps) const { return RunProgram(folder / "launcher_probe", steps); }
};

TEST(AppProbe, FeaturesFromTheGameProgram) {
    Probe with;
    RunResult r = with({"state"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Field(r.out, "features"), "2");
    EXPECT_EQ(Field(r.out, "features_error"), "");

    Probe without(false);
    r = without({"state"});
    EXPECT_EQ(Field(r.out, "features"), "0");
    EXPECT_EQ(Field(r.out, "features_error"), "The game program wasn't found next to the launcher.");
}

// A game program that fails while it is asked for its feature list: the
// reason in words, not an empty list. One that ends well but prints
// nothing usable lists nothing, and that is no fault. Features whose key or
// text settings.ini could not hold are left out, and said once.
TEST(AppProbe, FeatureListFailuresInWords) {
    const std::string left_out =
        "Features left out of the game program's list: 6. Their key or text holds a line break or another control "
        "character, or settings.ini cannot hold their key.";
    struct Case {
        const char* name;
        const char* script;
        bool runnable;
        const char* error;
        size_t features = 0;
        std::string left_out = "";
    };
    const Case cases[] = {
        // No execute bit: not even root may run it.
        {"cannot be run", "", false, "The game program could not be run: Permission denied (error 13)."},
        {"killed", "kill -9 $$\n", true,
         "The game program was stopped by signal 9 (Killed) while listing its features."},
        {"code 3 after 10 MB", "head -c 10485760 /dev/zero\nexit 3\n", true,
         "The game program ended with code 3 while listing its features."},
        {"never ends", "exec sleep 100\n", true,
         "The game program did not list its features within 10 seconds and was stopped."},
        {"nothing printed", "exit 0\n", true, ""},
        {"garbage printed", "echo 'no list here'\n", true, ""},
        {"control bytes and keys settings.ini cannot hold", kUnusableFeatures, true, "", 2, left_out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(false);
        Put(p.folder / "brmark_app", std::string("#!/bin/sh\n") + c.script);
        if (c.runnable) fs::permissions(p.folder / "brmark_app", fs::perms::owner_all);
        const RunResult r = p({"state"});
        EXPECT_EQ(Field(r.out, "features"), std::to_string(c.features));
        EXPECT_EQ(Field(r.out, "features_error"), c.error);
        EXPECT_EQ(Field(r.out, "features_left_out"), c.left_out);
    }
}

// What is left out of the list never reaches settings.ini: a change that
// writes every listed value (the preset frozen into values) writes the
// usable features' keys only, and no control byte.
TEST(AppProbe, UnusableFeaturesNeverReachTheSettings) {
    Probe p(false);
    Put(p.folder / "brmark_app", std::string("#!/bin/sh\n") + kUnusableFeatures);
    fs::permissions(p.folder / "brmark_app", fs::perms::owner_all);
    Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n");
    Put(p.home / "settings.ini", "[features]\npreset=enhanced\n");
    const RunResult r = p({"feature", "0", "0", "state"});
    EXPECT_EQ(Field(r.out, "features"), "2");
    EXPECT_EQ(Read(p.home / "settings.ini"), "[features]\npreset=custom\ngood=0\nalso_good=1\n");
}

// A start that fails keeps the last game's log, and is said in the
// player's language; a folder in the game program's place is said as one.
TEST(AppProbe, FailedStartKeepsTheLogAndIsSaid) {
    struct Case {
        const char* language;
        std::string error;  // "@" stands for the program's path
    };
    const Case cases[] = {
        {"0", "The game could not be started: @ is a folder, not a program."},
        {"4", "Le jeu n'a pas pu être lancé : @ est un dossier, pas un programme."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Probe p(false);
        fs::create_directories(p.folder / "brmark_app");
        Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        Put(p.home / "settings.ini", std::string("[features]\npreset=pure\ninterface_language=") + c.language + "\n");
        Put(p.home / "logs" / "game.log", "the last game's output\n");
        const RunResult r = p({"play", "status"});
        std::string want = c.error;
        want.replace(want.find('@'), 1, (p.folder / "brmark_app").string());
        EXPECT_EQ(Field(r.out, "error"), want);
        EXPECT_EQ(Field(r.out, "status"), want);
        EXPECT_EQ(Read(p.home / "logs" / "game.log"), "the last game's output\n");
    }
}

// The line under Play after a game: a signal is named, with where the
// game's output went when it wrote any, or why it could not be kept (an
// older log there is not this game's).
TEST(AppProbe, HowTheGameEndedInWords) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        std::string status;  // "@" stands for the log's path
        int language = 0;
        bool read_only_log = false;
    };
    const Case cases[] = {
        {"killed", {{"STANDIN_SIGNAL", "9"}}, "The game was stopped by signal 9 (Killed). Its output is in @."},
        {"killed, nothing written", {{"STANDIN_SIGNAL", "9"}, {"STANDIN_QUIET", "1"}},
         "The game was stopped by signal 9 (Killed)."},
        {"ended by SIGTERM", {{"STANDIN_SIGNAL", "15"}}, "The game was stopped by signal 15 (Terminated). Its output is in @."},
        {"an exit code", {{"STANDIN_EXIT", "3"}}, "The game stopped with code 3."},
        {"an exit code past 128", {{"STANDIN_EXIT", "137"}}, "The game stopped with code 137."},
        {"a clean end", {}, ""},
        {"in Japanese", {{"STANDIN_SIGNAL", "9"}, {"STANDIN_QUIET", "1"}}, "ゲームはシグナル9（Killed）で停止しました。", 3},
        {"in Spanish", {{"STANDIN_EXIT", "3"}}, "El juego terminó con el código 3.", 2},
        {"killed, the log read-only", {{"STANDIN_SIGNAL", "9"}},
         "The game was stopped by signal 9 (Killed). Its output could not be kept (cannot write @: the file is "
         "read-only).",
         0, true},
        {"killed, the log read-only, in French", {{"STANDIN_SIGNAL", "9"}},
         "Le jeu a été arrêté par le signal 9 (Killed). Sa sortie n'a pas pu être conservée (cannot write @: the "
         "file is read-only).",
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        Put(p.home / "settings.ini", "[features]\npreset=pure\ninterface_language=" + std::to_string(c.language) + "\n");
        for (auto [name, value] : c.env) p.env.Set(name, value);
        if (c.read_only_log) {
            Put(p.home / "logs" / "game.log", "the last game's output\n");
            fs::permissions(p.home / "logs" / "game.log", fs::perms::owner_read);
        }
        const RunResult r = p({"play", "wait", "status"});
        std::string want = c.status;
        if (const size_t at = want.find('@'); at != std::string::npos)
            want.replace(at, 1, (p.home / "logs" / "game.log").string());
        EXPECT_EQ(Field(r.out, "status"), want);
    }
}

// A settings or launcher file the player cannot read is never saved over:
// not by the first-run rule, not by a change. The page says why, and
// changes hold for the session. Root reads every file, so the probe runs as
// another account, from a scratch folder that account can reach, with the
// player folder its own.
TEST(AppProbe, UnreadableFileIsNeverSavedOver) {
    const std::string settings = "; my settings\n[features]\npreset=custom\nwide_picture=1\n[keyboard1]\nup=W\n";
    const std::string launcher = "[launcher]\npreset_chosen=1\n[video]\nfullscreen=1\n";
    struct Case {
        const char* name;
        const char* unreadable;
        bool with_launcher_ini;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"settings.ini on a first start", "settings.ini", false, {"notes"}},
        {"settings.ini, a preset chosen", "settings.ini", true, {"preset", "pure", "notes"}},
        {"launcher.ini, choices made", "launcher.ini", true,
         {"toggle", "fullscreen", "0", "muted", "1", "folder", "/music", "notes", "state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brmark_test::OtherUser player;
        ASSERT_TRUE(player.ready()) << player.error();
        const fs::path probe = player.Program(Helper("launcher_probe"), "launcher/launcher_probe");
        const fs::path home = player.OwnFolder("home");
        ASSERT_TRUE(player.ready()) << player.error();
        Put(home / "settings.ini", settings);
        if (c.with_launcher_ini) Put(home / "launcher.ini", launcher);
        fs::permissions(home / c.unreadable, fs::perms::none);
        const brmark_test::OtherUser::Result r = player.Run(probe, c.steps, {"BRMARK_HOME=" + home.string()});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Read(home / "settings.ini") == settings) << Read(home / "settings.ini");
        if (c.with_launcher_ini) EXPECT_EQ(Read(home / "launcher.ini"), launcher);
        else EXPECT_FALSE(fs::exists(home / "launcher.ini"));  // nothing settled while unreadable
        const bool settings_case = std::string(c.unreadable) == "settings.ini";
        const std::string note = Field(r.out, settings_case ? "settings_note" : "launcher_note");
        EXPECT_EQ(note, "Changes are kept for this session only (cannot read " + (home / c.unreadable).string() +
                            ": Permission denied).");
        EXPECT_EQ(Field(r.out, settings_case ? "settings_unreadable" : "launcher_unreadable"), "1");
        if (!settings_case) {
            EXPECT_EQ(Field(r.out, "saved"), "0");
            EXPECT_EQ(Field(r.out, "toggle.fullscreen"), "0");  // the session goes on with the choice
        }
    }
}

// With no player folder named (no BRMARK_HOME, no home folder for SDL's
// preference folder) the launcher's own folder holds it; when the player
// may not make it there, the page gives that reason, not the missing file
// it leads to.
TEST(AppProbe, PlayerFolderThatCannotBeMadeIsSaidWithItsReason) {
    brmark_test::OtherUser player;
    ASSERT_TRUE(player.ready()) << player.error();
    const fs::path probe = player.Program(Helper("launcher_probe"), "launcher/launcher_probe");
    ASSERT_TRUE(player.ready()) << player.error();
    const fs::path own = probe.parent_path();
    // Not the player's to write: another account's folder, or (run as that
    // account) one without write permission.
    fs::permissions(own, fs::perms::owner_write, fs::perm_options::remove);
    const brmark_test::OtherUser::Result r =
        player.Run(probe, {"state", "notes"}, {"BRMARK_HOME=", "HOME=", "XDG_DATA_HOME="});
    fs::permissions(own, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Field(r.out, "home"), (own / "user").string());
    EXPECT_EQ(Field(r.out, "settings_note"),
              "Your change was not saved (cannot make the folder " + (own / "user").string() + ": Permission denied).");
}

TEST(AppProbe, UnusableStoredSetReplacedByOneNearby) {
    for (bool nearby : {true, false}) {
        SCOPED_TRACE(nearby ? "a set nearby" : "none nearby");
        Probe p;
        if (nearby) fs::copy(BRMARK_ROMSET_DIR "/brmark", p.folder / "rom");
        Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=/gone/brmark.zip\n");
        const RunResult r = p({"state"});
        recomp::Ini ini(p.home / "launcher.ini");
        ini.load();
        if (nearby) {
            EXPECT_EQ(Field(r.out, "game_file"), (p.folder / "rom").string());
            EXPECT_EQ(Field(r.out, "check_state"), "0");
            EXPECT_EQ(ini.get("game", "rom"), (p.folder / "rom").string());
        } else {
            EXPECT_EQ(Field(r.out, "game_file"), "/gone/brmark.zip");
            EXPECT_EQ(Field(r.out, "check_state"), "2");
            EXPECT_EQ(Field(r.out, "check_message"), "It isn't there any more.");
            EXPECT_EQ(ini.get("game", "rom"), "/gone/brmark.zip");
        }
    }
}

// A save cut short by the file-size limit leaves the old file whole and no
// temporary file behind (root ignores permissions, so a limit it is).
TEST(AppProbe, FailedSaveLeavesTheOldFile) {
    Probe p(false);
    const std::string before = "[launcher]\npreset_chosen=1\n; " + std::string(64 * 1024, 'z') + "\n[video]\n";
    Put(p.home / "launcher.ini", before);
    Put(p.home / "settings.ini", "[features]\npreset=pure\n");
    const RunResult r = p({"limit", "8192", "toggle", "fullscreen", "1"});
    EXPECT_EQ(Field(r.out, "saved"), "0");
    EXPECT_TRUE(Read(p.home / "launcher.ini") == before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p.home)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"launcher.ini", "settings.ini"}));
}

// While the game runs, its menu writes settings.ini; a launcher change made
// meanwhile must not save its older copy over that.
TEST(AppProbe, ChangeWhileTheGameRunsKeepsTheGamesWrite) {
    Probe p;
    Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
    Put(p.home / "settings.ini", "[features]\npreset=enhanced\n");
    p.env.Set("STANDIN_MENU", "wide_picture=0").Set("STANDIN_SLEEP_MS", "1500").Set("STANDIN_EXIT", "6");
    const RunResult r = p({"play", "sleep", "700", "feature", "1", "2", "state", "wait"});
    EXPECT_EQ(Field(r.out, "error"), "");
    EXPECT_EQ(Field(r.out, "running"), "1");
    EXPECT_EQ(Field(r.out, "language"), "2");
    EXPECT_EQ(Field(r.out, "exit"), "6");
    recomp::Ini settings(p.home / "settings.ini");
    settings.load();
    EXPECT_EQ(settings.get("features", "wide_picture"), "0");  // the game's
    EXPECT_EQ(settings.get("features", "interface_language"), "2");  // the launcher's
    EXPECT_EQ(settings.get("features", "preset"), "custom");
}

// The same for launcher.ini, where the game mirrors its launcher-side
// features (full screen) while it runs.
TEST(AppProbe, LauncherIniChangeWhileTheGameRunsKeepsTheGamesWrite) {
    Probe p;
    Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
    p.env.Set("STANDIN_VIDEO", "fullscreen=1").Set("STANDIN_SLEEP_MS", "1500");
    const RunResult r = p({"play", "sleep", "700", "folder", "/my music", "wait"});
    EXPECT_EQ(Field(r.out, "saved"), "1");
    recomp::Ini ini(p.home / "launcher.ini");
    ini.load();
    EXPECT_EQ(ini.get("video", "fullscreen"), "1");        // the game's
    EXPECT_EQ(ini.get("game", "soundtrack"), "/my music");  // the launcher's
}

// The launcher closes while its game runs: it ends cleanly (a sanitizer
// report would fail the run) while the game is held, so without waiting
// for it, and the game goes on to its own end.
TEST(AppProbe, ClosingDuringAGame) {
    Probe p;
    Put(p.home / "launcher.ini", "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
    p.env.Set("STANDIN_HOLD", (p.dir / "go").string());
    int fds[2];
    ASSERT_TRUE(launcher::platform::make_pipe(fds));
    pid_t pid = 0;
    ASSERT_EQ(launcher::platform::spawn({p.folder / "launcher_probe", {"play"}, {}, fds[1], fds[1]}, pid), 0);
    launcher::platform::close_fd(fds[1]);
    std::string out;
    launcher::platform::read_all(fds[0], out, std::chrono::steady_clock::now() + 120s);
    launcher::platform::close_fd(fds[0]);
    int code = -1;
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!launcher::platform::try_wait(pid, code) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    const bool ended = code != -1;
    Put(p.dir / "go", "");  // the game may go on now
    if (!ended) launcher::platform::kill_now(pid), launcher::platform::wait_for(pid);
    ASSERT_TRUE(ended) << "the launcher waited for its game";
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(Field(out, "running"), "1");
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    // Let go, the game ends by itself (before its folder goes with the test).
    const std::string record = Read(p.dir / "record");
    const size_t at = record.find("pid:");
    ASSERT_NE(at, std::string::npos) << record;
    EXPECT_TRUE(Ended(pid_t(std::atoi(record.c_str() + at + 4)), 120s));
    // The record may be the feature listing's, written after the game's:
    // the game's own line is waited for.
    const auto written = std::chrono::steady_clock::now() + 120s;
    while (Read(p.home / "logs" / "game.log").empty() && std::chrono::steady_clock::now() < written)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Read(p.home / "logs" / "game.log"), "stand-in ran\n");
}

TEST(AppProbe, PlayStartsTheGameInThePlayerFolder) {
    Probe p;
    Put(p.home / "launcher.ini",
        "[launcher]\npreset_chosen=1\n[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\nsoundtrack=/music\n[video]\n"
        "fullscreen=1\n");
    p.env.Set("STANDIN_EXIT", "0");
    const RunResult r = p({"play", "wait"});
    EXPECT_EQ(Field(r.out, "exit"), "0");
    std::istringstream in(Read(p.dir / "record"));
    std::vector<std::string> args;
    std::string cwd, line;
    while (std::getline(in, line)) {
        if (line.rfind("arg:", 0) == 0) args.push_back(line.substr(4));
        if (line.rfind("cwd:", 0) == 0) cwd = line.substr(4);
    }
    const std::vector<std::string> want = {"--rom",
                                           BRMARK_ROMSET_DIR "/brmark.zip",
                                           "--eeprom",
                                           (p.home / "saves" / "eeprom.bin").string(),
                                           "--settings",
                                           (p.home / "settings.ini").string(),
                                           "--fullscreen",
                                           "--soundtrack",
                                           "/music"};
    EXPECT_EQ(args, want);
    EXPECT_EQ(fs::path(cwd), fs::canonical(p.home));
    EXPECT_TRUE(fs::is_directory(p.home / "saves"));
    EXPECT_EQ(Read(p.home / "logs" / "game.log"), "stand-in ran\n");
}

}  // namespace
}  // namespace launcher_test
