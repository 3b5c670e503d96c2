#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "launcher/command_line.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/other_user.h"

namespace launcher_test {
namespace {

TEST(CommandLine, Words) {
    struct Case {
        std::vector<std::string> words;
        bool play;
        std::string id;
        int width, height;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {{}, false, "", 980, 660, {}},
        {{"--play"}, true, "", 980, 660, {}},
        {{"--play", "brmark"}, true, "brmark", 980, 660, {}},
        {{"--play", "--size", "1280x720"}, true, "", 1280, 720, {}},
        {{"--", "--play"}, false, "", 980, 660, {"--play"}},
        {{"--play", "--", "--headless", "", "-x"}, true, "", 980, 660, {"--headless", "", "-x"}},
        {{"--size", "300x900"}, false, "", 980, 660, {}},
        {{"--size", "big"}, false, "", 980, 660, {}},
        {{"--size", "320x240"}, false, "", 320, 240, {}},
        {{"--size", "1000x700", "--size"}, false, "", 1000, 700, {}},  // a last option without value is ignored
        {{"stray", "--play", "a", "--play"}, true, "", 980, 660, {}},  // the last one wins
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& w : c.words) trace += "[" + w + "]";
        SCOPED_TRACE(trace);
        const launcher::CommandLine l = launcher::parse_command_line(c.words);
        EXPECT_EQ(l.play, c.play);
        EXPECT_EQ(l.id, c.id);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.extra, c.extra);
    }
    const launcher::CommandLine l = launcher::parse_command_line({"--page", "Features", "--screenshot", "out",
                                                                   "--press", "0e"});
    EXPECT_EQ(l.page, "Features");
    EXPECT_EQ(l.screenshot, "out");
    EXPECT_EQ(l.press, "0e");
}

