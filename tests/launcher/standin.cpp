// A stand-in for the game program, steered by environment variables (the
// launcher passes its own environment on):
//   STANDIN_RECORD   file that gets the arguments, the working folder, the
//                    open descriptors and its process number, one per line
//                    ("arg:", "cwd:", "fd:", "pid:")
//   STANDIN_MENU     "key=value" written into [features] of the --settings
//                    file at start, as the game's menu would
//   STANDIN_VIDEO    "key=value" written into [video] of the launcher.ini
//                    beside the --settings file, as the game does for its
//                    launcher-side features
//   STANDIN_OUT      bytes of output to write to standard output
//   STANDIN_SLEEP_MS how long to run
//   STANDIN_HOLD     file whose coming it waits for before it ends (after
//                    the sleep)
//   STANDIN_LIST_HOLD  the same for --list-features, before it lists
//   STANDIN_TRAP     file: SIGTERM, SIGINT, SIGHUP and SIGQUIT are caught, each
//                    one's number written there on a line, and the run goes
//                    on
//   STANDIN_QUIET    when set, nothing on standard error
//   STANDIN_LIST_SLEEP_MS  how long --list-features takes
//   STANDIN_SIGNAL   signal to end with
//   STANDIN_EXIT     exit code
// With --list-features it prints a feature list of two features and ends.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shared/file_writer.h"
#include "shared/settings.h"

namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Waits until the file the variable names is there; no wait when unset.
void hold(const char* variable) {
    const char* file = env(variable);
    while (*file && access(file, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int g_trap = -1;

void trapped(int sig) {
    char line[4] = {char('0' + sig / 10), char('0' + sig % 10), '\n', 0};
    if (g_trap >= 0) (void)!write(g_trap, sig < 10 ? line + 1 : line, sig < 10 ? 2 : 3);
}

std::string open_descriptors() {
    std::string out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        out += std::string("fd:") + e->d_name + "\n";
    }
    closedir(dir);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the record, which tells a test that the stand-in is up.
    if (*env("STANDIN_TRAP")) {
        g_trap = open(env("STANDIN_TRAP"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, trapped);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string settings;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--settings") settings = args[i + 1];

    if (*env("STANDIN_RECORD")) {
        std::string record = open_descriptors();
        for (const std::string& a : args) record += "arg:" + a + "\n";
        record += "pid:" + std::to_string(getpid()) + "\n";
        char cwd[4096];
        record += std::string("cwd:") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
        std::string error;
        if (!recomp::WriteFile(env("STANDIN_RECORD"), record, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    for (const std::string& a : args)
        if (a == "--list-features") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(env("STANDIN_LIST_SLEEP_MS"))));
            hold("STANDIN_LIST_HOLD");
            std::vector<recomp::FeatureInfo> list(2);
            list[0] = {"wide_picture", "display", "Wide picture", "More of the stage.", 0x02, {}};
            list[1] = {"interface_language", "display", "Language", "Menu language.", 0,
                       {"English", "Portuguese", "Spanish", "Japanese", "French"}};
            std::fputs(recomp::FeatureListText(list).c_str(), stdout);
            return 0;
        }
    if (*env("STANDIN_MENU") && !settings.empty()) {
        const std::string item = env("STANDIN_MENU");
        const size_t eq = item.find('=');
        recomp::Ini ini(settings);
        ini.load();
        ini.set("features", item.substr(0, eq), item.substr(eq + 1));
        ini.save();
    }
    if (*env("STANDIN_VIDEO") && !settings.empty()) {
        const std::string item = env("STANDIN_VIDEO");
        const size_t eq = item.find('=');
        recomp::Ini ini(std::filesystem::path(settings).parent_path() / "launcher.ini");
        ini.load();
        ini.set("video", item.substr(0, eq), item.substr(eq + 1));
        ini.save();
    }
    if (const long n = std::atol(env("STANDIN_OUT")); n > 0) {
        std::string block(size_t(n), 'x');
        for (long i = 0; i < n; ++i) block[size_t(i)] = char('a' + i % 26);
        std::fwrite(block.data(), 1, block.size(), stdout);
        std::fflush(stdout);
    }
    if (!*env("STANDIN_QUIET")) std::fprintf(stderr, "stand-in ran\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(env("STANDIN_SLEEP_MS"))));
    hold("STANDIN_HOLD");
    if (const int sig = std::atoi(env("STANDIN_SIGNAL")); sig > 0) {
        std::fflush(nullptr);
        raise(sig);
    }
    return std::atoi(env("STANDIN_EXIT"));
}
