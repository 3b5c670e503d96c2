// SDL's own file dialog for real: zenity's file chooser on an X display of
// the test's own, answered by xdotool as a player would, with a typed path
// and Return or with Escape. Every step waits by polling, and everything
// started here is ended when a test stops early.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shared/settings.h"
#include "tests/launcher/window_fixture.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace platform = launcher::platform;

// The ROM set and the soundtrack folder as launcher.ini holds them.
using Choices = std::pair<std::string, std::string>;

// The "Choose…" buttons of the game page (980 × 660, no ROM set chosen):
// the ROM set's, and the custom soundtrack's once a folder is stored.
constexpr const char* kRomX = "852";
constexpr const char* kRomY = "280";
constexpr const char* kSoundtrackX = "852";
constexpr const char* kSoundtrackY = "542";

// A point of the ROM set's "Choose…" beside its label, and its colour.
constexpr uint32_t kButtonX = 800, kButtonY = 280, kButton = 0xEDEDF0;

// Where the pointer rests: outside both the centred launcher and the dialog
// at the corner, so a key that finds no focused window reaches neither.
constexpr const char* kPointerX = "1279";
constexpr const char* kPointerY = "1023";

bool Alive(pid_t pid, const char* name) {
    std::string comm = Read("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm == name;
}

// The launcher in its window on a private Xvfb: keys typed into a dialog
// go to no other test's window, and no other window takes the focus.
// SDL is told to use zenity (no desktop portal is asked), and GTK keeps
// its settings in memory and its recent files in the scratch folder.
struct Dialogs : Window {
    pid_t xvfb = 0, launcher = 0;
    std::vector<pid_t> dialogs;  // zenity processes seen, ended if still there
    fs::path set;

    Dialogs() {
        const fs::path player = dir / "player";
        fs::create_directories(player);
        env.Set("SDL_FILE_DIALOG_DRIVER", "zenity").Unset("DBUS_SESSION_BUS_ADDRESS").Unset("WAYLAND_DISPLAY");
        env.Set("GSETTINGS_BACKEND", "memory").Set("NO_AT_BRIDGE", "1").Set("HOME", player.string());
        env.Set("XDG_CONFIG_HOME", (player / ".config").string()).Set("XDG_DATA_HOME", (player / ".local/share").string());
        env.Set("XDG_CACHE_HOME", (player / ".cache").string());
        // The launcher's window takes the focus back when a dialog closes,
        // and SDL drops a click handled within 10 ms of a focus change: on
        // a slow run both arrive in one batch of events.
        env.Set("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
        fs::create_directories(dir / "sets");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", dir / "sets" / "brmark.zip");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", dir / "sets" / "brmkp.zip");
        set = dir / "sets" / "brmark.zip";
    }

    ~Dialogs() {
        // The dialogs first: zenity outlives a launcher that is gone.
        if (launcher > 0)
            for (pid_t child : Children(launcher)) dialogs.push_back(child);
        for (pid_t pid : dialogs)
            if (Alive(pid, "zenity")) kill(pid, SIGKILL);
        if (launcher > 0) Stop();
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            platform::wait_for(xvfb);
        }
    }

    // Starts Xvfb on a free display number of its choosing. -noreset: a
    // server that resets when its last client leaves turns away whoever
    // connects at that moment (zenity's start-up check among them).
    bool StartDisplay(std::string& error) {
        int fds[2];
        if (!platform::make_pipe(fds)) return error = "no pipe", false;
        int log = OpenLog(dir / "xvfb.log");
        const int rc = platform::spawn({"/usr/bin/Xvfb",
                                        {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                        {}, fds[1], log},
                                       xvfb);
        platform::close_fd(fds[1]);
        platform::close_fd(log);
        std::string number;
        const auto until = Clock::now() + 30s;
        while (rc == 0 && number.find('\n') == std::string::npos && Clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        platform::close_fd(fds[0]);
        if (rc != 0 || number.find('\n') == std::string::npos) {
            error = "Xvfb did not start: " + Read(dir / "xvfb.log");
            return false;
        }
        number.pop_back();
        env.Set("DISPLAY", ":" + number);
        Xdo({"mousemove", kPointerX, kPointerY});
        return true;
    }

    // The launcher in its window; the window's X identifier.
    std::string Start(std::string& error) {
        if (!StartDisplay(error)) return "";
        int log = OpenLog(dir / "launcher.log");
        launcher = StartWithoutDeadline(log);
        platform::close_fd(log);
        if (launcher <= 0) return error = "the launcher did not start", "";
        const std::string window = Find({"--pid", std::to_string(launcher)}, 60s);
        if (window.empty()) return error = "the launcher's window did not come\n" + Log(), "";
        // Dear ImGui finds the window under the mouse among those of the
        // frame before: a click before the page was drawn goes nowhere.
        const auto until = Clock::now() + 60s;
        for (;;) {
            const Picture p = Capture(window);
            if (p.width == 980 && p.height == 660 && PixelAt(p, kButtonX, kButtonY) == kButton) break;
            if (Clock::now() >= until) return error = "the game page was not drawn\n" + Log(), "";
            std::this_thread::sleep_for(50ms);
        }
        return window;
    }

    // Asks the launcher to end as a player closing it would (or a closed
    // terminal, or Ctrl+C); its exit code. Its deadline blocked, the end is
    // its loop's, whenever that comes.
    int Stop(int sig = SIGTERM) {
        kill(launcher, sig);
        int code = -1;
        const auto until = Clock::now() + 120s;
        while (!platform::try_wait(launcher, code) && Clock::now() < until) std::this_thread::sleep_for(10ms);
        if (Clock::now() >= until) {
            platform::kill_now(launcher);
            code = platform::wait_for(launcher);
        }
        launcher = 0;
        return code;
    }

    std::string Log() const { return Read(dir / "launcher.log"); }

    static std::string Xdo(const std::vector<std::string>& words) {
        return RunProgram("/usr/bin/xdotool", words).out;
    }

    // The first shown window that xdotool finds with these words, polled
    // until `limit`; "" when none came.
    static std::string Find(const std::vector<std::string>& words, std::chrono::seconds limit) {
        std::vector<std::string> search = {"search", "--onlyvisible"};
        search.insert(search.end(), words.begin(), words.end());
        const auto until = Clock::now() + limit;
        do {
            const std::string out = Xdo(search);
            if (!out.empty()) return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < until);
        return "";
    }

    // The zenity window, once it is shown; its process is remembered so a
    // failing test still ends it.
    std::string Dialog(std::chrono::seconds limit = 60s) {
        const std::string window = Find({"--class", "zenity"}, limit);
        if (!window.empty()) {
            const int pid = std::atoi(Xdo({"getwindowpid", window}).c_str());
            if (pid > 0) dialogs.push_back(pid_t(pid));
        }
        return window;
    }

    static bool DialogGone(std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (!Xdo({"search", "--onlyvisible", "--class", "zenity"}).empty()) {
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // The dialog's window as shown now: the one found before, unless GTK has
    // since shown the dialog in another (it may, on a slow run).
    static std::string Current(const std::string& window) {
        const std::string shown = Xdo({"search", "--onlyvisible", "--class", "zenity"});
        if (shown.empty() || ("\n" + shown).find("\n" + window + "\n") != std::string::npos) return window;
        return shown.substr(0, shown.find('\n'));
    }

    // Keys typed into a window that has the keyboard focus.
    static void Type(const std::string& window, const std::vector<std::string>& keys) {
        Xdo({"windowfocus", "--sync", window});
        std::vector<std::string> words = {"key", "--delay", "30"};
        words.insert(words.end(), keys.begin(), keys.end());
        Xdo(words);
    }

    // A click at a point of the window, the pointer back in its corner
    // after. The launcher's buttons are clicked rather than reached with
    // keys: a press script holds a key for four drawn frames, which Dear
    // ImGui repeats once frames are slow (a loaded machine, the
    // sanitizers), and keys sent at once outrun its navigation.
    static void Click(const std::string& window, const char* x, const char* y) {
        Xdo({"mousemove", "--window", window, x, y, "click", "1", "mousemove", kPointerX, kPointerY});
    }

    // Clicks a "Choose…" button until its dialog shows. Under load about
    // one click in ten right after a dialog closed never reached the page
    // (measured over runs of ten with three busy cores); a dialog comes
    // within two seconds otherwise, so a second click after fifteen
    // cannot open a second dialog.
    std::string Open(const std::string& window, const char* x, const char* y) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(window, x, y);
            const std::string dialog = Dialog(15s);
            if (!dialog.empty()) return dialog;
        }
        return "";
    }

    // Ctrl+L opens the chooser's location field; the path is typed into it.
    static void TypePath(const std::string& window, const fs::path& path) {
        Type(Current(window), {"ctrl+l"});
        Xdo({"type", "--delay", "20", path.string()});
    }

    // Presses `key` in the dialog until it closes. GTK's location field
    // drops an activation that comes while it still completes the typed
    // name in the background, so a press that changed nothing is repeated,
    // for as long as a busy machine may take to complete the name.
    static bool Answer(const std::string& window, const std::string& key) {
        const auto until = Clock::now() + 120s;
        while (Clock::now() < until) {
            if (Xdo({"search", "--onlyvisible", "--class", "zenity"}).empty()) return true;
            Type(Current(window), {key});
            if (DialogGone(3s)) return true;
        }
        return false;
    }

    // The ROM set and soundtrack in launcher.ini once either differs from
    // what it was, or as it stands after `limit`.
    Choices ChoicesAfterChange(const std::string& rom, const std::string& soundtrack,
                               std::chrono::seconds limit) const {
        const auto until = Clock::now() + limit;
        for (;;) {
            recomp::Ini ini(home / "launcher.ini");
            ini.load();
            const Choices now{ini.get("game", "rom"), ini.get("game", "soundtrack")};
            if (now != Choices(rom, soundtrack) || Clock::now() >= until) return now;
            std::this_thread::sleep_for(50ms);
        }
    }

    // The launcher's window as the X server shows it, read from a PPM.
    Picture Capture(const std::string& window) const {
        const fs::path file = dir / "window.ppm";
        RunProgram("/usr/bin/import", {"-window", window, "-depth", "8", "ppm:" + file.string()});
        const std::string s = Read(file);
        Picture p;
        unsigned width = 0, height = 0, depth = 0;
        int header = 0;
        if (std::sscanf(s.c_str(), "P6 %u %u %u%n", &width, &height, &depth, &header) != 3 || depth != 255)
            return p;
        const size_t at = size_t(header) + 1;
        if (s.size() < at + size_t(width) * height * 3) return p;
        p.width = width;
        p.height = height;
        p.rgb.assign(s.begin() + long(at), s.begin() + long(at + size_t(width) * height * 3));
        return p;
    }
};

// A part of a picture.
Picture Crop(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    Picture c;
    if (p.width < x1 || p.height < y1) return c;
    c.width = x1 - x0;
    c.height = y1 - y0;
    for (uint32_t y = y0; y < y1; ++y)
        c.rgb.insert(c.rgb.end(), p.rgb.begin() + long((size_t(y) * p.width + x0) * 3),
                     p.rgb.begin() + long((size_t(y) * p.width + x1) * 3));
    return c;
}

// Where the game page shows its ROM set's check mark (or cross).
constexpr uint32_t kMark[4] = {232, 266, 266, 300};

// Polls the window until the mark beside the ROM set looks as in the
// golden of a usable set; false when it does not within `limit`.
bool ShowsUsableSet(const Dialogs& d, const std::string& window, std::chrono::seconds limit) {
    const Picture want = Crop(ReadPng(Golden("game_usable.png")), kMark[0], kMark[1], kMark[2], kMark[3]);
    const auto until = Clock::now() + limit;
    do {
        const Picture got = Crop(d.Capture(window), kMark[0], kMark[1], kMark[2], kMark[3]);
        if (!want.rgb.empty() && Differing(got, want) <= 0.01) return true;
        std::this_thread::sleep_for(100ms);
    } while (Clock::now() < until);
    return false;
}

// Escape closes the file dialog and leaves nothing chosen; the same button
// opens it again, and a path typed into it becomes the ROM set, recorded
// and checked.
TEST(Dialog, EscapeCancelsAndATypedPathIsChosen) {
    Dialogs d;
    std::string error;
    const std::string window = d.Start(error);
    ASSERT_FALSE(window.empty()) << error;
    const std::string first = d.Open(window, kRomX, kRomY);
    ASSERT_FALSE(first.empty()) << "no dialog came\n" << d.Log();
    ASSERT_TRUE(d.Answer(first, "Escape"));

    const std::string second = d.Open(window, kRomX, kRomY);
    ASSERT_FALSE(second.empty()) << "the button did not open the dialog again\n" << d.Log();
    EXPECT_EQ(d.ChoicesAfterChange("", "", 0s), Choices("", ""));  // the cancel chose nothing
    d.TypePath(second, d.set);
    ASSERT_TRUE(d.Answer(second, "Return"));
    EXPECT_EQ(d.ChoicesAfterChange("", "", 30s), Choices(d.set.string(), ""));
    EXPECT_TRUE(ShowsUsableSet(d, window, 30s));
    EXPECT_EQ(d.Stop(), 128 + SIGTERM) << d.Log();
}

// zenity answers Escape with an empty path. Cancelling the soundtrack's
// folder dialog leaves the stored folder, and a set chosen in the file
// dialog after it is the ROM set, not a soundtrack folder.
TEST(Dialog, CancelledFolderDialogLeavesTheSoundtrack) {
    Dialogs d;
    const std::string music = (d.dir / "music").string();
    fs::create_directories(music);
    Put(d.home / "launcher.ini", "[game]\nsoundtrack=" + music + "\n");
    std::string error;
    const std::string window = d.Start(error);
    ASSERT_FALSE(window.empty()) << error;
    const std::string folder = d.Open(window, kSoundtrackX, kSoundtrackY);
    ASSERT_FALSE(folder.empty()) << "no dialog came\n" << d.Log();
    ASSERT_TRUE(d.Answer(folder, "Escape"));

    const std::string file = d.Open(window, kRomX, kRomY);
    ASSERT_FALSE(file.empty()) << "the ROM set's dialog did not open\n" << d.Log();
    d.TypePath(file, d.set);
    ASSERT_TRUE(d.Answer(file, "Return"));
    EXPECT_EQ(d.ChoicesAfterChange("", music, 30s), Choices(d.set.string(), music));
    EXPECT_EQ(d.Stop(), 128 + SIGTERM) << d.Log();
}

// The file dialog is part of the launcher and ends with it, whatever asks
// the launcher to end: SIGTERM, a closed terminal (SIGHUP) or Ctrl+C
// (SIGINT). zenity runs with SIGTERM blocked, so nothing else would end it,
// and the launcher's own end does not wait on it: a launcher held by the
// dialog would never end, and Stop's kill would show in its exit code. (How
// soon it ends is TerminateEndsItPromptly's to measure, in processor time: a
// busy machine makes wall-clock time say nothing.)
TEST(Dialog, EndsWithTheLauncher) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        Dialogs d;
        std::string error;
        const std::string window = d.Start(error);
        ASSERT_FALSE(window.empty()) << error;
        const std::string dialog = d.Open(window, kRomX, kRomY);
        ASSERT_FALSE(dialog.empty()) << "no dialog came\n" << d.Log();
        ASSERT_FALSE(d.dialogs.empty());
        const pid_t zenity = d.dialogs.back();
        ASSERT_FALSE(Ended(zenity, 0s));
        EXPECT_EQ(d.Stop(sig), 128 + sig) << d.Log();
        EXPECT_TRUE(Ended(zenity, 10s));
    }
}

