#include <gtest/gtest.h>

#include <memory>

#include "board/machine.h"
#include "tests/board/sound_image.h"
#include "tests/board/spin_set.h"

namespace arcrun {
namespace {

// A board whose 68000 spins and whose Z80 program (with the driver's data
// around it) writes the QSound chip once: register 0x80 := 0x1234.
RomSet CheckSet() {
    sounddata::SoundImage img;
    img.StartUpList({{0x93, 0x0000}, {0xD9, 0x0556}, {0xE3, 0x0000}});
    img.Bytes(0x0000, {0xC3, 0x00, 0x01});                    // JP 0x0100
    img.Bytes(0x0100, {0xF3,                                  // DI
                       0x3E, 0x12, 0x32, 0x00, 0xD0,          // LD A,0x12 ; LD (0xD000),A
                       0x3E, 0x34, 0x32, 0x01, 0xD0,          // LD A,0x34 ; LD (0xD001),A
                       0x3E, 0x80, 0x32, 0x02, 0xD0,          // LD A,0x80 ; LD (0xD002),A
                       0x18, 0xFE});                          // JR $
    return testing::SpinningSet(img.bytes);
}

TEST(MachineSoundCheck, AZ80ProgramThatDiffersEndsTheRunWithStatus3) {
    RomSet set = CheckSet();
    Machine m(set);
    ASSERT_NE(m.driver, nullptr);
    m.soundMode = 2;
    m.Write16(0x804040, 0x0008);  // release the sound side
    EXPECT_EXIT(
        {
            for (int f = 0; f < 10; ++f) m.RunFrame();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3),
        "sound driver differs from the Z80 at chip write 0 \\(frame [0-9]+\\)\n"
        "  before:\n"
        "  Z80:    >80=1234@01[0-9A-F][0-9A-F]\n"
        "  driver: >93=0000 D9=0556 E3=0000 [0-9A-F]{2}=[0-9A-F]{4}.*\n"
        "  Z80 stereo 00\n");
}

TEST(MachineSoundCheck, DriverModeAppliesOneWritePerSample) {
    RomSet set = CheckSet();
    Machine m(set);
    m.soundMode = 1;
    m.Write16(0x804040, 0x0008);
    for (int f = 0; f < 4; ++f) m.RunFrame();
    // Start-up ran at the eighth timer tick: 74 writes, one per sample, the
    // last setting the echo delay.
    EXPECT_TRUE(m.driverQueue.empty());
    EXPECT_EQ(m.qsound.echoDelay, 1370);
}

}  // namespace
}  // namespace arcrun
