#include "port/port_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
    "  --trace LOW-HIGH:FILE  those bytes of work RAM after every frame, into FILE (made anew at the start)",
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

// F:FILE: a frame number read whole, at least `first`, and a file name.
bool FrameAndFile(const std::string& v, uint64_t first, FrameFile& to) {
    std::string_view file;
    bool colon = false;
    uint64_t frame = 0;
    if (!ReadWhole(Split(v, ':', file, colon), first, kAny, frame) || !colon || file.empty()) return false;
    to = {frame, std::string(file)};
    return true;
}

// A work-RAM address in hexadecimal: its offset (0 to ffff) or the 68000's
// address of it (ff0000 to ffffff); only the low 16 bits are used, so any
// other value would quietly stand for one of these.
bool WorkRamAddress(std::string_view text, uint64_t& offset) {
    uint64_t address = 0;
    if (!ReadHexWhole(text, 0xFFFFFF, address) || (address > 0xFFFF && address < 0xFF0000)) return false;
    offset = address & 0xFFFF;
    return true;
}

// --trace LOW-HIGH:FILE, with LOW not past HIGH.
bool ReadTrace(const std::string& v, TraceRange& to) {
    std::string_view rest, file;
    bool dash = false, colon = false;
    uint64_t low = 0, top = 0;
    const std::string_view first = Split(v, '-', rest, dash);
    if (!dash || !WorkRamAddress(first, low) || !WorkRamAddress(Split(rest, ':', file, colon), top) || !colon ||
        file.empty() || low > top)
        return false;
    to = {uint16_t(low), uint16_t(top), std::string(file)};
    return true;
}

// --poke A=B,...: work-RAM addresses and bytes; empty pokes nothing.
bool ReadPokes(std::string_view v, std::vector<Poke>& to) {
    std::vector<Poke> pokes;
    while (!v.empty()) {
        std::string_view item, byte;
        bool comma = false, eq = false;
        item = Split(v, ',', v, comma);
        uint64_t offset = 0, value = 0;
        if (!WorkRamAddress(Split(item, '=', byte, eq), offset) || !eq || !ReadHexWhole(byte, 0xFF, value) ||
            (comma && v.empty()))
            return false;
        pokes.push_back({uint16_t(offset), uint8_t(value)});
    }
    to = std::move(pokes);
    return true;
}

// --keys TICK:KEY,...: every item a tick and a key the script knows, with
// the argument that key takes; kept by tick, those of one tick in order.
bool ReadKeys(std::string_view v, std::vector<KeyItem>& to) {
    std::vector<KeyItem> items;
    while (!v.empty()) {
        std::string_view item, key;
        bool comma = false, colon = false;
        item = Split(v, ',', v, comma);
        KeyItem read;
        if (!ReadWhole(Split(item, ':', key, colon), 0, kAny, read.tick) || !colon || key.empty() ||
            (comma && v.empty()))
            return false;
        read.key = key.front();
        const std::string_view argument = key.substr(1);
        switch (read.key) {
        case 'p':
        case 'o':
        case '-':
        case '=':
            if (!argument.empty()) return false;
            break;
        case 'k': {
            uint64_t number = 0;
            if (!ReadWhole(argument, 1, INT32_MAX, number)) return false;
            read.number = uint32_t(number);
            break;
        }
        case 'c':
            if (argument.empty()) return false;
            read.argument = argument;
            break;
        case 'f': {
            // The feature and its value are checked when the tick comes,
            // against the features then registered; read as the --features
            // items are, so what is checked is what is set.
            if (argument.find('=') == std::string_view::npos) return false;
            read.argument = argument;
            // One item: the argument holds an "=" and no ",".
            for (const arcrun::FeatureItem& feature : arcrun::FeatureItems(argument)) {
                read.feature = feature.name;
                uint64_t value = 0;
                if (ReadWhole(feature.value, 0, INT32_MAX, value)) read.value = int32_t(value);
            }
            break;
        }
        default:
            return false;
        }
        items.push_back(std::move(read));
    }
    std::stable_sort(items.begin(), items.end(), [](const KeyItem& a, const KeyItem& b) { return a.tick < b.tick; });
    to = std::move(items);
    return true;
}

