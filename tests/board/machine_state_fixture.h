#pragma once
// The test set, whole-board saves and loads, and the check that a run saved
// and loaded at every frame matches an unbroken one; shared by the board
// tests and the long run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "tests/board/test_program.h"

namespace arcrun::state_test {

using testing::TestSet;

inline std::vector<uint8_t> Save(Machine& m, uint32_t version = 0) {
    std::vector<uint8_t> body;
    Archive ar = Archive::ForSaving(body);
    ar.version = version;
    m.Serialize(ar);
    EXPECT_TRUE(ar.ok);
    return body;
}

// Loads a body; returns the archive's ok.
inline bool Load(Machine& m, std::vector<uint8_t>& body, uint32_t version = 0) {
    Archive ar = Archive::ForLoading(body, 0, version);
    m.Serialize(ar);
    return ar.ok;
}

inline uint32_t Crc(uint32_t crc, const void* p, size_t n) {
    if (n == 0) return crc;  // zlib answers a null buffer with its start value
    return uint32_t(crc32(crc, static_cast<const Bytef*>(p), uInt(n)));
}

// The frame's fingerprint: the whole saved board, the picture and the sound.
inline uint32_t FrameCrc(Machine& m) {
    const std::vector<uint8_t> body = Save(m);
    uint32_t crc = Crc(0, body.data(), body.size());
    for (int row = 0; row < Machine::kPictureLines; row++)
        crc = Crc(crc, &m.picture[size_t(row) * size_t(m.pitch)], size_t(m.pitch) * sizeof(uint32_t));
    crc = Crc(crc, m.sound.data(), m.sound.size() * sizeof(int16_t));
    m.sound.clear();
    return crc;
}

inline std::unique_ptr<Machine> NewBoard(M68K::Mode mode) {
    auto m = std::make_unique<Machine>(TestSet());
    m->cpuMode = mode;
    return m;
}

struct ModeCase {
    const char* name;
    M68K::Mode mode;
    int32_t soundMode;  // 0 the Z80 program, 1 the sound driver
    uint32_t wait = 0;  // arcade timing: wait states and video fetch cycles
    // Held from boot: the test program then raises raster interrupts (the
    // test switch on one line of each frame, the service input on every line).
    uint8_t testSwitch = 0;
    uint8_t service = 0;
};
inline void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

inline const ModeCase kRunCases[] = {
    {"InterpZ80", M68K::Mode::Interp, 0},
    {"BlocksZ80", M68K::Mode::Blocks, 0},
    {"InterpDriver", M68K::Mode::Interp, 1},
    {"BlocksDriver", M68K::Mode::Blocks, 1},
    {"InterpArcadeTiming", M68K::Mode::Interp, 0, 1},
    {"InterpRasterEveryLine", M68K::Mode::Interp, 0, 0, 0, 1},
    {"BlocksRasterOneLine", M68K::Mode::Blocks, 1, 0, 1, 0},
};

class MachineStateRun : public ::testing::TestWithParam<ModeCase> {};

inline std::unique_ptr<Machine> NewRunBoard(const ModeCase& c) {
    auto m = std::make_unique<Machine>(TestSet());
    m->cpuMode = c.mode;
    m->soundMode = c.soundMode;
    m->m68k.wait = c.wait;
    m->arcadeTiming = c.wait != 0;
    m->testSwitch = c.testSwitch;
    m->service = c.service;
    return m;
}

inline void CheckRoundTrips(const ModeCase& c, int frames) {
    auto straight = NewRunBoard(c);
    std::vector<uint32_t> expected;
    bool heard = false;
    for (int f = 0; f < frames; f++) {
        straight->RunFrame();
        for (int16_t s : straight->sound) heard = heard || s != 0;
        expected.push_back(FrameCrc(*straight));
    }
    // The run must do something for the comparison to mean anything: its
    // board changes, and its sound programs play what the 68000 sends.
    ASSERT_NE(expected[size_t(frames) - 1], expected[size_t(frames) - 2]);
    ASSERT_TRUE(heard) << "the run is silent";

    // Two boards take turns: each frame's state moves to the other one, so a
    // field the body misses shows up as the other board's stale value.
    std::unique_ptr<Machine> boards[2] = {NewRunBoard(c), NewRunBoard(c)};
    for (int f = 0; f < frames; f++) {
        Machine& from = *boards[f & 1];
        Machine& to = *boards[(f + 1) & 1];
        from.RunFrame();
        ASSERT_EQ(FrameCrc(from), expected[size_t(f)]) << "frame " << f + 1;
        std::vector<uint8_t> body = Save(from);
        ASSERT_TRUE(Load(to, body)) << "frame " << f + 1;
    }
}

}  // namespace arcrun::state_test
