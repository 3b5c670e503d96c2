/*
 * Drives the board's sound driver by hand, setting the Z80 clock, the sample count and the sound
 * mode directly instead of running frames. In the queued path, DriverWrite stores a chip write
 * with a delay and the fixture's Sample lets it through to the chip when it is due. In check mode
 * (soundMode 2) the driver's writes and the Z80's are collected in two lists, which CompareSound
 * pairs off in order; a difference ends the process.
 */
#include <gtest/gtest.h>

#include <memory>

#include "board/machine.h"
#include "tests/board/sound_image.h"
#include "tests/board/spin_set.h"

namespace arcrun {
namespace {

RomSet DriverSet() {
    return testing::SpinningSet(sounddata::SoundImage().bytes);
}

class MachineDriver : public ::testing::Test {
protected:
    // Must stay above m: members are built in order of declaration, and the board is built from
    // this set.
    RomSet set = DriverSet();
    std::unique_ptr<Machine> m = std::make_unique<Machine>(set);

    // The sample step of the sound side: the due queued write, then the chip.
    void Sample() {
        // The write goes in before the chip steps, so a write due at sample k already counts for
        // sample k.
        m->ApplyDriverWrite();
        int16_t out[2];
        m->qsound.Step(out);
        m->sampleCount += 1;
        // Multiplying the whole count before dividing keeps rounding from adding up: the times run
        // 332, 665, 998, whereas adding 332 each time would give 664 and 996.
        m->nextSample = (m->sampleCount + 1) * 8000000 / 24038;
    }
    // Sample index at which the chip's pan register of voice 0 took each value.
    std::vector<uint64_t> PanChanges(int samples) {
        // Sees only changes of value, so the writes of a test must each carry a different pan, and
        // the first must differ from what the register holds already.
        std::vector<uint64_t> at;
        uint16_t last = m->qsound.pans[0];
        for (int i = 0; i < samples; ++i) {
            const uint64_t k = m->sampleCount;
            Sample();
            if (m->qsound.pans[0] != last) {
                last = m->qsound.pans[0];
                at.push_back(k);
            }
        }
        return at;
    }
};

TEST_F(MachineDriver, BuiltOnlyForAKnownProgram) {
    EXPECT_NE(m->driver, nullptr);
    RomSet other = DriverSet();
    other.audio[22] = 'x';
    Machine plain(other);
    EXPECT_EQ(plain.driver, nullptr);
}

TEST_F(MachineDriver, ReleaseFromHoldResetsTheDriver) {
    struct Case {
        int32_t mode;
        uint8_t marker;  // shared RAM 0xFFF after the release
        bool reset, checking;
    };
    const Case cases[] = {{0, 0x00, false, false}, {1, 0x77, true, false}, {2, 0x00, true, true}};
    for (const Case& c : cases) {
        m->Reset();
        // Any value other than 2 would do; it makes a driver reset visible, since that sets
        // startDelay to 2.
        m->driver->state.startDelay = 0;
        m->soundMode = c.mode;
        m->Write16(0x804040, 0x0008);
        EXPECT_EQ(m->sharedRam[0xFFF], c.marker) << c.mode;
        EXPECT_EQ(m->driver->state.startDelay, c.reset ? 2 : 0) << c.mode;
        EXPECT_EQ(m->driver->checking, c.checking) << c.mode;
        m->Write16(0x804040, 0x0008);
        // The release above left 2 here in modes 1 and 2, so it is cleared again before the
        // repeated write.
        m->driver->state.startDelay = 0;
        m->Write16(0x804040, 0x0008);
        EXPECT_EQ(m->driver->state.startDelay, 0) << "only a change from held to running starts afresh";
    }
}

TEST_F(MachineDriver, QueuedWritesWaitForTheirDelays) {
    struct Case {
        std::vector<uint32_t> delays;
        std::vector<uint64_t> samples;  // at which each write reaches the chip
    };
    // Samples fall at 332, 665, 998, 1331, 1663, 1996 Z80 cycles.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{500, 0, 700}, {1, 2, 5}},
        {{332, 333}, {0, 1}},
    };
    // A delay runs from the sample at which the previous write reached the chip, and one sample
    // takes at most one write. In the second row 500 is first met at 665 (sample 1), the write
    // without delay follows at 998 (sample 2), and 998 + 700 = 1698 is first met at 1996 (sample
    // 5). The third row shows that a write due exactly at a sample's time goes out with it.
    for (const Case& c : cases) {
        m->Reset();
        m->z80.cycles = 0;
        uint16_t pan = 0x110;
        for (uint32_t d : c.delays) m->DriverWrite(0x80, pan++, d);
        EXPECT_EQ(PanChanges(8), c.samples) << c.delays.size() << " writes, first delay " << c.delays[0];
        EXPECT_TRUE(m->driverQueue.empty());
    }
}

TEST_F(MachineDriver, ResetTakesTheQueueTimesBackWithTheClock) {
    // A board that has run a long while, with a write still queued.
    m->z80.cycles = 50000000;
    // Fits the clock above: 150000 samples of about 332.8 cycles make some 49.9 million cycles.
    m->sampleCount = 150000;
    m->nextSample = 50000000;
    m->DriverWrite(0x80, 0x111, 100);
    m->lastQueued = 50000000;

    m->Reset();
    m->z80.cycles = 0;
    EXPECT_TRUE(m->driverQueue.empty());
    EXPECT_EQ(m->queueTime, 0u);
    EXPECT_EQ(m->lastQueued, 0u);
    m->DriverWrite(0x80, 0x130, 0);
    EXPECT_EQ(PanChanges(4), (std::vector<uint64_t>{0})) << "the first write after a reset is not held back";
    EXPECT_EQ(m->qsound.pans[0], 0x130);
}

TEST_F(MachineDriver, CheckModeRecordsAndMatches) {
    m->soundMode = 2;
    m->DriverWrite(0x80, 0x120, 700);
    EXPECT_TRUE(m->driverQueue.empty()) << "check mode does not queue";
    ASSERT_EQ(m->driverWrites.size(), 1u);

    m->z80.cycles = 1000;
    m->z80.PC = 0x1234;
    // The first two addresses take the high and low data bytes, and the register number at 0xD002
    // completes the write. Three bytes therefore give one entry, 0x0120 for register 0x80, whose
    // delay is the clock, 1000, less the previous mark, 0.
    m->CheckAfterChipWrite(0xD000, 0x01);
    m->CheckAfterChipWrite(0xD001, 0x20);
    m->CheckAfterChipWrite(0xD002, 0x80);
    ASSERT_EQ(m->z80Writes.size(), 1u);
    EXPECT_EQ(m->z80Writes[0].reg, 0x80);
    EXPECT_EQ(m->z80Writes[0].data, 0x0120);
    EXPECT_EQ(m->z80Writes[0].pc, 0x1234);
    EXPECT_EQ(m->z80Writes[0].delay, 1000u);
    EXPECT_EQ(m->lastZ80Write, 1000u);

    m->gaps = std::make_unique<std::map<uint16_t, Machine::GapStat>>();
    m->CompareSound();  // equal writes with different delays match
    EXPECT_EQ(m->compared, 1u);
    EXPECT_TRUE(m->z80Writes.empty());
    EXPECT_TRUE(m->driverWrites.empty());
    ASSERT_EQ(m->history.size(), 1u);
    // Times are grouped by the Z80 PC of the write, with both sides' delays added up under it.
    const Machine::GapStat& g = m->gaps->at(0x1234);
    EXPECT_EQ(g.count, 1u);
    EXPECT_EQ(g.z80Cycles, 1000u);
    EXPECT_EQ(g.driverCycles, 700u);

    // An unmatched write waits for the other side; the history keeps 24.
    for (int i = 0; i < 30; ++i) {
        m->z80Writes.push_back(ChipWrite{0x10, 0, uint16_t(i), 0x100, 0, 5});
        m->driverWrites.push_back(ChipWrite{0x10, 0, uint16_t(i), 0, 0, 9});
    }
    // Has no partner on the driver's side, so it must stay in the list: 1 + 30 pairs are compared
    // and this one is left.
    m->z80Writes.push_back(ChipWrite{0x11, 0, 0, 0x100, 0, 5});
    m->CompareSound();
    EXPECT_EQ(m->compared, 31u);
    EXPECT_EQ(m->history.size(), 24u);
    EXPECT_EQ(m->z80Writes.size(), 1u);

    ::testing::internal::CaptureStderr();
    m->ReportSoundTimes();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("  write at 0100:       30 times, Z80      5 cycles on average, driver      9\n"),
              std::string::npos)
        << report;
    // The sums include the first pair: 1000 + 30 * 5 = 1150 and 700 + 30 * 9 = 970, which is 84.3%
    // of it.
    EXPECT_NE(report.find("  in all: Z80 1150 cycles, driver 970 (84.3%)\n"), std::string::npos) << report;
}

