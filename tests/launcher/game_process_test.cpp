#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "launcher/game_process.h"
#include "launcher/platform/children.h"
#include "shared/settings.h"
#include "shared/file_writer.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

using namespace std::chrono_literals;

// What the stand-in recorded: its arguments, working folder and descriptors.
struct Record {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<int> fds;
};

Record ReadRecord(const fs::path& file) {
    Record r;
    std::istringstream in(Read(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("arg:", 0) == 0) r.args.push_back(line.substr(4));
        else if (line.rfind("cwd:", 0) == 0) r.cwd = line.substr(4);
        else if (line.rfind("fd:", 0) == 0) r.fds.push_back(std::stoi(line.substr(3)));
    }
    std::sort(r.fds.begin(), r.fds.end());
    return r;
}

// The process number a script wrote into a file, once it is there.
pid_t WrittenPid(const fs::path& file) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (Read(file).find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return pid_t(std::atoi(Read(file).c_str()));
}

// The threads of this process now.
size_t Threads() {
    std::error_code ec;
    return size_t(std::distance(fs::directory_iterator("/proc/self/task", ec), fs::directory_iterator()));
}

void WaitEnd(const GameProcess& p) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (p.running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(p.running());
}

// Arguments arrive unchanged, in the folder asked for, with 0 to 2 only,
// even while the launcher holds a descriptor that is not close-on-exec.
TEST(GameProcess, ArgumentsFolderAndDescriptors) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_RECORD", (dir / "record").string());
    const int leaked = open((dir.path() / "leak").c_str(), O_WRONLY | O_CREAT, 0644);  // no O_CLOEXEC
    ASSERT_GE(leaked, 0);
    const std::vector<std::string> args = {"two words", "", "trailing\\", "say \"hi\"", "\\\"", "ñandú ☃",
                                           "-leading", "--rom", "a\tb"};
    fs::create_directories(dir / "home");
    GameProcess p;
    std::string error = "untouched";
    ASSERT_TRUE(p.start(Helper("launcher_standin"), args, dir / "home", error, dir / "game.log"));
    EXPECT_EQ(error, "untouched");
    WaitEnd(p);
    close(leaked);
    const Record r = ReadRecord(dir / "record");
    EXPECT_EQ(r.args, args);
    EXPECT_EQ(fs::path(r.cwd), fs::canonical(dir / "home"));
    EXPECT_EQ(r.fds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Read(dir / "game.log"), "stand-in ran\n");  // standard error went to the log
    EXPECT_EQ(p.exit_code(), 0);
}

TEST(GameProcess, ExitCodesAndSignals) {
    struct Case {
        const char* var;
        const char* value;
        int code;
        int signal;
    };
    // 128 + 3 from exit is a code, not a signal.
    const Case cases[] = {{"STANDIN_EXIT", "0", 0, 0},      {"STANDIN_EXIT", "3", 3, 0},
                          {"STANDIN_SIGNAL", "9", 137, 9},  {"STANDIN_EXIT", "131", 131, 0},
                          {"STANDIN_EXIT", "255", 255, 0},  {"STANDIN_SIGNAL", "15", 143, 15}};
    Scratch dir;
    GameProcess p;  // one process object across runs: each start joins the last waiter
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        Env env;
        env.Set(c.var, c.value);
        std::string error;
        ASSERT_TRUE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log"));
        WaitEnd(p);
        EXPECT_EQ(p.exit_code(), c.code);
        EXPECT_EQ(p.end_signal(), c.signal);
    }
}

