#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/launcher/golden_check.h"

namespace launcher_test {
namespace {

TEST(Window, ScreenshotsOfEveryPage) {
    Window w;
    const RunResult r = w.Run({"--screenshot", w.Shot("out").string()});
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* name : {"out-0.png", "out-1.png", "out-2.png"}) {
        const Picture p = ReadPng(w.Shot(name));
        EXPECT_EQ(p.width, 980u) << name;
        EXPECT_EQ(p.height, 660u) << name;
    }
    EXPECT_FALSE(fs::exists(w.Shot("out-3.png")));
    ExpectGolden(w.Shot("out-0.png"), "game_no_rom.png");
}

// A picture that cannot be written is reported and fails the run, after
// the remaining pages were still tried.
TEST(Window, ScreenshotThatCannotBeWrittenFails) {
    Window w;
    // A file where the folder should be: a missing folder would be made.
    std::ofstream(w.dir / "plain") << "a file";
    const RunResult r = w.Run({"--screenshot", (w.dir / "plain" / "out").string()});
    EXPECT_EQ(r.code, 1) << r.out;
    for (const char* name : {"out-0.png", "out-1.png", "out-2.png"})
        EXPECT_NE(r.out.find("Brawlmark: the screenshot " + (w.dir / "plain" / name).string() +
                             " could not be written\n"),
                  std::string::npos)
            << r.out;
}

TEST(Window, NoDisplayOrDriverExitsWithOne) {
    struct Case {
        const char* name;
        const char* driver;  // SDL_VIDEODRIVER; null: as given
        bool display;
    };
    const Case cases[] = {{"no such driver", "nonesuch", true}, {"no display", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        if (c.driver) w.env.Set("SDL_VIDEODRIVER", c.driver);
        if (!c.display) w.env.Unset("DISPLAY").Unset("WAYLAND_DISPLAY");
        const RunResult r = w.Run({"--screenshot", w.Shot("out").string()});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("Brawlmark: SDL could not start"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(w.Shot("out-0.png")));
    }
}

// Processor seconds a process has used so far, with those of the children
// it has reaped (as wait4 counts them at its end), from /proc; -1 when gone.
double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i >= 14) ticks += std::stoull(field);  // user, system, then the reaped children's
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// A request to end (SIGTERM, which SDL turns into its quit event; SIGINT
// likewise; SIGHUP, the terminal closed) ends the launcher promptly, in
// little processor time from the request to its end (a busy machine
// stretches the wall clock, not that), by its loop's own answer: while it
// waits for events, with a ROM path of 4 MB on its page, while the game
// program is slow to list its features (the window does not wait for that),
// and with a set whose file is a sparse 4 GB one (the check refuses it
// unread). Its status is 128 + the request's number, as a program that
// signal ended gives.
TEST(Window, TerminateEndsItPromptly) {
    struct Case {
        const char* name;
        std::string launcher_ini;  // "@" stands for the set folder
        const char* list_sleep_ms;
        bool huge_set_file;
        bool list_asked;  // the game program has been asked for its list before the request
        int sig = SIGTERM;
    };
    const Case cases[] = {
        {"waiting for events", "", "0", false, false},
        {"a 4 MB ROM path", "[game]\nrom=/sets/" + std::string(4 << 20, 'r') + "\n", "0", false, false},
        {"the feature list held up", "", "12000", false, true},
        {"a 4 GB set file", "[game]\nrom=@\n", "0", true, false},
        {"SIGINT", "", "0", false, false, SIGINT},
        {"SIGHUP, the feature list held up", "", "12000", false, true, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        std::string ini = c.launcher_ini;
        if (c.huge_set_file) {
            const fs::path set = w.dir / "set";
            fs::copy(BRMARK_ROMSET_DIR "/brmark", set);
            fs::resize_file(set / "bmk.p01", uint64_t(4) << 30);  // sparse: no disk taken
            ini.replace(ini.find('@'), 1, set.string());
        }
        if (!ini.empty()) Put(w.home / "launcher.ini", ini);
        w.env.Set("STANDIN_LIST_SLEEP_MS", c.list_sleep_ms);
        const pid_t pid = w.StartWithoutDeadline();
        ASSERT_GT(pid, 0);
        // Up and drawing: its window is there.
        const RunResult found = RunProgram("/usr/bin/timeout", {"120", "xdotool", "search", "--sync",
                                                                "--onlyvisible", "--pid", std::to_string(pid)});
        if (found.out.empty()) launcher::platform::kill_now(pid), launcher::platform::wait_for(pid);
        ASSERT_FALSE(found.out.empty()) << "no window came";
        if (c.list_asked) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!fs::exists(w.dir / "record") && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(fs::exists(w.dir / "record")) << "the game program was not asked for its features";
        }
        int code = -1;
        ASSERT_FALSE(launcher::platform::try_wait(pid, code)) << "ended early with " << code;
        const double used = ProcessorSeconds(pid);
        const auto asked = std::chrono::steady_clock::now();
        kill(pid, c.sig);
        int status = 0;
        rusage usage{};
        pid_t ended = 0;
        while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 &&
               std::chrono::steady_clock::now() - asked < std::chrono::seconds(120))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended != pid) {
            launcher::platform::kill_now(pid);
            launcher::platform::wait_for(pid);
        }
        code = ended != pid ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        EXPECT_EQ(code, 128 + c.sig);  // its own end, with the request's status
        const double total = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        ASSERT_GE(used, 0.0);
        EXPECT_LT(total - used, 2.0) << "processor seconds from the request to the end";
    }
}