TEST_F(MachineDriver, CheckModeWorkPointsAndMailbox) {
    m->soundMode = 2;
    m->Write16(0x804040, 0x0008);
    const uint8_t ring = m->driver->state.ringWrite;
    m->CheckBeforeZ80Write(0xC00F, 0xFF);
    // The cast makes the expected index wrap at 256 as the byte-sized one does: 250 + 16 gives 10.
    EXPECT_EQ(m->driver->state.ringWrite, uint8_t(ring + 16)) << "the driver takes the same block";

    struct Case {
        uint16_t address;
        uint8_t old, value;
        bool work;
    };
    // At 0xF002 and 0xF003 only a count down by exactly one is a work point, and 0x00 to 0xFF
    // counts as one. An unchanged value, a step of two, or the same step at 0xF004 is not.
    const Case cases[] = {{0xF016, 0x00, 0x10, true}, {0xF002, 0x05, 0x04, true}, {0xF003, 0x00, 0xFF, true},
                          {0xF002, 0x05, 0x05, false}, {0xF003, 0x05, 0x03, false}, {0xF004, 0x05, 0x04, false}};
    uint64_t clock = 100;
    for (const Case& c : cases) {
        m->lastZ80Write = 0;
        m->z80.cycles = ++clock;
        // The old value must be in RAM first, because the check runs before the write and tells a
        // count-down by comparing the two.
        m->z80Ram[c.address - 0xF000] = c.old;
        m->CheckBeforeZ80Write(c.address, c.value);
        EXPECT_EQ(m->lastZ80Write, c.work ? clock : 0u) << std::hex << c.address;
    }
    m->CheckBeforeZ80Write(0xF008, 0x01);
    EXPECT_EQ(m->driver->state.stereo, 1);
}