// A relative program names a file from the launcher's folder, not from the
// game's working folder.
TEST(GameProcess, RelativeProgramWithAnotherFolder) {
    Scratch dir;
    const fs::path relative = fs::relative(Helper("launcher_standin"), fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    GameProcess p;
    std::string error;
    ASSERT_TRUE(p.start(relative, {}, dir.path(), error, dir / "game.log")) << error;
    WaitEnd(p);
    EXPECT_EQ(p.exit_code(), 0);
    EXPECT_EQ(Read(dir / "game.log"), "stand-in ran\n");
}

// A program that cannot be started is told in the system's words with the
// number, and a folder in its place as a folder; the last game's log stays.
// Root may run anything with an execute bit, so "not executable" is a file
// without one.
TEST(GameProcess, ProgramThatCannotStartIsToldInWords) {
    struct Case {
        const char* name;
        const char* error;  // "@" stands for the program's path
    };
    const Case cases[] = {
        {"missing", "The game could not be started: No such file or directory (error 2)."},
        {"not executable", "The game could not be started: Permission denied (error 13)."},
        {"a folder", "The game could not be started: @ is a folder, not a program."},
        {"not a program", "The game could not be started: Exec format error (error 8)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path program = dir / "brmark_app";
        if (std::string(c.name) == "not executable") Put(program, "#!/bin/sh\n");
        if (std::string(c.name) == "a folder") fs::create_directories(program);
        if (std::string(c.name) == "not a program") {
            Put(program, "plain words\n");
            fs::permissions(program, fs::perms::owner_all);
        }
        std::string want = c.error;
        if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, program.string());
        Put(dir / "game.log", "old log");
        GameProcess p;
        std::string error;
        EXPECT_FALSE(p.start(program, {}, dir.path(), error, dir / "game.log"));
        EXPECT_EQ(error, want);
        EXPECT_FALSE(p.running());
        EXPECT_EQ(Read(dir / "game.log"), "old log");
        GameProcess::Output out;
        error.clear();
        EXPECT_FALSE(GameProcess::run_for_output(program, {"--list-features"}, out, error));
        EXPECT_EQ("The game could not be started: " + error + ".", want);
        // Nothing left behind beside the log.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"game.log"};
        if (std::string(c.name) != "missing") expected.insert(expected.begin(), "brmark_app");
        EXPECT_EQ(names, expected);
    }
}

// The log is made anew only once a game has started, where the old one
// lies: through a link, and never over a log the player made read-only.
TEST(GameProcess, LogReplacedOnceTheGameStarts) {
    struct Case {
        const char* name;
        bool starts;
        bool linked;
        bool read_only;
        const char* log;  // what the log holds after the game
    };
    const Case cases[] = {
        {"a game that starts", true, false, false, "stand-in ran\n"},
        {"a game that cannot start", false, false, false, "old log"},
        {"a linked log", true, true, false, "stand-in ran\n"},
        {"a read-only log", true, false, true, "old log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path log = dir / "logs" / "game.log";
        const fs::path real = c.linked ? dir / "elsewhere" / "mine.log" : log;
        Put(real, "old log");
        fs::create_directories(log.parent_path());
        if (c.linked) fs::create_symlink(real, log);
        if (c.read_only) fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        GameProcess p;
        std::string error;
        const fs::path program = c.starts ? Helper("launcher_standin") : dir / "missing";
        EXPECT_EQ(p.start(program, {}, dir.path(), error, log), c.starts) << error;
        WaitEnd(p);
        EXPECT_EQ(Read(real), c.log);
        EXPECT_EQ(fs::is_symlink(log), c.linked);
        // Where this game's output is, or why it has none: never the old log.
        const bool made = c.starts && !c.read_only;
        EXPECT_EQ(p.log(), made ? log : fs::path());
        EXPECT_EQ(p.log_problem(), c.read_only ? "cannot write " + log.string() + ": the file is read-only" : "");
        const auto files = std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator());
        EXPECT_EQ(files, 1) << "a temporary log was left";
    }
}

// A log whose folder cannot be made is told with that reason, not the
// missing file it leads to; the game starts all the same.
TEST(GameProcess, LogFolderThatCannotBeMadeIsTold) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_QUIET", "1");
    Put(dir / "logs", "a file where the folder goes");
    GameProcess p;
    std::string error;
    ASSERT_TRUE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "logs" / "game.log")) << error;
    WaitEnd(p);
    EXPECT_EQ(p.log(), fs::path());
    EXPECT_EQ(p.log_problem(), "cannot make the folder " + (dir / "logs").string() + ": Not a directory");
}

// A game is noted as it starts: helpers ended meanwhile (as a request's
// deadline ends them, from whichever thread takes the signal) leave every
// game alone.
TEST(GameProcessThreads, GamesStartedWhileHelpersEndAreLeftAlone) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_SLEEP_MS", "50").Set("STANDIN_QUIET", "1");
    std::atomic<bool> done{false};
    std::thread ender([&] {
        while (!done.load()) launcher::platform::end_helpers(false);
    });
    std::vector<GameProcess> games(20);
    for (GameProcess& g : games) {
        std::string error;
        EXPECT_TRUE(g.start(Helper("launcher_standin"), {}, dir.path(), error, {})) << error;
    }
    done = true;
    ender.join();
    for (GameProcess& g : games) {
        WaitEnd(g);
        EXPECT_EQ(g.end_signal(), 0);
        EXPECT_EQ(g.exit_code(), 0);
    }
}

