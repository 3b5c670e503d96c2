#include "port/port_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "game/registration.h"
#include "port/option_values.h"
#include "port/port_features.h"
#include "shared/settings.h"

namespace port {

namespace {

// One line each; the first "%s" is the game's title, the second its set.
const char* const kUsage[] = {
    "%s",
    "  --rom PATH             the ROM set (%s): a folder with its files, or its zip",
    "  --eeprom FILE          where the board's settings memory is kept",
    "  --cpu MODE             native (translated code), blocks (the interpreter run the same way),",
    "                         interp (the interpreter, an instruction at a time), check",
    "  --sound SIDE           driver (the sound program as ordinary code), z80 (the program itself),",
    "                         check (both, every write to the chip compared)",
    "  --sound-test SEED[:N]  every N frames (30) a command to the sound side: each song in turn, placed",
    "                         some made-up way, and the other commands (with --sound check)",
    "  --scale N              window size, times 224 lines (else the Display page's)",
    "  --fullscreen  --mute  --unthrottled",
    "  --net-host IP:PORT    native sync host (P1), e.g. 127.0.0.1:27888",
    "  --net-join IP:PORT    native sync client (P2); uses local P1 controls",
    "  --net-timeout MS      peer progress timeout (100..60000, default 30000)",
    "  --net-log FILE        synchronization diagnostics",
    "  --headless             no window, no sound, as fast as it goes",
    "  --frames N             stop after N frames",
    "  --shot-every N:PFX     write PFX<frame>.png every N frames",
    "  --hash-log FILE        a line per frame with a hash of the game's state",
    "  --hash-picture         ... of the picture only (to compare runs whose timing is not the same)",
    "  --hash-game            ... without the Z80 and its own memory (to compare --sound driver and z80)",
    "  --renderer sdl|gpu     how the picture gets to the window: SDL's GPU API unless said (or not there)",
    "  --present-test F.png   (headless) the run's last picture drawn by the GPU path, no window, as the",
    "                         Display page has it (896x672 at 4:3)",
    "  --present-size WxH     ... in a window this big",
    "  --cpu-speed N          the 68000 N times as fast as the board's: the game is never short of time",
    "  --movie FILE           replay an input movie",
    "  --record FILE          record an input movie",
    "  --auto SEED[:FROM[:N]] made-up input (from frame FROM; for N players, 2 unless said)",
    "  --test-switch FROM:TO  the operator's test switch held from frame FROM to TO",
    "  --music-test FRAMES    each piece of the game's music in turn on the board, FRAMES each (with the test",
    "                         switch held, say), and how long each made a sound for (to tell the ones that end)",
    "  --record-entries FILE  add the places reached by computed jumps to FILE (for tools/recomp)",
    "  --state-save F:FILE  --state-load F:FILE   at frame F",
    "  --features A,B         switch optional features on (--list-features lists them; -NAME: off; given",
    "                         more than once, all of them in order)",
    "  --settings FILE        settings.ini with the player's feature choices",
    "  --soundtrack DIR       the custom soundtrack's folder (its songs.txt names the files)",
    "  --soundtrack-dump FILE (with --headless) write what the custom soundtrack plays to a WAV file",
    "  --poke A=B,...         write byte B at RAM address A after every frame (hex)",
    "  --dump-ram F:FILE      write work RAM after frame F (and FILE.video, .objects, .regs)",
    "  --check-rewrites       run every rewritten routine and its original, and report differences",
    "  --no-rewrites          run the game's own routines where the sources have rewrites",
    "  --trace LOW-HIGH:FILE  those bytes of work RAM after every frame, appended to FILE",
    "  --watch LOW[-HIGH]     report the 68000's writes to these addresses (hex), with who made them",
    "  --keys TICK:KEY,...    keys pressed at those ticks of the screen: p (stop/go), o (a frame on),",
    "                         - and = (speed), k1.. (the game's command keys), cNAME (a command),",
    "                         fNAME=N (a feature set)",
    "  --stats                speed, at the end",
    "  --audio-dump FILE      write the sound to a WAV file",
};

constexpr uint64_t kAny = UINT64_MAX;

// The text before the first `c` (all of it when there is none); `rest` gets
// what follows it, and `found` whether there was one.
std::string_view Split(std::string_view text, char c, std::string_view& rest, bool& found) {
    const size_t at = text.find(c);
    found = at != std::string_view::npos;
    rest = found ? text.substr(at + 1) : std::string_view();
    return text.substr(0, at);
}

// A value option's effect; false refuses the value and leaves the options
// as they were.
using Apply = bool (*)(Options& o, const std::string& v);

struct ValueOption {
    const char* name;
    Apply apply;
    const char* expected;  // what the value must be, as the refusal says
    bool usage;            // the refusal goes on with the usage text
};

struct FlagOption {
    const char* name;
    bool Options::*flag;
};

bool Text(std::string& to, const std::string& v) {
    to = v;
    return true;
}

template <typename T>
bool Whole(std::string_view text, uint64_t low, uint64_t high, T& to) {
    uint64_t value = 0;
    if (!ReadWhole(text, low, high, value)) return false;
    to = T(value);
    return true;
}

const FlagOption kFlags[] = {
    {"--fullscreen", &Options::fullscreen},   {"--mute", &Options::mute},
    {"--unthrottled", &Options::unthrottled}, {"--headless", &Options::headless},
    {"--hash-picture", &Options::hashPicture}, {"--hash-game", &Options::hashGame},
    {"--stats", &Options::stats},             {"--check-rewrites", &Options::checkRewrites},
    {"--no-rewrites", &Options::noRewrites},
};

const ValueOption kValues[] = {
    {"--rom", [](Options& o, const std::string& v) { return Text(o.rom, v); }, nullptr, true},
    {"--eeprom", [](Options& o, const std::string& v) { return Text(o.eeprom, v); }, nullptr, true},
    // Their lists are checked at start-up, which also knows whether there
    // is a sound driver.
    {"--cpu", [](Options& o, const std::string& v) { return Text(o.cpu, v); }, nullptr, true},
    {"--sound", [](Options& o, const std::string& v) { return Text(o.sound, v); }, nullptr, true},
    {"--sound-test",
     [](Options& o, const std::string& v) {
         std::string_view every;
         bool colon = false;
         uint64_t seed = 0, n = o.soundTestEvery;
         if (!ReadWhole(Split(v, ':', every, colon), 0, kAny, seed) || (colon && !ReadWhole(every, 0, UINT32_MAX, n)))
             return false;
         o.soundTestSeed = seed;
         o.soundTestEvery = n == 0 ? 1 : uint32_t(n);
         return true;
     },
     "SEED[:N] in whole numbers", true},
    {"--music-test",
     [](Options& o, const std::string& v) {
         if (!Whole(v, 0, UINT32_MAX, o.musicTest)) return false;
         if (o.musicTest == 0) o.musicTest = 1;
         return true;
     },
     "a whole number of frames", true},
    {"--scale", [](Options& o, const std::string& v) { return Whole(v, 1, 16, o.scale); },
     "a whole number from 1 to 16", true},
    {"--net-host", [](Options& o, const std::string& v) { return !v.empty() && Text(o.netHost, v); }, "IP:PORT",
     false},
    {"--net-join", [](Options& o, const std::string& v) { return !v.empty() && Text(o.netJoin, v); }, "IP:PORT",
     false},
    // The range is the netplay set-up's to check; here only the form.
    {"--net-timeout",
     [](Options& o, const std::string& v) { return v.size() <= 5 && Whole(v, 0, kAny, o.netTimeout); },
     "1 to 5 digits (milliseconds)", false},
    {"--net-log", [](Options& o, const std::string& v) { return Text(o.netLog, v); }, nullptr, true},
    {"--frames", [](Options& o, const std::string& v) { return Whole(v, 1, kAny, o.frames); },
     "a whole number of 1 or more", true},
    {"--shot-every",
     [](Options& o, const std::string& v) {
         std::string_view prefix;
         bool colon = false;
         if (!Whole(Split(v, ':', prefix, colon), 0, kAny, o.shotEvery)) return false;
         o.shotPrefix = colon ? std::string(prefix) : "shot_";
         return true;
     },
     "N:PFX with N a whole number", true},
    {"--hash-log", [](Options& o, const std::string& v) { return Text(o.hashLog, v); }, nullptr, true},
    {"--renderer", [](Options& o, const std::string& v) { return (v == "sdl" || v == "gpu") && Text(o.renderer, v); },
     "sdl or gpu", true},
    {"--present-test", [](Options& o, const std::string& v) { return Text(o.presentTest, v); }, nullptr, true},
    {"--present-size",
     [](Options& o, const std::string& v) {
         std::string_view h;
         bool x = false;
         int32_t width = 0, height = 0;
         if (!Whole(Split(v, 'x', h, x), 0, 16384, width) || (x && !Whole(h, 0, 16384, height))) return false;
         o.presentWidth = width;
         o.presentHeight = height;
         return true;
     },
     "WxH in whole numbers up to 16384", true},
    {"--cpu-speed", [](Options& o, const std::string& v) { return Whole(v, 1, INT32_MAX, o.cpuSpeed); },
     "a whole number from 1 to 2147483647", true},
    {"--movie", [](Options& o, const std::string& v) { return Text(o.movie, v); }, nullptr, true},
    {"--record", [](Options& o, const std::string& v) { return Text(o.record, v); }, nullptr, true},
    {"--auto",
     [](Options& o, const std::string& v) {
         std::string_view rest, players;
         bool from = false, n = false;
         uint64_t seed = 0, start = 0;
         int32_t count = 2;
         if (!ReadWhole(Split(v, ':', rest, from), 0, kAny, seed) ||
             (from && !ReadWhole(Split(rest, ':', players, n), 0, kAny, start)) ||
             (n && !Whole(players, 0, INT32_MAX, count)))
             return false;
         o.autoInput = true;
         o.autoSeed = seed;
         o.autoFrom = start;
         o.autoPlayers = count;
         return true;
     },
     "SEED[:FROM[:N]] in whole numbers", true},
    {"--test-switch",
     [](Options& o, const std::string& v) {
         std::string_view to;
         bool colon = false;
         uint64_t from = 0, until = UINT64_MAX;
         if (!ReadWhole(Split(v, ':', to, colon), 0, kAny, from) || (colon && !ReadWhole(to, 0, kAny, until)))
             return false;
         o.testSwitchFrom = from;
         o.testSwitchTo = until;
         return true;
     },
     "FROM[:TO] in whole numbers", true},
    {"--record-entries", [](Options& o, const std::string& v) { return Text(o.recordEntries, v); }, nullptr, true},
    {"--state-save", [](Options& o, const std::string& v) { return Text(o.stateSave, v); }, nullptr, true},
    {"--state-load", [](Options& o, const std::string& v) { return Text(o.stateLoad, v); }, nullptr, true},
    {"--settings", [](Options& o, const std::string& v) { return Text(o.settings, v); }, nullptr, true},
    {"--soundtrack", [](Options& o, const std::string& v) { return Text(o.soundtrack, v); }, nullptr, true},
    {"--soundtrack-dump", [](Options& o, const std::string& v) { return Text(o.soundtrackDump, v); }, nullptr, true},
    // Checked against the registered features at start-up, once they are.
    {"--features",
     [](Options& o, const std::string& v) {
         o.features = o.features.empty() ? v : o.features + "," + v;
         return true;
     },
     nullptr, true},
    {"--watch",
     [](Options& o, const std::string& v) {
         std::string_view high;
         bool dash = false;
         uint64_t low = 0, top = 0;
         const std::string_view first = Split(v, '-', high, dash);
         if (!ReadHexWhole(first, UINT32_MAX, low) || (dash && !ReadHexWhole(high, UINT32_MAX, top))) return false;
         o.watchLow = uint32_t(low);
         o.watchHigh = dash ? uint32_t(top) : uint32_t(low);
         o.cpu = "blocks";
         return true;
     },
     "LOW[-HIGH] in hexadecimal", true},
    {"--trace", [](Options& o, const std::string& v) { return Text(o.trace, v); }, nullptr, true},
    {"--dump-ram", [](Options& o, const std::string& v) { return Text(o.dumpRam, v); }, nullptr, true},
    {"--poke", [](Options& o, const std::string& v) { return Text(o.poke, v); }, nullptr, true},
    {"--keys", [](Options& o, const std::string& v) { return Text(o.keys, v); }, nullptr, true},
    {"--menu", [](Options& o, const std::string& v) { return Text(o.menu, v); }, nullptr, true},
    {"--audio-dump", [](Options& o, const std::string& v) { return Text(o.audioDump, v); }, nullptr, true},
};

// Prints the registered features the launcher may show and ends the process.
[[noreturn]] void ListFeatures() {
    arcrun::RegisterGame();
    RegisterPortFeatures();
    std::vector<recomp::FeatureInfo> listed;
    for (recomp::FeatureInfo& f : arcrun::FeatureList())
        if (!(f.flags & recomp::kFeatureLauncher)) listed.push_back(std::move(f));
    const std::string text = recomp::FeatureListText(listed);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

std::string UsageText() {
    std::string text;
    char line[256];
    for (const char* format : kUsage) {
        if (std::strstr(format, "%s")) {
            const bool title = std::strcmp(format, "%s") == 0;
            std::snprintf(line, sizeof line, format, title ? "Brawlmark" : "brmark");
            text += line;
        } else {
            text += format;
        }
        text += '\n';
    }
    return text;
}

void RefuseCommandLine(const std::string& line, bool usage) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (usage) std::fputs(UsageText().c_str(), stderr);
}

bool ParseArgs(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--list-features") == 0) ListFeatures();
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(UsageText().c_str(), stdout);
            std::fflush(stdout);
            std::exit(0);
        }
        bool known = false;
        for (const FlagOption& f : kFlags) {
            if (std::strcmp(arg, f.name) == 0) {
                options.*(f.flag) = true;
                known = true;
            }
        }
        if (known) continue;
        const ValueOption* found = nullptr;
        for (const ValueOption& o : kValues)
            if (std::strcmp(arg, o.name) == 0) found = &o;
        if (!found) {
            RefuseCommandLine(Quoted(arg) + " is not an option", true);
            return false;
        }
        // A value is the next argument whatever it looks like.
        if (i + 1 >= argc) {
            RefuseCommandLine(std::string(found->name) + ": the value is missing", found->usage);
            return false;
        }
        const std::string value = argv[++i];
        if (!found->apply(options, value)) {
            RefuseCommandLine(std::string(found->name) + ": " + Quoted(value) + " is not " + found->expected,
                              found->usage);
            return false;
        }
    }
    return true;
}

}  // namespace port