TEST_F(MachineDriver, CheckModeDifferenceEndsWithStatus3) {
    m->soundMode = 2;
    for (int i = 0; i < 8; ++i) {
        m->z80Writes.push_back(ChipWrite{uint8_t(0x80 + i), 0, 0x120, uint16_t(0x200 + i), 0, 10});
        // Only the last of the eight pairs differs. Seven match after the 40 set below, which
        // gives the 47 in the message.
        m->driverWrites.push_back(ChipWrite{uint8_t(0x80 + i), 0, uint16_t(i == 7 ? 0x121 : 0x120), 0, 0, 10});
    }
    m->compared = 40;
    m->z80Ram[0x008] = 0x5A;
    // The exit happens in a child process, so the test program itself goes on. Each side's line
    // shows the last six matching writes and then the differing one, marked with >.
    EXPECT_EXIT(m->CompareSound(), ::testing::ExitedWithCode(3),
                "sound driver differs from the Z80 at chip write 47 \\(frame 0\\)\n"
                "  before: 80=0120@0200 81=0120@0201 82=0120@0202 83=0120@0203 84=0120@0204 85=0120@0205 "
                "86=0120@0206\n"
                "  Z80:    81=0120@0201 82=0120@0202 83=0120@0203 84=0120@0204 85=0120@0205 86=0120@0206 "
                ">87=0120@0207\n"
                "  driver: 81=0120 82=0120 83=0120 84=0120 85=0120 86=0120 >87=0121\n"
                "  driver ADPCM 0:.*"
                "  Z80 effect 7:  00 00 00 00 00 00 00 00  00.*"
                "  Z80 music 7:.*"
                "  Z80 ADPCM 2:  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00\n"
                "  Z80 stereo 5A\n");
}

}  // namespace
}  // namespace arcrun