// What the dialog started ends with it when the launcher ends: a stand-in
// dialog program (found first on the path) starts a `sleep` of its own in
// the launcher's process group and waits for it, and neither outlives the
// launcher, whatever request ends it.
TEST(Dialog, WhatTheDialogStartedEndsWithTheLauncher) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Dialogs d;
        const fs::path bin = d.dir / "bin", record = d.dir / "dialog";
        Put(bin / "zenity",
            "#!/bin/sh\n"
            "case \"$1\" in --version) echo 4.0.1; exit 0 ;; esac\n"
            "sleep 1000 &\n"
            "echo \"$$ $!\" > \"$DIALOG_RECORD.new\"\n"
            "mv \"$DIALOG_RECORD.new\" \"$DIALOG_RECORD\"\n"
            "wait\n");
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        d.env.Set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")).Set("DIALOG_RECORD", record.string());
        std::string error;
        const std::string window = d.Start(error);
        ASSERT_FALSE(window.empty()) << error;
        // Clicked until the stand-in tells it runs (see Open).
        for (int attempt = 0; attempt < 3 && !fs::exists(record); ++attempt) {
            d.Click(window, kRomX, kRomY);
            const auto until = Clock::now() + 15s;
            while (!fs::exists(record) && Clock::now() < until) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(fs::exists(record)) << "the dialog did not start\n" << d.Log();
        int dialog = 0, sleeper = 0;
        ASSERT_EQ(std::sscanf(Read(record).c_str(), "%d %d", &dialog, &sleeper), 2) << Read(record);
        ASSERT_FALSE(Ended(sleeper, 0s));
        EXPECT_EQ(d.Stop(sig), 128 + sig) << d.Log();
        EXPECT_TRUE(Ended(dialog, 10s)) << "the dialog outlived the launcher";
        EXPECT_TRUE(Ended(sleeper, 10s)) << "what the dialog started outlived the launcher";
        if (!Ended(sleeper, 0s)) kill(sleeper, SIGKILL);
    }
}

}  // namespace
}  // namespace launcher_test