TEST(GameProcessThreads, SecondStartRefusedFirstLogKept) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_SLEEP_MS", "400");
    GameProcess p;
    std::string error;
    ASSERT_TRUE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log"));
    EXPECT_TRUE(p.running());
    EXPECT_FALSE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log"));
    EXPECT_EQ(error, "The game is already running.");
    WaitEnd(p);
    EXPECT_EQ(Read(dir / "game.log"), "stand-in ran\n");
}

// Whoever sees running cleared finds the final exit code.
TEST(GameProcessThreads, ExitCodeBeforeRunningClears) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_EXIT", "7");
    GameProcess p;
    for (int round = 0; round < 5; ++round) {
        std::string error;
        ASSERT_TRUE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log"));
        // Looked at as often as can be, so that the moment running clears
        // is seen, yet giving way to the waiter on a busy machine.
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (p.running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_FALSE(p.running());
        EXPECT_EQ(p.exit_code(), 7);
    }
}

// The waiter outlives the GameProcess: it writes only into the state it
// shares, which a sanitizer build checks.
TEST(GameProcessThreads, DestroyedWhileTheGameRuns) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_HOLD", (dir / "go").string()).Set("STANDIN_EXIT", "4");
    // A thread started and joined first, so that a thread the runtime keeps
    // once any has been made (ThreadSanitizer's) is in the count already.
    std::thread([] {}).join();
    const size_t threads = Threads();
    {
        GameProcess p;
        std::string error;
        ASSERT_TRUE(p.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log"));
        EXPECT_EQ(Threads(), threads + 1);  // its waiter
    }
    Put(dir / "go", "");  // the game ends only now, its GameProcess gone
    // The waiter, let go, ends once the game has.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (Threads() > threads && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Threads(), threads) << "the waiter did not end";
    EXPECT_EQ(Read(dir / "game.log"), "stand-in ran\n");
}

TEST(OutputOf, ReadsEverythingAndCutsOffAHangingProgram) {
    {
        Env env;
        env.Set("STANDIN_OUT", "10000");
        const std::string out = GameProcess::output_of(Helper("launcher_standin"), {});
        ASSERT_EQ(out.size(), 10000u);
        EXPECT_EQ(out.substr(0, 4), "abcd");
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != char('a' + i % 26)) FAIL() << "byte " << i;
    }
    {
        const std::string out = GameProcess::output_of(Helper("launcher_standin"), {"--list-features"});
        EXPECT_EQ(recomp::ParseFeatureList(out).size(), 2u);
    }
    {
        // A program that hangs after its output is cut off at the limit
        // with what it wrote. The limit is many times what the same program
        // takes to start and write here when it does not hang, measured
        // first; the hang is far longer.
        Env env;
        env.Set("STANDIN_OUT", "100");
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(GameProcess::output_of(Helper("launcher_standin"), {}).size(), 100u);
        const auto baseline =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        env.Set("STANDIN_SLEEP_MS", "600000");
        GameProcess::Output out;
        std::string error;
        ASSERT_TRUE(GameProcess::run_for_output(Helper("launcher_standin"), {}, out, error, 10 * baseline + 1s));
        EXPECT_TRUE(out.late);
        EXPECT_EQ(out.text.size(), 100u);  // what came before the cut
    }
    EXPECT_EQ(GameProcess::output_of("/nonexistent/program", {}), "");
}

// A game started while output_of reads must not hold the pipe open: the
// games here are held until every read is done, so a read that waited for
// one would end only at its limit, cut off.
TEST(OutputOfThreads, GameStartedMeanwhileDoesNotStallTheRead) {
    Scratch dir;
    Env env;
    env.Set("STANDIN_HOLD", (dir / "go").string());  // --list-features answers at once
    std::thread starter([&] {
        GameProcess games[4];
        for (GameProcess& g : games) {
            std::string error;
            g.start(Helper("launcher_standin"), {}, dir.path(), error, dir / "game.log");
            std::this_thread::sleep_for(20ms);
        }
        for (GameProcess& g : games) WaitEnd(g);
    });
    for (int i = 0; i < 8; ++i) {
        GameProcess::Output out;
        std::string error;
        ASSERT_TRUE(GameProcess::run_for_output(Helper("launcher_standin"), {"--list-features"}, out, error)) << error;
        EXPECT_FALSE(out.late) << "read " << i;
        EXPECT_EQ(recomp::ParseFeatureList(out.text).size(), 2u) << "read " << i;
    }
    Put(dir / "go", "");
    starter.join();
}

