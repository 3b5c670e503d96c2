// The board's sound side: the Z80's memory map, the sound clock with its
// samples and timer interrupts, and the hold bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "board/machine.h"
#include "tests/board/spin_set.h"

namespace arcrun {
namespace {

// 0000 IM 1; EI; JR $          0038 counts interrupts at F000, EI, RETI
RomSet SoundSet() {
    std::vector<uint8_t> audio(0x20000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i >> 12);
    const uint8_t boot[] = {0xED, 0x56, 0xFB, 0x18, 0xFE};
    const uint8_t irq[] = {0x3A, 0x00, 0xF0, 0x3C, 0x32, 0x00, 0xF0, 0xFB, 0xED, 0x4D};
    std::copy(std::begin(boot), std::end(boot), audio.begin());
    std::copy(std::begin(irq), std::end(irq), audio.begin() + 0x38);
    return testing::SpinningSet(std::move(audio));
}

class MachineSound : public ::testing::Test {
protected:
    RomSet set = SoundSet();
    std::unique_ptr<Machine> m = std::make_unique<Machine>(set);

    void Release() { m->Write8(0x804041, 0x08); }
    void Hold() { m->Write8(0x804041, 0x00); }
    uint8_t Ticks() const { return m->z80Ram[0]; }
};

TEST_F(MachineSound, Z80MemoryMap) {
    Machine& b = *m;
    EXPECT_EQ(b.Read(0x0000), 0xED);
    EXPECT_EQ(b.Read(0x7FFF), 0x07);
    b.Write(0x1000, 0x55);  // ROM: ignored
    EXPECT_EQ(b.Read(0x1000), 0x01);
    // Bank b shows image bytes 0x8000 + b x 0x4000 onward.
    EXPECT_EQ(b.Read(0x8000), 0x08);
    b.Write(0xD003, 0x05);
    EXPECT_EQ(b.z80Bank, 5);
    EXPECT_EQ(b.Read(0x8000), 0x1C);
    EXPECT_EQ(b.Read(0xBFFF), 0x1F);
    b.Write(0xD003, 0x16);  // four bits
    EXPECT_EQ(b.z80Bank, 6);
    EXPECT_EQ(b.Read(0x8000), 0xFF);  // beyond the image
    EXPECT_TRUE(b.ChangesMapping(0xD003));
    EXPECT_FALSE(b.ChangesMapping(0xD002));
    EXPECT_EQ(b.Mapping(), 6u);
    b.SetMapping(2);
    EXPECT_EQ(b.Read(0x8000), 0x10);

    b.Write(0xC005, 0x42);
    EXPECT_EQ(b.sharedRam[5], 0x42);
    EXPECT_EQ(b.Read(0xC005), 0x42);
    EXPECT_EQ(b.Read8(0x61800B), 0x42);  // the 68000's odd byte
    b.sharedRam[0xFFE] = 0x01;
    EXPECT_EQ(b.Read(0xCFFE), 0x01);
    b.forceMono = 1;
    EXPECT_EQ(b.Read(0xCFFE), 0x00);

    b.Write(0xF123, 0x99);
    EXPECT_EQ(b.z80Ram[0x123], 0x99);
    EXPECT_EQ(b.Read(0xF123), 0x99);
    EXPECT_EQ(b.Read(0xD000), 0xFF);
    EXPECT_EQ(b.Read(0xE000), 0xFF);
    b.qsound.status = 0x80;
    EXPECT_EQ(b.Read(0xD007), 0x80);

    // The chip's ports: data high, data low, then the register number.
    b.Write(0xD000, 0x01);
    b.Write(0xD001, 0x23);
    b.Write(0xD002, 0x80);
    EXPECT_EQ(b.qsound.pans[0], 0x0123);
    EXPECT_EQ(b.Read(0xD007), 0x00);  // busy until the next sample
}

TEST_F(MachineSound, SamplesFallOnTheirCycles) {
    m->RunSound(512);
    EXPECT_EQ(m->sound.size(), 2u);  // sample 0 at 332
    m->RunSound(512);
    EXPECT_EQ(m->sound.size(), 6u);  // 665 and 998
    EXPECT_EQ(m->nextSample, 1331u);
    // A second of board time gives 24038 samples, the last one on its end.
    for (int i = 0; i < 8000000 / 512 - 2; ++i) m->RunSound(512);
    EXPECT_EQ(m->z80.cycles, 8000000u);
    EXPECT_EQ(m->sampleCount, 24038u);
    EXPECT_EQ(m->sound.size(), 2u * 24038u);
}

TEST_F(MachineSound, HeldSideMakesSamplesButRunsNoCodeAndTakesNoTimer) {
    for (int i = 0; i < 200; ++i) m->RunSound(512);  // 102400 cycles: three ticks pass
    EXPECT_EQ(m->z80.cycles, 102400u);
    EXPECT_EQ(m->sampleCount, 307u);
    EXPECT_EQ(m->z80.PC, 0);
    EXPECT_EQ(m->z80.irq, 0);
    EXPECT_EQ(Ticks(), 0);
    EXPECT_EQ(m->nextTimer, 128000u);

    Release();
    for (int i = 0; i < 200; ++i) m->RunSound(512);
    EXPECT_EQ(Ticks(), 3);  // 128000, 160000 and 192000
    EXPECT_GE(m->z80.cycles, 204800u);

    // Held again: samples go on, the program and its timer stop.
    Hold();
    const uint64_t samples = m->sampleCount;
    const uint16_t pc = m->z80.PC;
    for (int i = 0; i < 200; ++i) m->RunSound(512);
    EXPECT_EQ(Ticks(), 3);
    EXPECT_EQ(m->z80.PC, pc);
    EXPECT_GT(m->sampleCount, samples + 300);

    // Released again: the Z80 starts afresh from 0.
    m->z80.PC = 0x1234;
    Release();
    EXPECT_EQ(m->z80.PC, 0);
    Release();  // already running: no second reset
    m->RunSound(512);
    EXPECT_NE(m->z80.PC, 0);
}

TEST_F(MachineSound, ResetHoldsTheSideAndRestartsTheClock) {
    Release();
    for (int i = 0; i < 100; ++i) m->RunSound(512);
    m->Reset();
    EXPECT_EQ(m->soundRunning, 0);
    EXPECT_EQ(m->z80.cycles, 0u);
    EXPECT_EQ(m->nextSample, 332u);
    EXPECT_EQ(m->nextTimer, 32000u);
    EXPECT_EQ(m->z80.PC, 0);
    EXPECT_TRUE(m->sound.empty());
}

TEST_F(MachineSound, CommandLogCanBeSwitchedOnMidRun) {
    m->z80Ram[0x16] = 0x20;
    for (int k = 0; k < 13; ++k) m->z80Ram[0x120 + k] = uint8_t(0xA0 + k);
    unsetenv("ARCRUN_SOUND_COMMANDS");
    ::testing::internal::CaptureStderr();
    m->Write(0xF016, 0x30);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    m->Write(0xF016, 0x20);
    setenv("ARCRUN_SOUND_COMMANDS", "1", 1);
    ::testing::internal::CaptureStderr();
    m->Write(0xF016, 0x30);
    const std::string out = ::testing::internal::GetCapturedStderr();
    unsetenv("ARCRUN_SOUND_COMMANDS");
    EXPECT_EQ(out, "z80   command A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC (frame 0)\n");
    EXPECT_EQ(m->z80Ram[0x16], 0x30);
}

}  // namespace
}  // namespace arcrun