// --menu FRAME:KEYS[:FILE]; the key letters that mean nothing do nothing.
bool ReadMenuScript(std::string_view text, MenuScriptParts& parts) {
    std::string_view rest, file;
    bool colon = false, second = false;
    uint64_t frame = 0;
    if (!ReadWhole(Split(text, ':', rest, colon), 0, kAny, frame) || !colon) return false;
    const std::string_view keys = Split(rest, ':', file, second);
    if (second && file.empty()) return false;
    parts = {frame, std::string(keys), std::string(file), true};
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
         if (!Whole(Split(v, ':', prefix, colon), 1, kAny, o.shotEvery)) return false;
         o.shotPrefix = colon ? std::string(prefix) : "shot_";
         return true;
     },
     "N:PFX with N a whole number of 1 or more", true},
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
    // Each frame costs as many times the work: a few dozen times the board's
    // speed is already far more than the game ever needs, and more would
    // only stall the run.
    {"--cpu-speed", [](Options& o, const std::string& v) { return Whole(v, 1, 32, o.cpuSpeed); },
     "a whole number from 1 to 32", true},
    {"--movie", [](Options& o, const std::string& v) { return Text(o.movie, v); }, nullptr, true},
    {"--record", [](Options& o, const std::string& v) { return Text(o.record, v); }, nullptr, true},
    {"--auto",
     [](Options& o, const std::string& v) {
         std::string_view rest, players;
         bool from = false, n = false;
         uint64_t seed = 0, start = 0;
         int32_t count = 2;
         // The board has two players; every further one only costs the
         // generator steps a frame, without limit.
         if (!ReadWhole(Split(v, ':', rest, from), 0, kAny, seed) ||
             (from && !ReadWhole(Split(rest, ':', players, n), 0, kAny, start)) ||
             (n && !Whole(players, 1, 2, count)))
             return false;
         o.autoInput = true;
         o.autoSeed = seed;
         o.autoFrom = start;
         o.autoPlayers = count;
         return true;
     },
     "SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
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
    // Saved after frame F has run, so not before the first; loaded before
    // the frame that follows F, so also at 0.
    {"--state-save", [](Options& o, const std::string& v) { return FrameAndFile(v, 1, o.stateSave); },
     "F:FILE with F a whole number of 1 or more", true},
    {"--state-load", [](Options& o, const std::string& v) { return FrameAndFile(v, 0, o.stateLoad); },
     "F:FILE with F a whole number", true},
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
         // The 68000's addresses have 24 bits: a range beyond them, or one
         // that ends before it starts, would watch nothing.
         const std::string_view first = Split(v, '-', high, dash);
         if (!ReadHexWhole(first, 0xFFFFFF, low) || (dash && !ReadHexWhole(high, 0xFFFFFF, top))) return false;
         if (!dash) top = low;
         if (top < low) return false;
         o.watchLow = uint32_t(low);
         o.watchHigh = uint32_t(top);
         o.cpu = "blocks";
         return true;
     },
     "LOW[-HIGH] in hexadecimal up to ffffff, LOW not past HIGH", true},
    {"--trace", [](Options& o, const std::string& v) { return ReadTrace(v, o.trace); },
     "LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH", true},
    {"--dump-ram", [](Options& o, const std::string& v) { return FrameAndFile(v, 1, o.dumpRam); },
     "F:FILE with F a whole number of 1 or more", true},
    {"--poke", [](Options& o, const std::string& v) { return ReadPokes(v, o.pokes); },
     "A=B,... with work RAM addresses A and bytes B in hexadecimal", true},
    {"--keys", [](Options& o, const std::string& v) { return ReadKeys(v, o.keys); },
     "TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, fNAME=N", true},
    {"--menu", [](Options& o, const std::string& v) { return ReadMenuScript(v, o.menu); },
     "FRAME:KEYS[:FILE] with FRAME a whole number", true},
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

namespace {

const ValueOption* FindValueOption(std::string_view name) {
    for (const ValueOption& o : kValues)
        if (name == o.name) return &o;
    return nullptr;
}

std::string NotTaken(const ValueOption& option, const std::string& value) {
    return std::string(option.name) + ": " + Quoted(value) + " is not " + option.expected;
}

// Outputs the run would never make, and a state it would never load, are
// refused now, each on its line, rather than missed at the end: with the
// run's length known, one scheduled past its end; in a window, one only the
// headless run writes.
bool MakesEveryOutput(const Options& o, const std::vector<std::string>& given) {
    const std::string end = " is past the run's end (--frames " + std::to_string(o.frames) + ")";
    const std::string window = " is written only by a run with --headless";
    const bool limited = o.frames != 0;
    // Each is made once its frame has run; the menu's picture and the state
    // to load before the frame that follows their own.
    const struct {
        const char* name;
        bool unmade;
        const std::string& why;
    } outputs[] = {
        {"--state-save", limited && !o.stateSave.file.empty() && o.stateSave.frame > o.frames, end},
        {"--dump-ram", limited && !o.dumpRam.file.empty() && o.dumpRam.frame > o.frames, end},
        {"--shot-every", limited && o.shotEvery > o.frames, end},
        {"--menu", limited && !o.menu.picture.empty() && o.menu.frame >= o.frames, end},
        {"--state-load", limited && !o.stateLoad.file.empty() && o.stateLoad.frame >= o.frames, end},
        {"--audio-dump", !o.headless && !o.audioDump.empty(), window},
        {"--soundtrack-dump", !o.headless && !o.soundtrackDump.empty(), window},
        {"--present-test", !o.headless && !o.presentTest.empty(), window},
    };
    bool all = true;
    for (const auto& out : outputs) {
        if (!out.unmade) continue;
        RefuseCommandLine(std::string(out.name) + ": " + Quoted(given[size_t(FindValueOption(out.name) - kValues)]) +
                              out.why,
                          false);
        all = false;
    }
    return all;
}

}  // namespace

bool SetOption(Options& options, std::string_view name, const std::string& value, std::string& error) {
    const ValueOption* found = FindValueOption(name);
    if (!found) {
        error = Quoted(name) + " is not an option with a value";
        return false;
    }
    if (!found->apply(options, value)) {
        error = NotTaken(*found, value);
        return false;
    }
    return true;
}

bool ParseArgs(int argc, char** argv, Options& options) {
    // Each value option's last value, as given.
    std::vector<std::string> given(std::size(kValues));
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
        const ValueOption* found = FindValueOption(arg);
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
            RefuseCommandLine(NotTaken(*found, value), found->usage);
            return false;
        }
        given[size_t(found - kValues)] = value;
    }
    return MakesEveryOutput(options, given);
}

}  // namespace port
