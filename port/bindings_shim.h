/*
 * Builds a default set of controls from parallel 14-row arrays of keys and pad inputs, which
 * ShimDefaults copies into a Bindings. Row r of both arrays belongs to entry r of kBoundActions,
 * so all three must keep the same order.
 */
#pragma once
// Stand-in for the controller bindings until they land: the default table
// only, no settings file. Removed when the real bindings are merged.
#include <cstdint>
#include <string>

namespace recomp {

struct PadInput {
    int32_t button = -1;
    int32_t axis = -1;
};

struct Bindings {
    int32_t keys[2][32] = {};
    PadInput pads[2][32];
};

}  // namespace recomp

namespace port {

struct BoundAction {
    const char* key;
    const char* label;
    uint16_t bits;
};

// The last two entries join the bits of three others: 0x070 is 0x010, 0x020 and 0x040 together,
// and 0x380 is 0x080, 0x100 and 0x200.
inline constexpr BoundAction kBoundActions[14] = {
    {"up", "Up", 0x008},           {"down", "Down", 0x004},        {"left", "Left", 0x002},
    {"right", "Right", 0x001},     {"lp", "Light punch", 0x010},   {"mp", "Medium punch", 0x020},
    {"hp", "Hard punch", 0x040},   {"lk", "Light kick", 0x080},    {"mk", "Medium kick", 0x100},
    {"hk", "Hard kick", 0x200},    {"start", "Start", 0x400},      {"coin", "Coin", 0x800},
    {"ppp", "3 punches", 0x070},   {"kkk", "3 kicks", 0x380},
};

inline recomp::Bindings ShimDefaults() {
    static const int32_t keys[14] = {82, 81, 80, 79, 4, 22, 7, 29, 27, 6, 30, 34, 0, 0};
    static const recomp::PadInput pads[14] = {{11, -1}, {12, -1}, {13, -1}, {14, -1}, {2, -1}, {3, -1}, {10, -1},
                                              {0, -1},  {1, -1},  {-1, 5},  {6, -1},  {4, -1},  {-1, -1}, {-1, -1}};
    recomp::Bindings b;
    for (int r = 0; r < 14; ++r) {
        // Only keys[0] is filled, and keys[1] keeps its zeros, while both pads get the same row.
        b.keys[0][r] = keys[r];
        b.pads[0][r] = pads[r];
        b.pads[1][r] = pads[r];
    }
    return b;
}

inline recomp::Bindings g_bindings = ShimDefaults();

inline recomp::Bindings ShimLoadBindings(const std::string&) { return ShimDefaults(); }

}  // namespace port