// A program run for its output: how it ended is told, whatever it wrote,
// and no more than the kept bytes are held.
TEST(OutputOf, HowTheProgramEnded) {
    struct Case {
        const char* name;
        const char* script;
        int code, signal;
        bool late, cut;
        size_t kept;
    };
    // "@" stands for the scratch folder.
    const Case cases[] = {
        {"killed", "kill -9 $$\n", 128 + 9, 9, false, false, 0},
        {"10 MB, then code 3", "head -c 10485760 /dev/zero\nexit 3\n", 3, 0, false, true, GameProcess::kOutputKeep},
        {"never ends", "exec sleep 100\n", 128 + 9, 9, true, false, 0},
        // What it started goes with it: its group is ended.
        {"never ends, nor does what it started", "sleep 100 &\necho $! > @/started\nexec sleep 100\n", 128 + 9, 9,
         true, false, 0},
        {"ends well with nothing", "exit 0\n", 0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path program = dir / "program";
        std::string script = c.script;
        if (const size_t at = script.find('@'); at != std::string::npos) script.replace(at, 1, dir.path().string());
        Put(program, "#!/bin/sh\n" + script);
        fs::permissions(program, fs::perms::owner_all);
        GameProcess::Output out;
        std::string error;
        // The launcher's own limit, but where the program is meant to
        // outlast it: a busy machine may take seconds over 10 MB. One that
        // starts something of its own has the whole limit to do so.
        const bool starts = std::string(c.script).find("started") != std::string::npos;
        const auto limit = c.late && !starts ? 1500ms : GameProcess::kOutputLimit;
        // A run not cut at its limit would end with the program's own
        // status, long after: told by the status and `late`, not the clock.
        ASSERT_TRUE(GameProcess::run_for_output(program, {}, out, error, limit)) << error;
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.signal, c.signal);
        EXPECT_EQ(out.late, c.late);
        EXPECT_EQ(out.cut, c.cut);
        EXPECT_FALSE(out.stopped);
        EXPECT_EQ(out.text.size(), c.kept);
        if (starts) {
            ASSERT_TRUE(fs::exists(dir / "started"));
            EXPECT_TRUE(Ended(WrittenPid(dir / "started"), 60s)) << "what it started lives on";
        }
    }
}

// A run whose caller gives up (the launcher ending) ends then, the program
// and what it started with it, however long its own limit.
TEST(OutputOfThreads, StopEndsTheRunAtOnce) {
    Scratch dir;
    const fs::path program = dir / "program";
    // With something of its own, which goes too.
    Put(program, "#!/bin/sh\nsleep 100 &\necho $! > " + (dir / "started").string() + "\nexec sleep 100\n");
    fs::permissions(program, fs::perms::owner_all);
    std::atomic<bool> stop{false};
    GameProcess::Output out;
    std::string error;
    // A limit far past any wait for the request: a run that missed it
    // would end cut off at the limit instead.
    std::thread run([&] { GameProcess::run_for_output(program, {}, out, error, 120s, &stop); });
    const pid_t started = WrittenPid(dir / "started");
    stop.store(true);
    run.join();
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.late);
    EXPECT_EQ(out.signal, 9);  // the program did not outlive the run
    EXPECT_TRUE(Ended(started, 60s)) << "what it started lives on";
}

TEST(Platform, OwnDescriptorsCloseOnExec) {
    int fds[2];
    ASSERT_TRUE(launcher::platform::make_pipe(fds));
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(fds[1], F_GETFD) & FD_CLOEXEC);
    launcher::platform::close_fd(fds[0]);
    launcher::platform::close_fd(fds[1]);
    // The game's log, which a game is given to write into.
    Scratch dir;
    std::string error;
    recomp::FileWriter game_log;
    ASSERT_TRUE(game_log.Open((dir / "game.log").string(), error)) << error;
    ASSERT_GE(game_log.Descriptor(), 0);
    EXPECT_TRUE(fcntl(game_log.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

}  // namespace
}  // namespace launcher_test
