/*
 * Builds a fresh Machine for each test and points Ram() and Program() at its memory, so a byte a
 * test writes is the one the hooks read. SetUp clears the shared state before registering, and
 * TearDown undoes both, leaving nothing for the next test.
 */
#pragma once
// A board from the test set with the game registered, the session back to
// its start and RAM reachable by address, for the training session's tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/machine.h"
#include "game/game.h"
#include "game/registration.h"
#include "game/training_session.h"
#include "tests/board/test_program.h"
#include "tests/game/registry_fixture.h"

namespace arcrun::testing {

inline void ResetSession() {
    using namespace session;
    g_boot = false;
    g_bootFrames = g_dummyFrames = g_afterBootFrames = g_selectCycle = 0;
    g_wasFighting = g_selectDone = false;
    g_selectPulse = 0;
    g_dummy = fight::Dummy{};
    for (auto& slot : g_dummy.slots) slot.clear();
    RoundReset();
    g_roundStart.clear();
}

class SessionTest : public ::testing::Test {
protected:
    std::unique_ptr<Machine> m = std::make_unique<Machine>(TestSet());

    void SetUp() override {
        ResetSharedState();
        RegisterGame();
        ResetSession();
        SetRam(m->workRam.data());
        SetProgram(const_cast<uint8_t*>(m->m68k.program), m->m68k.programSize);
        LoadFeatures("", "");
    }
    void TearDown() override {
        ResetSession();
        // The pointer leads into the machine, which is destroyed after TearDown, so it has to be
        // withdrawn first.
        SetRam(nullptr);
        SetProgram(nullptr, 0);
        ResetSharedState();
        LoadFeatures("", "");
    }

    void Features(const std::string& list) { LoadFeatures("", list); }
    static uint8_t& Byte(uint32_t a) { return *Ram(a); }
    // Words are big-endian: 100 is stored as 0x00 followed by 0x64.
    static uint16_t Word(uint32_t a) { return uint16_t(*Ram(a) << 8 | *Ram(a + 1)); }
    static void SetWord(uint32_t a, uint16_t v) {
        *Ram(a) = uint8_t(v >> 8);
        *Ram(a + 1) = uint8_t(v);
    }
};

}  // namespace arcrun::testing