// The page whose sidebar row carries the selection indicator, or -1.
int SelectedPage(const Picture& p) {
    int found = -1;
    for (int i = 0; i < 3; ++i)
        if (PixelAt(p, 30, uint32_t(118 + 38 * i)) == 0xE3E3E8) found = found < 0 ? i : -2;
    return found;
}

// Scripts typed into the window; the photograph shows which page they left
// selected. The first arrow only shows the focus (on the selected sidebar
// row), as it would for a player.
struct PressCase {
    const char* name;
    const char* script;
    int page;
};

class Presses : public testing::TestWithParam<PressCase> {};

TEST_P(Presses, LeaveThePageSelected) {
    const PressCase& c = GetParam();
    Window w;
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", c.script});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(SelectedPage(ReadPng(w.Shot("shot.png"))), c.page);
}

const PressCase kPresses[] = {
    {"PadDownSwitchesPages", "D", 1},
    {"PadDownTwice", "DD", 2},
    {"DownInsideThePageStaysThere", "rrd", 0},
    {"LeftAtThePageEdgeReachesTheSidebar", "rrld", 1},
    {"RightShoulderClampsAtTheEnd", "]]]", 2},
    {"LeftShoulderClampsAtTheStart", "]][[[", 0},
    {"DigitsSelectAndEscapeReturns", "2x0", 0},
    {"DigitPastTheEndClamps", "9", 2},
};

INSTANTIATE_TEST_SUITE_P(Window, Presses, testing::ValuesIn(kPresses),
                         [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// Play pressed from the keyboard: the stand-in game records how it was
// started, runs a while and ends with code 3, which the page then shows.
// The set lies where a player keeps it, in the player folder, and
// launcher.ini names it from there, as the game that runs there opens it.
TEST(Window, PlayShowsTheGamesExitCode) {
    Window w;
    fs::create_directories(w.home / "sets");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", w.home / "sets" / "brmark.zip");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", w.home / "sets" / "brmkp.zip");
    Put(w.home / "launcher.ini", "[game]\nrom=sets/brmark.zip\n");
    w.env.Set("STANDIN_SLEEP_MS", "1000").Set("STANDIN_EXIT", "3");
    // Right twice (show the focus, enter the page), down to Play, Return.
    const RunResult r =
        w.Run({"--size", "980x800", "--screenshot", w.Shot("shot").string(), "--press", "rrddddde"});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string record = Read(w.dir / "record");
    EXPECT_NE(record.find("arg:--rom\narg:sets/brmark.zip\narg:--eeprom\n"), std::string::npos) << record;
    EXPECT_NE(record.find("cwd:" + w.home.string() + "\n"), std::string::npos) << record;
    EXPECT_EQ(Read(w.home / "logs" / "game.log"), "stand-in ran\n");
    ExpectGolden(w.Shot("shot.png"), "game_stopped.png");
}

// --play's message box (a player folder where no set was chosen), shown
// from a copy of the launcher, ends with the launcher: asked to end, or
// killed outright.
TEST(Window, PlayMessageBoxEndsWithTheLauncher) {
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        Window w;
        int log = OpenLog(w.dir / "launcher.log");
        pid_t pid = 0;
        ASSERT_EQ(launcher::platform::spawn({w.folder / "brmark-launcher", {"--play"}, w.dir.path(), log, log}, pid), 0);
        launcher::platform::close_fd(log);
        // The box is up, in a child of the launcher. (A box that could not
        // be shown would end the launcher with 1 before the signal.)
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::vector<pid_t> boxes;
        while ((boxes = Children(pid)).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (boxes.empty()) launcher::platform::kill_now(pid), launcher::platform::wait_for(pid);
        ASSERT_FALSE(boxes.empty()) << "no message box came\n" << Read(w.dir / "launcher.log");
        kill(pid, sig);
        EXPECT_EQ(launcher::platform::wait_for(pid), 128 + sig) << Read(w.dir / "launcher.log");
        for (const pid_t box : boxes) {
            EXPECT_TRUE(Ended(box, std::chrono::seconds(30))) << "the box's process outlived the launcher";
            if (!Ended(box, std::chrono::seconds(0))) kill(box, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace launcher_test
