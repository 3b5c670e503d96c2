#pragma once
// The process-wide game registry (features, commands, menu groups, hooks),
// the live feature values, and the game's view of the board's memory with
// the HUD hand-off to drawing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings.h"

namespace arcrun {

class Machine;
struct Archive;

// Feature flag bits (the shared layer's, so the launcher agrees on them).
using recomp::kFeatureEnhanced;
using recomp::kFeatureExclusive;
using recomp::kFeatureLauncher;
using recomp::kFeatureOwn;
using recomp::kFeatureSession;
using recomp::kFeatureTrainingAid;

// One optional feature. Texts are string literals: the registry never copies
// or frees them.
struct Feature {
    const char* key = "";
    const char* section = "";  // menu page; exclusivity works within it
    const char* label = "";
    const char* description = "";
    uint32_t flags = 0;
    std::vector<const char*> choices;  // empty: on/off (values 0 and 1)
};

// One menu command; its position in the list is its identity for the port.
struct Command {
    const char* key = "";
    const char* section = "";
    const char* label = "";
    const char* description = "";
    void (*run)(Machine&) = nullptr;
    uint32_t hotkey = 0;  // the port's command key that runs it; 0 for none
};

// One menu group.
struct FeatureGroup {
    const char* name = "";
    const char* parent = "";  // "" for a top-level group
    const char* description = "";
    bool rootLink = false;  // a top-level group linked from the first page
};

// One row of the song table the custom soundtrack reads.
struct Song {
    int16_t code = 0;       // sound command code of the piece
    const char* key = "";   // file-name stem of a custom file
    const char* title = "";
    bool playedOnce = false;
};

// The registry. Registering code appends to the lists and assigns the slots
// directly; every user tests a slot before calling it.
struct Game {
    std::vector<Feature> features;
    std::vector<Command> commands;
    std::vector<FeatureGroup> groups;
    void (*beforeFrame)(Machine&) = nullptr;
    void (*afterFrame)(Machine&) = nullptr;
    void (*serialize)(Archive&) = nullptr;
    int (*pictureWidth)() = nullptr;     // empty: 384
    bool (*runAheadOff)() = nullptr;     // empty: false
    bool (*aidsActive)() = nullptr;      // empty: training aids not gated
    // Asked only while the 68000 has wait states: a rewrite then runs only
    // when this is set and returns true.
    bool (*rewritesWhileWaiting)() = nullptr;
    uint32_t soundTable = 0;  // offset of the sound program's command table
    uint32_t soundCount = 0;  // sound command codes in it; 0: no table
    std::vector<Song> songs;
};

// The registry, created on first use and released at exit.
Game& TheGame();

// Back to what a process starts with: the empty registry, no live feature
// values and no settings file (nor any of its problems told yet), the
// run-mode flags off, no HUD (its serial 0). For tests that hold several runs in one
// process; the game program never calls it. The board memory is left alone:
// every run registers its own at start-up.
void ResetSharedState();

// Or the training-aid flag (0x20) into every registered feature with one of
// these keys; must run before LoadFeatures.
void TrainingAids(const std::vector<const char*>& keys);

// The same with the own-feature flag (0x40).
void OwnFeatures(const std::vector<const char*>& keys);

// Every registered feature as owned records, in registration order; nothing
// is filtered out.
std::vector<recomp::FeatureInfo> FeatureList();

// --- live feature values ----------------------------------------------------

// Loads every feature's value from the settings file (path "" for none) and
// then the --features text ("a,-b,c=2"). Call after all registration.
void LoadFeatures(const std::string& settingsPath, const std::string& featureList);

// One item of a --features text. The text is split at every comma, each
// item trimmed of spaces, tabs and carriage returns, and empty items left
// out. With an "=" the name is the text before the first one, as it is, and
// `value` the text after it; else a leading "-" switches the feature off and
// is not part of the name. The views point into the text given.
struct FeatureItem {
    std::string_view text;  // the whole trimmed item
    std::string_view name;
    std::string_view value;  // after the "=", when `set`
    bool set = false;        // NAME=VALUE
    bool off = false;        // -NAME
};

// The items of a --features text in order, as loading reads them and as the
// command line checks them.
std::vector<FeatureItem> FeatureItems(std::string_view list);

// Forgets the live values, the settings file and how many of its problems
// were told (ResetSharedState calls it).
void ResetFeatureValues();

// The stored live value, 0 when none, without the training-aid gate.
int FeatureSetting(const char* name);

// The effective value: a training aid reads 0 while aidsActive says no.
int FeatureValue(const char* name);
bool FeatureOn(const char* name);

// Sets a live value, switches off its exclusive section mates and writes the
// change through to the settings file (and launcher.ini for launcher-side
// features). Session-only and unknown names stay live only.
void SetFeatureValue(const char* name, int value);
void SetFeature(const char* name, bool on);

// Switches every session-only feature off, live only.
void EndSessionFeatures();

// The settings file LoadFeatures stored; "" before it or without one.
const std::string& SettingsPath();

// The launcher's file beside the settings file `settings`, into which a
// launcher-side feature's change is mirrored when that file is there.
std::string LauncherIniBeside(const std::string& settings);

// --- the board's memory -----------------------------------------------------

// Registers the board's 64 KB work RAM for Ram().
void SetRam(uint8_t* workRam);

// The work-RAM byte at the address's low 16 bits; words there are big-endian.
uint8_t* Ram(uint32_t address);

// The 68000 program image as stored (the data view) and its size. Program()
// does no bound check: callers compare offsets with ProgramSize() first.
void SetProgram(uint8_t* program, uint32_t size);
uint8_t* Program(uint32_t offset);
uint32_t ProgramSize();

// --- run-mode flags ---------------------------------------------------------

void SetFastForward(bool on);
bool FastForward();
void SetRunningAhead(bool on);
bool RunningAhead();
void SetSlowMotion(int divisor);  // 0 or below stores 1
int SlowMotion();

// --- HUD hand-off -----------------------------------------------------------

// A HUD rectangle in picture pixels of the board's picture.
struct HudBox {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint8_t r = 0, g = 0, b = 0;
    uint8_t a = 0;  // 0 transparent to 255 opaque
};

// A HUD text line placed by fractions of the picture.
struct HudLine {
    float x = 0, y = 0;
    int32_t align = 0;  // below 0 starts at x, 0 centred on it, above 0 ends at it
    std::string text;   // UTF-8
};

// Publish the HUD lists; a list equal to the current one is dropped, so an
// unchanged HUD is not reallocated and HudSerial() stays still.
void SetBoxes(std::vector<HudBox> boxes);
void SetHud(std::vector<HudLine> lines);
const std::vector<HudBox>& Boxes();
const std::vector<HudLine>& Hud();
uint64_t HudSerial();  // goes up by 1 at each replacement

}  // namespace arcrun