// brmark-launcher copied beside a stand-in game program.
struct Installed {
    Scratch dir;
    Env env;
    fs::path folder, home;
    explicit Installed(bool with_game = true) {
        folder = dir / "game";
        home = dir / "home";
        Place(fs::path(BRMARK_BIN_DIR) / "brmark-launcher", folder / "brmark-launcher");
        if (with_game) Place(Helper("launcher_standin"), folder / "brmark_app");
        env.Set("BRMARK_HOME", home.string()).Set("STANDIN_RECORD", (dir / "record").string()).Unset("DISPLAY");
        env.Unset("WAYLAND_DISPLAY");
    }
    // Run in the scratch folder, from where a relative BRMARK_HOME is read.
    RunResult Play(const std::vector<std::string>& words) const {
        return RunProgram(folder / "brmark-launcher", words, true, dir.path());
    }
    // BRMARK_HOME named relative to the scratch folder.
    void RelativeHome() {
        env.Set("BRMARK_HOME", "rel/home");
        home = dir / "rel" / "home";
    }
    std::string Cwd() const {
        const std::string record = Read(dir / "record");
        const size_t at = record.find("cwd:");
        return at == std::string::npos ? "" : record.substr(at + 4, record.find('\n', at) - at - 4);
    }
    std::vector<std::string> Args() const {
        std::vector<std::string> args;
        std::istringstream in(Read(dir / "record"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("arg:", 0) == 0) args.push_back(line.substr(4));
        return args;
    }
};

TEST(PlayDirectly, LauncherIniToArguments) {
    const std::string rom = BRMARK_ROMSET_DIR "/brmark.zip";
    struct Case {
        const char* name;
        std::string ini;  // after the chosen set
        std::vector<std::string> extra;
        std::vector<std::string> tail;  // after the six words
        bool relative_home = false;
        // The set where a player keeps it, named from the player folder.
        bool relative_set = false;
    };
    const std::vector<std::string> odd = {"--headless", "two words", "", "trail\\", "say \"hi\"", "ñandú", "-x"};
    std::vector<std::string> all_tail = {"--fullscreen", "--mute", "--soundtrack", "/my music"};
    all_tail.insert(all_tail.end(), odd.begin(), odd.end());
    const Case cases[] = {
        {"nothing more", "", {}, {}},
        {"fullscreen 1", "[video]\nfullscreen=1\n", {}, {"--fullscreen"}},
        {"fullscreen yes", "[video]\nfullscreen=yes\n", {}, {}},
        {"muted 1", "[audio]\nmuted=1\n", {}, {"--mute"}},
        {"muted true", "[audio]\nmuted=true\n", {}, {}},
        {"soundtrack set", "[game]\nsoundtrack=/my music\n", {}, {"--soundtrack", "/my music"}},
        {"soundtrack empty", "[game]\nsoundtrack=\n", {}, {}},
        {"everything and extra words",
         "[video]\nfullscreen=1\n[audio]\nmuted=1\n[game]\nsoundtrack=/my music\nwhatever=1\n", odd, all_tail},
        // The game runs in the player folder: its files are named whole.
        {"a relative BRMARK_HOME", "", {}, {}, true},
        {"a set named from the player folder", "", {}, {}, false, true},
        {"both", "", {}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installed in;
        if (c.relative_home) in.RelativeHome();
        in.env.Set("STANDIN_EXIT", "5");
        std::string chosen = rom;
        if (c.relative_set) {
            fs::create_directories(in.home / "sets");
            fs::copy_file(rom, in.home / "sets" / "brmark.zip");
            fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", in.home / "sets" / "brmkp.zip");
            chosen = "sets/brmark.zip";
        }
        Put(in.home / "launcher.ini", "[game]\nrom=" + chosen + "\n" + c.ini);
        std::vector<std::string> words = {"--play", "--"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const RunResult r = in.Play(words);
        EXPECT_EQ(r.code, 5) << r.out;
        std::vector<std::string> want = {"--rom",      chosen, "--eeprom", (in.home / "saves" / "eeprom.bin").string(),
                                         "--settings", (in.home / "settings.ini").string()};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(in.Args(), want);
        EXPECT_EQ(fs::path(in.Cwd()), fs::canonical(in.home));
        EXPECT_EQ(Read(in.home / "logs" / "game.log"), "stand-in ran\n");
        EXPECT_FALSE(fs::exists(in.home / "settings.ini"));  // --play leaves settings.ini alone
    }
}

// A game that ends by a signal or with a code other than 0: the status is
// passed on, and the words the page would show go to standard error, in
// the player's language.
TEST(PlayDirectly, HowTheGameEndedIsSaid) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        int language;
        int code;
        std::string line;  // "" for none; "@" stands for the log's path
        bool read_only_log = false;
    };
    const Case cases[] = {
        {"killed", {{"STANDIN_SIGNAL", "9"}}, 0, 137,
         "Brawlmark: The game was stopped by signal 9 (Killed). Its output is in @.\n"},
        {"a code", {{"STANDIN_EXIT", "3"}}, 0, 3, "Brawlmark: The game stopped with code 3.\n"},
        {"a code, in French", {{"STANDIN_EXIT", "3"}}, 4, 3, "Brawlmark: Le jeu s'est terminé avec le code 3.\n"},
        {"a clean end", {}, 0, 0, ""},
        // The log that could not be kept is said at the start, once.
        // (The game quiet: its output would go where the launcher's does.)
        {"killed, the log read-only", {{"STANDIN_SIGNAL", "9"}, {"STANDIN_QUIET", "1"}}, 0, 137,
         "Brawlmark: The game's output could not be kept (cannot write @: the file is read-only).\n"
         "Brawlmark: The game was stopped by signal 9 (Killed).\n",
         true},
        {"a code, the log read-only, in French", {{"STANDIN_EXIT", "3"}, {"STANDIN_QUIET", "1"}}, 4, 3,
         "Brawlmark: La sortie du jeu n'a pas pu être conservée (cannot write @: the file is read-only).\n"
         "Brawlmark: Le jeu s'est terminé avec le code 3.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installed in;
        for (auto [name, value] : c.env) in.env.Set(name, value);
        if (c.read_only_log) {
            Put(in.home / "logs" / "game.log", "the last game's output\n");
            fs::permissions(in.home / "logs" / "game.log", fs::perms::owner_read);
        }
        Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        Put(in.home / "settings.ini", "[features]\ninterface_language=" + std::to_string(c.language) + "\n");
        const RunResult r = in.Play({"--play"});
        EXPECT_EQ(r.code, c.code);
        std::string want = c.line;
        if (const size_t at = want.find('@'); at != std::string::npos)
            want.replace(at, 1, (in.home / "logs" / "game.log").string());
        EXPECT_EQ(r.out, want);  // the game's own output went to its log
    }
}

// A request to end --play (a wrapper's SIGTERM, Ctrl+C, the terminal
// closed) is passed on to the game, and --play ends when the game does,
// with its status: a game that takes the request and goes on to end with 4
// gives 4, one that the request ends gives 128 + its number.
// The game's process number, from its record.
pid_t GamePid(const Installed& in) {
    const std::string record = Read(in.dir / "record");
    const size_t at = record.find("pid:");
    return at == std::string::npos ? 0 : pid_t(std::atoi(record.c_str() + at + 4));
}

TEST(PlayDirectly, RequestsToEndGoToTheGame) {
    struct Case {
        const char* name;
        int sig;
        bool game_goes_on;
        int code;
        std::string line;  // on standard error, after the start
        // Sent to the launcher's process group, as a terminal sends Ctrl+C
        // or a hang-up: the game still gets it once, a second request being
        // one to end at once.
        bool to_group = false;
    };
    const Case cases[] = {
        {"SIGTERM, taken by the game", SIGTERM, true, 4, "Brawlmark: The game stopped with code 4.\n"},
        {"SIGINT, taken by the game", SIGINT, true, 4, "Brawlmark: The game stopped with code 4.\n"},
        {"SIGHUP, taken by the game", SIGHUP, true, 4, "Brawlmark: The game stopped with code 4.\n"},
        {"SIGINT to the group, taken by the game once", SIGINT, true, 4, "Brawlmark: The game stopped with code 4.\n",
         true},
        {"SIGHUP to the group, taken by the game once", SIGHUP, true, 4, "Brawlmark: The game stopped with code 4.\n",
         true},
        {"SIGTERM, ending the game", SIGTERM, false, 143,
         "Brawlmark: The game was stopped by signal 15 (Terminated). Its output is in @.\n"},
        {"SIGHUP, ending the game", SIGHUP, false, 129,
         "Brawlmark: The game was stopped by signal 1 (Hangup). Its output is in @.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installed in;
        Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        in.env.Set("STANDIN_HOLD", (in.dir / "go").string()).Set("STANDIN_EXIT", "4");
        if (c.game_goes_on) in.env.Set("STANDIN_TRAP", (in.dir / "requests").string());
        int log = OpenLog(in.dir / "launcher.log");
        pid_t pid = 0;
        launcher::platform::Spawn launcher{in.folder / "brmark-launcher", {"--play"}, in.dir.path(), log, log};
        launcher.own_group = c.to_group;  // a group apart from the test's
        ASSERT_EQ(launcher::platform::spawn(launcher, pid), 0);
        launcher::platform::close_fd(log);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        const auto wait_for = [&](const std::function<bool()>& done) {
            for (;;) {
                if (done()) return true;
                if (std::chrono::steady_clock::now() >= until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        EXPECT_TRUE(wait_for([&] { return Read(in.dir / "record").find("pid:") != std::string::npos; }))
            << "the game did not start";
        // A group of its own, whatever the signals do: the terminal's keys
        // reach it only through the launcher.
        const pid_t game = GamePid(in);
        EXPECT_EQ(getpgid(game), game);
        EXPECT_NE(getpgid(game), getpgid(pid));
        kill(c.to_group ? -pid : pid, c.sig);
        if (c.game_goes_on) {
            EXPECT_TRUE(wait_for([&] { return Read(in.dir / "requests") == std::to_string(c.sig) + "\n"; }))
                << "the request did not reach the game";
            int early = -1;
            EXPECT_FALSE(launcher::platform::try_wait(pid, early)) << "--play ended before the game, with " << early;
            Put(in.dir / "go", "");
        }
        int code = -1;
        EXPECT_TRUE(wait_for([&] { return launcher::platform::try_wait(pid, code); }));
        if (code == -1) launcher::platform::kill_now(pid), code = launcher::platform::wait_for(pid);
        Put(in.dir / "go", "");  // a game left behind goes on to its end
        EXPECT_EQ(code, c.code);
        if (c.game_goes_on) EXPECT_EQ(Read(in.dir / "requests"), std::to_string(c.sig) + "\n") << "taken more than once";
        std::string want = c.line;
        if (const size_t at = want.find('@'); at != std::string::npos)
            want.replace(at, 1, (in.home / "logs" / "game.log").string());
        EXPECT_EQ(Read(in.dir / "launcher.log"), want);
    }
}

// "Not set up" is for a player folder where no set was ever chosen.
TEST(PlayDirectly, NotSetUpStartsNothing) {
    const char* kLine =
        "Brawlmark: The game isn't set up yet. Open the launcher (without --play) once to choose your ROM set.\n";
    for (const char* ini : {"", "[launcher]\npreset_chosen=1\n", "[game]\nrom=\n"}) {
        SCOPED_TRACE(ini);
        Installed in;
        fs::create_directories(in.dir / "sets");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", in.dir / "sets" / "brmark.zip");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", in.dir / "sets" / "brmkp.zip");
        if (*ini) Put(in.home / "launcher.ini", ini);
        const RunResult r = in.Play({"--play"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(kLine), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(in.dir / "record"));
        EXPECT_FALSE(fs::exists(in.home / "logs"));
    }
}

// A chosen set that cannot be used, or a launcher.ini or player folder
// that cannot be read, is said with its own words (the check's, the file
// layer's), as the window says it; nothing is started and nothing made.
TEST(PlayDirectly, SaysWhyItCannotStart) {
    struct Case {
        const char* name;
        // Makes the case; the line said ("@" stands for the player folder).
        std::function<std::string(Installed&)> make;
        bool needs_root = false;
    };
    const std::string zip = BRMARK_ROMSET_DIR "/brmark.zip";
    const Case cases[] = {
        {"a set that is gone",
         [](Installed& in) {
             Put(in.home / "launcher.ini", "[game]\nrom=/media/usb/brmark.zip\n");
             return "Brawlmark: /media/usb/brmark.zip: It isn't there any more.\n";
         }},
        // There from where the launcher was started, not from the player
        // folder, where the game would look.
        {"a relative set there only from the current folder",
         [](Installed& in) {
             fs::create_directories(in.dir / "sets");
             fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", in.dir / "sets" / "brmark.zip");
             Put(in.home / "launcher.ini", "[game]\nrom=sets/brmark.zip\n");
             return "Brawlmark: sets/brmark.zip: It isn't there any more.\n";
         }},
        {"a set that is a FIFO",
         [](Installed& in) {
             fs::create_directories(in.home);
             EXPECT_EQ(mkfifo((in.home / "brmark.zip").c_str(), 0600), 0);
             Put(in.home / "launcher.ini", "[game]\nrom=" + (in.home / "brmark.zip").string() + "\n");
             return "Brawlmark: @/brmark.zip: Not usable: cannot read @/brmark.zip: a named pipe, not a file. This "
                    "port needs the set brmark (Brawlmark). Other versions and regions of the game will not work.\n";
         }},
        {"a file that is no set",
         [](Installed& in) {
             Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.romlist\n");
             return "Brawlmark: " BRMARK_ROMSET_DIR "/brmark.romlist: Not usable: " BRMARK_ROMSET_DIR
                    "/brmark.romlist is not a zip file. This port needs the set brmark (Brawlmark). Other versions "
                    "and regions of the game will not work.\n";
         }},
        {"a launcher.ini holding a NUL",
         [&](Installed& in) {
             Put(in.home / "launcher.ini", "[game]\nrom=" + zip + std::string("\n\0\n", 3));
             return "Brawlmark: The game could not be started: cannot read @/launcher.ini: line 3 is not text: "
                    "\\x00.\n";
         }},
        {"BRMARK_HOME naming a file",
         [&](Installed& in) {
             Put(in.dir / "afile", "[game]\nrom=" + zip + "\n");
             in.env.Set("BRMARK_HOME", (in.dir / "afile").string());
             in.home = in.dir / "afile";
             return "Brawlmark: The game could not be started: cannot make the folder @: Not a directory.\n";
         }},
        {"a launcher.ini that is another user's link",
         [&](Installed& in) {
             Put(in.dir / "theirs.ini", "[game]\nrom=" + zip + "\n");
             // A folder everyone may write, as a shared one is.
             fs::create_directories(in.home);
             fs::permissions(in.home, fs::perms::all | fs::perms::sticky_bit);
             fs::create_symlink(in.dir / "theirs.ini", in.home / "launcher.ini");
             EXPECT_EQ(lchown((in.home / "launcher.ini").c_str(), 65534, 65534), 0);
             return "Brawlmark: The game could not be started: cannot read @/launcher.ini: a link another user put "
                    "in a shared folder.\n";
         },
         true},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        Installed in;
        std::string want = c.make(in);
        for (size_t at = want.find('@'); at != std::string::npos; at = want.find('@'))
            want.replace(at, 1, in.home.string());
        const RunResult r = in.Play({"--play"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, want);
        EXPECT_FALSE(fs::exists(in.dir / "record")) << "a game was started";
        EXPECT_FALSE(fs::exists(in.home / "logs"));
    }
    if (!skipped.empty()) GTEST_SKIP() << "not run as root, so no link of another user's could be made: " << skipped;
}

// Nothing the launcher prints may end it: with its standard error a pipe
// whose reader is gone, the line about the game's end fails to be written
// (no SIGPIPE ends the launcher) and the game's status is still passed on.
TEST(PlayDirectly, AClosedStandardErrorDoesNotEndIt) {
    Installed in;
    Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
    in.env.Set("STANDIN_EXIT", "3");
    int fds[2];
    ASSERT_TRUE(launcher::platform::make_pipe(fds));
    launcher::platform::close_fd(fds[0]);
    pid_t pid = 0;
    ASSERT_EQ(launcher::platform::spawn({in.folder / "brmark-launcher", {"--play"}, in.dir.path(), fds[1], fds[1]}, pid),
              0);
    launcher::platform::close_fd(fds[1]);
    EXPECT_EQ(launcher::platform::wait_for(pid), 3);
    EXPECT_NE(Read(in.dir / "record").find("pid:"), std::string::npos) << "the game did not run";
}

// A launcher.ini its player may not read: the file layer's words.
TEST(PlayDirectly, SaysALauncherIniItMayNotRead) {
    brmark_test::OtherUser player;
    ASSERT_TRUE(player.ready()) << player.error();
    const fs::path launcher = player.Program(fs::path(BRMARK_BIN_DIR) / "brmark-launcher", "game/brmark-launcher");
    player.Program(Helper("launcher_standin"), "game/brmark_app");
    const fs::path home = player.OwnFolder("home");
    ASSERT_TRUE(player.ready()) << player.error();
    Put(home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
    fs::permissions(home / "launcher.ini", fs::perms::none);
    const brmark_test::OtherUser::Result r =
        player.Run(launcher, {"--play"}, {"BRMARK_HOME=" + home.string(), "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.err, "Brawlmark: The game could not be started: cannot read " + (home / "launcher.ini").string() +
                         ": Permission denied.\n");
    EXPECT_FALSE(fs::exists(home / "logs"));
}

TEST(PlayDirectly, MissingProgramAndUnknownId) {
    {
        Installed in(false);
        Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        const RunResult r = in.Play({"--play"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("Brawlmark: The game could not be started: No such file or directory (error 2).\n"), std::string::npos) << r.out;
    }
    {
        Installed in;
        Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark/\n");
        const RunResult r = in.Play({"--play", "nosuchgame"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(in.Args().size(), 6u);
    }
}

// A process's state letter from /proc ('T' stopped), or 0 once it is gone.
char StateOf(pid_t pid) {
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// --play run from a terminal, as its foreground job (a group of its own):
// every key the terminal sends the group reaches the game once. Ctrl+Z
// (SIGTSTP) stops the game and then the launcher, and fg or bg (SIGCONT)
// continue both; Ctrl+\ (SIGQUIT) goes to the game, and the launcher ends
// when the game does, with its status. Whatever ends the launcher, even
// SIGKILL, the game is asked to end (SIGTERM) and is not left running on.
TEST(PlayDirectly, TerminalKeysReachTheGameAndNoGameIsLeft) {
    struct Case {
        const char* name;
        bool game_traps;     // the game takes QUIT and goes on to end with 4
        bool kill_launcher;  // SIGKILL to the launcher after the keys
        int code;            // the launcher's status
        std::string requests;  // what the game took, in order
    };
    const Case cases[] = {
        {"stopped, continued, QUIT taken by the game", true, false, 4, "3\n"},
        {"stopped, continued, QUIT ending the game", false, false, 128 + SIGQUIT, ""},
        {"stopped, continued, the launcher killed", true, true, 128 + SIGKILL, "15\n"},
    };
    // A game ended by SIGQUIT leaves no core file in the player folder.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installed in;
        Put(in.home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        in.env.Set("STANDIN_HOLD", (in.dir / "go").string()).Set("STANDIN_EXIT", "4");
        if (c.game_traps) in.env.Set("STANDIN_TRAP", (in.dir / "requests").string());
        int log = OpenLog(in.dir / "launcher.log");
        pid_t pid = 0;
        launcher::platform::Spawn launcher{in.folder / "brmark-launcher", {"--play"}, in.dir.path(), log, log};
        launcher.own_group = true;
        ASSERT_EQ(launcher::platform::spawn(launcher, pid), 0);
        launcher::platform::close_fd(log);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        const auto wait_for = [&](const std::function<bool()>& done) {
            for (;;) {
                if (done()) return true;
                if (std::chrono::steady_clock::now() >= until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        const auto launcher_is = [&](int flag) {
            return wait_for([&] {
                int status = 0;
                const pid_t r = waitpid(pid, &status, flag | WNOHANG);
                return r == pid && (flag == WUNTRACED ? WIFSTOPPED(status) : WIFCONTINUED(status));
            });
        };
        EXPECT_TRUE(wait_for([&] { return GamePid(in) > 0; })) << "the game did not start";
        const pid_t game = GamePid(in);
        kill(-pid, SIGTSTP);
        EXPECT_TRUE(launcher_is(WUNTRACED)) << "the launcher did not stop";
        EXPECT_TRUE(wait_for([&] { return StateOf(game) == 'T'; })) << "the game did not stop";
        kill(-pid, SIGCONT);
        EXPECT_TRUE(launcher_is(WCONTINUED)) << "the launcher did not go on";
        EXPECT_TRUE(wait_for([&] { const char st = StateOf(game); return st != 'T'; })) << "the game did not go on";
        if (c.kill_launcher) {
            kill(pid, SIGKILL);
        } else {
            kill(-pid, SIGQUIT);
            if (c.game_traps) {
                EXPECT_TRUE(wait_for([&] { return Read(in.dir / "requests") == "3\n"; })) << "QUIT did not reach the game";
                int early = -1;
                EXPECT_FALSE(launcher::platform::try_wait(pid, early)) << "--play ended before the game, with " << early;
            }
        }
        if (c.kill_launcher) {
            EXPECT_TRUE(wait_for([&] { return Read(in.dir / "requests") == c.requests; }))
                << "the game was not asked to end: " << Read(in.dir / "requests");
        }
        Put(in.dir / "go", "");
        int code = -1;
        EXPECT_TRUE(wait_for([&] { return launcher::platform::try_wait(pid, code); }));
        if (code == -1) launcher::platform::kill_now(pid), code = launcher::platform::wait_for(pid);
        EXPECT_EQ(code, c.code) << Read(in.dir / "launcher.log");
        // No game left behind: gone (its parent was the launcher; once that
        // is gone, whoever adopts it reaps it).
        EXPECT_TRUE(wait_for([&] { return StateOf(game) == 0 || StateOf(game) == 'Z'; }))
            << "the game was left running";
        if (StateOf(game) != 0 && StateOf(game) != 'Z') kill(game, SIGKILL);
        EXPECT_EQ(Read(in.dir / "requests"), c.requests) << "each taken once";
    }
}

}  // namespace
}  // namespace launcher_test
