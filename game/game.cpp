/*
 * Holds the state the whole process shares: the registry, the pointers to the board's memory, the
 * run-mode flags and the published HUD. Registration fills the registry first, and the marking
 * functions then change flags of features already in it. The HUD setters both go through Publish,
 * which replaces a list and raises the one serial only when the content differs.
 */
#include "game/game.h"

#include <cstring>
#include <utility>

namespace arcrun {

namespace {
// Until the port registers the board's RAM, Ram() still points somewhere
// valid, so an early caller reads zeros instead of crashing.
uint8_t g_spareRam[0x10000];
uint8_t* g_ram = g_spareRam;
uint8_t* g_program = nullptr;
uint32_t g_programSize = 0;

bool g_fastForward = false;
bool g_runningAhead = false;
int g_slowMotion = 1;

std::vector<HudBox> g_boxes;
std::vector<HudLine> g_hud;
uint64_t g_hudSerial = 0;

// Compares every field; one left out here would let a change in it go unpublished.
bool Same(const HudBox& a, const HudBox& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.r == b.r && a.g == b.g &&
           a.b == b.b && a.a == b.a;
}

// Floats compare as floats: a NaN anchor never equals, so it always replaces.
bool Same(const HudLine& a, const HudLine& b) {
    return a.x == b.x && a.y == b.y && a.align == b.align && a.text == b.text;
}

template <typename T>
void Publish(std::vector<T>& current, std::vector<T>&& next) {
    // Sizes are compared first, so the loop never reads past the current list. Order counts: the
    // same entries in another order replace the list.
    if (current.size() == next.size()) {
        bool same = true;
        for (size_t i = 0; i < next.size() && same; ++i) same = Same(current[i], next[i]);
        if (same) return;
    }
    current = std::move(next);
    // Both lists share this serial, so new boxes and new lines in one frame raise it by 2.
    ++g_hudSerial;
}
}  // namespace

Game& TheGame() {
    static Game game{};
    return game;
}

void ResetSharedState() {
    // Assigned in place: references to the registry stay valid, those to features or commands
    // inside it do not.
    TheGame() = Game{};
    ResetFeatureValues();
    g_fastForward = false;
    g_runningAhead = false;
    g_slowMotion = 1;
    g_boxes.clear();
    g_hud.clear();
    g_hudSerial = 0;
}

namespace {
// Compares key texts, not pointers. A key with no registered feature is passed over silently, and
// a feature registered later is not marked.
void MarkFeatures(const std::vector<const char*>& keys, uint32_t flag) {
    for (const char* key : keys) {
        for (Feature& f : TheGame().features) {
            if (std::strcmp(f.key, key) == 0) f.flags |= flag;
        }
    }
}
}  // namespace

void TrainingAids(const std::vector<const char*>& keys) { MarkFeatures(keys, kFeatureTrainingAid); }
void OwnFeatures(const std::vector<const char*>& keys) { MarkFeatures(keys, kFeatureOwn); }

std::vector<recomp::FeatureInfo> FeatureList() {
    std::vector<recomp::FeatureInfo> list;
    list.reserve(TheGame().features.size());
    for (const Feature& f : TheGame().features) {
        recomp::FeatureInfo info{f.key, f.section, f.label, f.description, f.flags, {}};
        info.choices.assign(f.choices.begin(), f.choices.end());
        list.push_back(std::move(info));
    }
    return list;
}

void SetRam(uint8_t* workRam) { g_ram = workRam ? workRam : g_spareRam; }

// The mask maps 0xFF8009 to offset 0x8009 and keeps every address inside the 64 KB. A word at
// 0xFFFF needs two calls, since the pointer plus one would leave the block.
uint8_t* Ram(uint32_t address) { return g_ram + (address & 0xFFFF); }

void SetProgram(uint8_t* program, uint32_t size) {
    g_program = program;
    // A null program has size 0 whatever was passed, so a caller's check against ProgramSize()
    // fails before the null pointer is used.
    g_programSize = program ? size : 0;
}
uint8_t* Program(uint32_t offset) { return g_program + offset; }
uint32_t ProgramSize() { return g_programSize; }

void SetFastForward(bool on) { g_fastForward = on; }
bool FastForward() { return g_fastForward; }
void SetRunningAhead(bool on) { g_runningAhead = on; }
bool RunningAhead() { return g_runningAhead; }
void SetSlowMotion(int divisor) { g_slowMotion = divisor > 0 ? divisor : 1; }
int SlowMotion() { return g_slowMotion; }

void SetBoxes(std::vector<HudBox> boxes) { Publish(g_boxes, std::move(boxes)); }
void SetHud(std::vector<HudLine> lines) { Publish(g_hud, std::move(lines)); }
const std::vector<HudBox>& Boxes() { return g_boxes; }
const std::vector<HudLine>& Hud() { return g_hud; }
uint64_t HudSerial() { return g_hudSerial; }

}  // namespace arcrun
