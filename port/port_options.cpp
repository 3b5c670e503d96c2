#include "port/port_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/registration.h"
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

// The text after the first occurrence of `c`, or nullptr when there is none.
const char* After(const std::string& text, char c) {
    const size_t at = text.find(c);
    return at == std::string::npos ? nullptr : text.c_str() + at + 1;
}

uint64_t Decimal64(const char* text) { return std::strtoull(text, nullptr, 10); }
uint32_t Decimal32(const char* text) { return uint32_t(std::strtoul(text, nullptr, 10)); }

// A value option's effect; false rejects the command line.
using Apply = bool (*)(Options& o, const std::string& v);

struct Option {
    const char* name;
    Apply apply;  // nullptr: a flag, set by `flag`
    bool Options::*flag;
};

bool Text(std::string& to, const std::string& v) {
    to = v;
    return true;
}

const Option kOptions[] = {
    {"--rom", [](Options& o, const std::string& v) { return Text(o.rom, v); }, nullptr},
    {"--eeprom", [](Options& o, const std::string& v) { return Text(o.eeprom, v); }, nullptr},
    {"--cpu", [](Options& o, const std::string& v) { return Text(o.cpu, v); }, nullptr},
    {"--sound", [](Options& o, const std::string& v) { return Text(o.sound, v); }, nullptr},
    {"--sound-test",
     [](Options& o, const std::string& v) {
         o.soundTestSeed = Decimal64(v.c_str());
         if (const char* n = After(v, ':')) {
             o.soundTestEvery = Decimal32(n);
             if (o.soundTestEvery == 0) o.soundTestEvery = 1;
         }
         return true;
     },
     nullptr},
    {"--music-test",
     [](Options& o, const std::string& v) {
         o.musicTest = Decimal32(v.c_str());
         if (o.musicTest == 0) o.musicTest = 1;
         return true;
     },
     nullptr},
    {"--scale",
     [](Options& o, const std::string& v) {
         o.scale = std::atoi(v.c_str());
         return true;
     },
     nullptr},
    {"--fullscreen", nullptr, &Options::fullscreen},
    {"--mute", nullptr, &Options::mute},
    {"--unthrottled", nullptr, &Options::unthrottled},
    {"--net-host", [](Options& o, const std::string& v) { return Text(o.netHost, v) && !v.empty(); }, nullptr},
    {"--net-join", [](Options& o, const std::string& v) { return Text(o.netJoin, v) && !v.empty(); }, nullptr},
    {"--net-timeout",
     [](Options& o, const std::string& v) {
         if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
         o.netTimeout = Decimal32(v.c_str());
         return true;
     },
     nullptr},
    {"--net-log", [](Options& o, const std::string& v) { return Text(o.netLog, v); }, nullptr},
    {"--headless", nullptr, &Options::headless},
    {"--frames",
     [](Options& o, const std::string& v) {
         o.frames = Decimal64(v.c_str());
         return true;
     },
     nullptr},
    {"--shot-every",
     [](Options& o, const std::string& v) {
         o.shotEvery = Decimal64(v.c_str());
         const char* prefix = After(v, ':');
         o.shotPrefix = prefix ? prefix : "shot_";
         return true;
     },
     nullptr},
    {"--hash-log", [](Options& o, const std::string& v) { return Text(o.hashLog, v); }, nullptr},
    {"--hash-picture", nullptr, &Options::hashPicture},
    {"--hash-game", nullptr, &Options::hashGame},
    {"--renderer", [](Options& o, const std::string& v) { return Text(o.renderer, v); }, nullptr},
    {"--present-test", [](Options& o, const std::string& v) { return Text(o.presentTest, v); }, nullptr},
    {"--present-size",
     [](Options& o, const std::string& v) {
         o.presentWidth = std::atoi(v.c_str());
         const char* h = After(v, 'x');
         o.presentHeight = h ? std::atoi(h) : 0;
         return true;
     },
     nullptr},
    {"--cpu-speed",
     [](Options& o, const std::string& v) {
         o.cpuSpeed = std::atoi(v.c_str());
         return true;
     },
     nullptr},
    {"--movie", [](Options& o, const std::string& v) { return Text(o.movie, v); }, nullptr},
    {"--record", [](Options& o, const std::string& v) { return Text(o.record, v); }, nullptr},
    {"--auto",
     [](Options& o, const std::string& v) {
         o.autoInput = true;
         o.autoSeed = Decimal64(v.c_str());
         const char* from = After(v, ':');
         o.autoFrom = from ? Decimal64(from) : 0;
         const char* players = from ? std::strchr(from, ':') : nullptr;
         o.autoPlayers = players ? std::atoi(players + 1) : 2;
         return true;
     },
     nullptr},
    {"--test-switch",
     [](Options& o, const std::string& v) {
         o.testSwitchFrom = Decimal64(v.c_str());
         const char* to = After(v, ':');
         o.testSwitchTo = to ? Decimal64(to) : UINT64_MAX;
         return true;
     },
     nullptr},
    {"--record-entries", [](Options& o, const std::string& v) { return Text(o.recordEntries, v); }, nullptr},
    {"--state-save", [](Options& o, const std::string& v) { return Text(o.stateSave, v); }, nullptr},
    {"--state-load", [](Options& o, const std::string& v) { return Text(o.stateLoad, v); }, nullptr},
    {"--stats", nullptr, &Options::stats},
    {"--settings", [](Options& o, const std::string& v) { return Text(o.settings, v); }, nullptr},
    {"--soundtrack", [](Options& o, const std::string& v) { return Text(o.soundtrack, v); }, nullptr},
    {"--soundtrack-dump", [](Options& o, const std::string& v) { return Text(o.soundtrackDump, v); }, nullptr},
    {"--features",
     [](Options& o, const std::string& v) {
         o.features = o.features.empty() ? v : o.features + "," + v;
         return true;
     },
     nullptr},
    {"--watch",
     [](Options& o, const std::string& v) {
         o.watchLow = uint32_t(std::strtoul(v.c_str(), nullptr, 16));
         const char* high = After(v, '-');
         o.watchHigh = high ? uint32_t(std::strtoul(high, nullptr, 16)) : o.watchLow;
         o.cpu = "blocks";
         return true;
     },
     nullptr},
    {"--check-rewrites", nullptr, &Options::checkRewrites},
    {"--no-rewrites", nullptr, &Options::noRewrites},
    {"--trace", [](Options& o, const std::string& v) { return Text(o.trace, v); }, nullptr},
    {"--dump-ram", [](Options& o, const std::string& v) { return Text(o.dumpRam, v); }, nullptr},
    {"--poke", [](Options& o, const std::string& v) { return Text(o.poke, v); }, nullptr},
    {"--keys", [](Options& o, const std::string& v) { return Text(o.keys, v); }, nullptr},
    {"--menu", [](Options& o, const std::string& v) { return Text(o.menu, v); }, nullptr},
    {"--audio-dump", [](Options& o, const std::string& v) { return Text(o.audioDump, v); }, nullptr},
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

bool ParseArgs(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--list-features") == 0) ListFeatures();
        const Option* found = nullptr;
        for (const Option& o : kOptions)
            if (std::strcmp(arg, o.name) == 0) found = &o;
        if (!found) {
            const std::string usage = UsageText();
            std::fputs(usage.c_str(), stderr);
            return false;
        }
        if (!found->apply) {
            options.*(found->flag) = true;
            continue;
        }
        // A value is the next argument whatever it looks like; the last
        // option of the line gets the empty text.
        const std::string value = i + 1 < argc ? argv[++i] : "";
        if (!found->apply(options, value)) return false;
    }
    return true;
}

}  // namespace port
