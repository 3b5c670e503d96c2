#pragma once
// The launcher's window run for real on the display the test run provides:
// a copy of brmark-launcher (with a stand-in game program beside it when
// asked) in a scratch folder, its player folder in the same place, the
// software renderer for stable pixels. Pictures are read back from PNG
// (goldens: tests/launcher/golden_check.h).
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/launcher_fixture.h"
#include "tests/support/png_picture.h"

namespace launcher_test {

inline fs::path Golden(const std::string& name) { return fs::path(BRMARK_LAUNCHER_GOLDENS) / name; }

using Picture = testpng::RgbPicture;
using testpng::ReadPng;

// The share of pixels whose channels differ by more than `step`; 1 when
// the sizes differ or a picture is missing.
inline double Differing(const Picture& a, const Picture& b, int step = 40) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > step;
        off += differs;
    }
    return double(off) / double(a.width * a.height);
}

// The colour of one pixel as 0xRRGGBB.
inline uint32_t PixelAt(const Picture& p, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2];
}

// The processes whose parent is `parent`.
inline std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = Read(entry.path() / "stat");
        const size_t close = stat.rfind(')');  // the name may hold spaces
        if (close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == parent)
            found.push_back(pid_t(std::atoi(name.c_str())));
    }
    return found;
}

struct Window {
    Scratch dir;
    Env env;
    fs::path folder, home;
    explicit Window(bool with_game = true) {
        folder = dir / "game";
        home = dir / "home";
        Place(fs::path(BRMARK_BIN_DIR) / "brmark-launcher", folder / "brmark-launcher");
        if (with_game) Place(Helper("launcher_standin"), folder / "brmark_app");
        env.Set("BRMARK_HOME", home.string()).Set("SDL_RENDER_DRIVER", "software");
        env.Set("STANDIN_RECORD", (dir / "record").string());
        // SDL loads and unloads X11 and D-Bus libraries of its own; their
        // allocations kept for the process are nameless after SDL_Quit. The
        // launcher's own leaks are checked in-process (tests with App).
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    }
    // Runs the launcher with the scratch folder as working folder (relative
    // paths in launcher.ini are named from the player folder, so a set
    // there must not be found from here). `wrapper` goes before the program.
    RunResult Run(const std::vector<std::string>& words, std::vector<std::string> wrapper = {}) const {
        RunResult r;
        int fds[2];
        if (!launcher::platform::make_pipe(fds)) return r;
        fs::path program = folder / "brmark-launcher";
        std::vector<std::string> args = words;
        if (!wrapper.empty()) {
            args.insert(args.begin(), program.string());
            args.insert(args.begin(), wrapper.begin() + 1, wrapper.end());
            program = wrapper.front();
        }
        pid_t pid = 0;
        const int rc = launcher::platform::spawn({program, args, dir.path(), fds[1], fds[1]}, pid);
        launcher::platform::close_fd(fds[1]);
        if (rc == 0) {
            launcher::platform::read_all(fds[0], r.out, std::chrono::steady_clock::now() + std::chrono::minutes(2));
            r.code = launcher::platform::wait_for(pid);
        }
        launcher::platform::close_fd(fds[0]);
        return r;
    }
    fs::path Shot(const std::string& name) const { return dir / name; }

    // The launcher started in the scratch folder with SIGALRM blocked, its
    // output to `log` (-1: ours), and the requests to end (SIGTERM, SIGINT,
    // SIGHUP) at their defaults, as a terminal starts it. On a request it
    // sets a deadline of a few seconds, past which the request's signal
    // itself ends it; blocked, that cannot fire, so how it ends is its
    // loop's own answer to the request, however long a busy machine takes
    // to give it. The child's pid, or -1.
    pid_t StartWithoutDeadline(int log = -1) const {
        const std::string program = (folder / "brmark-launcher").string(), where = dir.path().string();
        sigset_t alarm, before;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &before);
        const pid_t pid = fork();
        if (pid == 0) {
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
            if (log >= 0 && (dup2(log, 1) < 0 || dup2(log, 2) < 0)) _exit(126);
            if (chdir(where.c_str()) == 0) execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return pid;
    }
};

}  // namespace launcher_test
