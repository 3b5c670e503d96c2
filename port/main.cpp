// The game program's entry: one whole run, from the command line to the
// files a run leaves behind.
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "board/machine.h"
#include "port/handoff.h"
#include "port/native_port.h"
#include "port/platform/launcher.h"
#include "port/stop_signals.h"
#include "port/window.h"
#include "runtime/hooks.h"

namespace {

constexpr char kTitle[] = "Brawlmark";
constexpr char kLauncherHint[] =
    "\n\nStart the game with its launcher (brmark-launcher), which passes it your ROM set.";

const char* CpuText(arcrun::M68K::Mode mode) {
    switch (mode) {
    case arcrun::M68K::Mode::Native:
        return "native";
    case arcrun::M68K::Mode::Blocks:
        return "blocks";
    case arcrun::M68K::Mode::Check:
        return "check";
    default:
        return "interp";
    }
}

void PrintStats(const port::Port& port, double seconds) {
    const arcrun::Machine& m = *port.machine;
    std::fprintf(stderr, "%llu frames in %.2f s: %.0f a second (cpu: %s)\n", (unsigned long long)port.frame, seconds,
                 double(port.frame) / seconds, CpuText(m.cpuMode));
    if (m.cpuMode == arcrun::M68K::Mode::Native) {
        std::fprintf(stderr, "sound driver: %llu instructions had no translation\n",
                     (unsigned long long)m.z80.interpreted);
        const double cycles = m.m68k.cycles ? double(m.m68k.cycles) : 1.0;
        std::fprintf(stderr, "%llu instructions had no translation and ran in the interpreter (about %.3f%% of the run)\n",
                     (unsigned long long)m.m68k.interpreted, double(m.m68k.interpreted) * 100.0 * 12.0 / cycles);
    }
    if (m.soundMode == 2) {
        std::fprintf(stderr, "%llu writes to the sound chip the same from the driver and the Z80\n",
                     (unsigned long long)m.compared);
        m.ReportSoundTimes();
    }
}

}  // namespace

int SDL_main(int argc, char* argv[]) {
    port::platform::AttachConsole();
    // Started bare, the player meant the launcher, which knows the ROM set.
    if (argc == 1 && port::HandOffToLauncher()) return 0;

    // Before anything is read or set up: a signal during start-up ends the
    // run as its last frame would, and no printed line can end it.
    port::CatchStopSignals();
    port::Port port;
    if (!port::ParseArgs(argc, argv, port.options)) return 2;

    std::string error;
    if (!port.Init(error)) {
        if (port.badCommandLine) {
            port::RefuseCommandLine(error, port.usageWithRefusal);
            return 2;
        }
        if (argc == 1) error += kLauncherHint;
        std::fprintf(stderr, "%s: %s\n", kTitle, error.c_str());
        if (!port.options.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, error.c_str(), nullptr);
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    if (port.options.headless) {
        code = port::RunHeadless(port);
    } else {
        code = port::RunWindowed(port);
    }
    // Said once, when the loop has ended, or when the signal came later.
    bool stopTold = false;
    auto tellStop = [&stopTold] {
        const int stop = port::StopSignal();
        if (stop != 0 && !stopTold) std::fprintf(stderr, "%s\n", port::StoppedBy(stop).c_str());
        stopTold = stopTold || stop != 0;
    };
    tellStop();
    if (port.options.stats)
        PrintStats(port, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    if (!port.EndNetplay()) code = 5;
    if (!port.netError.empty()) {
        code = 5;
        if (!port.options.headless)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Netplay", port.netError.c_str(), nullptr);
    }
    // An output the player asked for that was not written (a recording,
    // a log, a dump) must not look like a clean run.
    if (!port.Finish() && code == 0) code = 1;
    if (port.options.checkRewrites && !arcrun::ReportRewrites()) code = 4;
    // A run a signal ended ends as its last frame would, with the status
    // that tells the signal.
    tellStop();
    if (const int stop = port::StopSignal()) code = 128 + stop;
    return code;
}

// The system's entry hands the process to SDL, which calls SDL_main, as the
// Windows entry does.
int main(int argc, char* argv[]) { return SDL_RunApp(argc, argv, SDL_main, nullptr); }
