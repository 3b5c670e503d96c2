#pragma once
// The game program's command line: every option's value, read once into
// the form the run uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// F:FILE: a frame of the run and a file (--state-save, --state-load,
// --dump-ram).
struct FrameFile {
    uint64_t frame = 0;
    std::string file;  // empty: not asked for
    bool At(uint64_t now) const { return !file.empty() && frame == now; }
};

// --trace LOW-HIGH:FILE: work RAM from offset `low` to `high`.
struct TraceRange {
    uint16_t low = 0;
    uint16_t high = 0;
    std::string file;  // empty: no trace
};

// --poke A=B: byte `value` at work-RAM offset `offset`.
struct Poke {
    uint16_t offset = 0;
    uint8_t value = 0;
};

// --menu FRAME:KEYS[:FILE]: the menu opened before the frame that follows
// FRAME, the keys pressed in it, and the file its picture is written to.
struct MenuScriptParts {
    uint64_t frame = 0;
    std::string keys;
    std::string picture;  // empty: none
    bool given = false;
    bool empty() const { return !given; }  // no --menu
};

// --keys TICK:KEY,...: one item, carried out at screen tick `tick`.
struct KeyItem {
    uint64_t tick = 0;
    char key = 'p';          // p, o, -, =, k, c or f
    uint32_t number = 0;     // k: the game's command key, 1 or more
    std::string argument;    // c: the command's name; f: NAME=N as given
    std::string feature;     // f: NAME as the --features items read it
    int32_t value = -1;      // f: N; -1 when no whole number, which the check at its tick refuses
};

// Members in a fixed order; texts are kept as given (UTF-8).
struct Options {
    std::string netHost;
    std::string netJoin;
    std::string netLog;
    uint32_t netTimeout = 30000;
    std::string rom = "rom";
    std::string eeprom;
    std::string movie;
    std::string record;
    std::string shotPrefix;
    std::string hashLog;
    std::string recordEntries;
    std::string audioDump;
    std::string soundtrack;
    std::string soundtrackDump;
    // The most bytes of sound a dump holds: the WAV file's bound. No option
    // sets it; a test lowers it to reach the bound in a short run.
    uint64_t dumpBound = UINT64_MAX;
    std::string settings;
    std::string features;
    MenuScriptParts menu;
    std::vector<KeyItem> keys;  // by tick; the items of one tick in the order given
    FrameFile dumpRam;
    std::vector<Poke> pokes;
    uint32_t watchLow = 1;
    uint32_t watchHigh = 0;
    TraceRange trace;
    bool checkRewrites = false;
    bool noRewrites = false;
    std::string cpu;    // empty: start-up chooses
    std::string sound;  // empty: start-up chooses
    FrameFile stateSave;
    FrameFile stateLoad;
    uint64_t frames = 0;     // 0: no limit
    uint64_t shotEvery = 0;  // 0: no screenshots
    uint64_t autoSeed = 0;
    uint64_t soundTestSeed = 0;  // 0: no sound test
    uint32_t musicTest = 0;      // 0: no music test
    uint32_t soundTestEvery = 30;
    uint64_t autoFrom = 0;
    int32_t autoPlayers = 2;
    uint64_t testSwitchFrom = 0;
    uint64_t testSwitchTo = 0;
    bool autoInput = false;
    bool headless = false;
    bool mute = false;
    bool unthrottled = false;
    bool fullscreen = false;
    bool stats = false;
    bool hashPicture = false;
    bool hashGame = false;
    int32_t cpuSpeed = 1;
    std::string renderer;
    std::string presentTest;
    int32_t presentWidth = 0;
    int32_t presentHeight = 0;
    int32_t scale = 0;
};

// Fills `options` from the arguments. False rejects the command line (the
// caller exits with 2) after one line naming the option and its value, and
// then the usage text, on standard error; an empty netplay endpoint or a
// --net-timeout that is not 1 to 5 digits is refused without the usage, as
// is each output scheduled past the end of a run of --frames and each output
// only a run with --headless makes, given without it.
// --list-features prints the feature list and --help (or -h) the usage on
// standard output, each ending the process with 0.
bool ParseArgs(int argc, char** argv, Options& options);

// Takes `value` for the value option `name` ("--keys") as the command line
// does; false, with the refusal's line in `error` and `options` as they
// were, when the option does not take it or `name` is no option with a value.
bool SetOption(Options& options, std::string_view name, const std::string& value, std::string& error);

// The usage text, as printed for --help and after a refused option.
std::string UsageText();

// A refused command line: the line on standard error, then the usage text
// when `usage` is set.
void RefuseCommandLine(const std::string& line, bool usage);

}  // namespace port
