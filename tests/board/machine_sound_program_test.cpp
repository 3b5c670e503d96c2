// The test set's sound on the whole board: the 68000 program hands its
// commands to the Z80 program through the mailbox, which plays them on the
// chip, or to the sound driver in its place; what comes out is measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/qsound/qsound.h"
#include "tests/board/driver/driver_golden.h"
#include "tests/board/test_program.h"

namespace arcrun {
namespace {

using testing::RamWord;
using testing::TestSet;

// Places of the Z80 program's work RAM (tests/romset/z80/ram.asm).
constexpr uint16_t kTickCount = 0xF000;
constexpr uint16_t kTaken = 0xF100;
constexpr uint16_t kIgnored = 0xF102;
constexpr uint16_t kBlock = 0xF110;

constexpr uint64_t kZ80Clock = 8000000;
constexpr uint64_t kRate = 24038;
constexpr uint64_t kLineZ80 = 512;

uint16_t Z80Word(const Machine& m, uint16_t address) {
    return uint16_t(m.z80Ram[address - 0xF000] | m.z80Ram[address - 0xF000 + 1] << 8);
}

// Sample k is due at this Z80 cycle.
uint64_t Due(uint64_t k) { return (k + 1) * kZ80Clock / kRate; }

// Samples due at or before Z80 cycle c.
uint64_t SamplesBy(uint64_t c) {
    uint64_t n = c * kRate / kZ80Clock;
    while (n > 0 && Due(n - 1) > c) --n;
    while (Due(n) <= c) ++n;
    return n;
}

// Z80 cycle at which board frame f (from 1) starts: the first runs 240
// lines, the others 262.
uint64_t FrameStart(uint64_t f) { return f <= 1 ? 0 : (240 + 262 * (f - 2)) * kLineZ80; }

// A board on the test set; `startHeld` holds player 1's start at boot, which
// keeps the program from releasing the sound side.
std::unique_ptr<Machine> Board(int32_t soundMode, bool startHeld = false) {
    auto m = std::make_unique<Machine>(TestSet());
    m->soundMode = soundMode;
    m->inputs[0] = startHeld ? 0x0400 : 0;
    return m;
}

// Runs frames and keeps the sound, left and right interleaved.
void Frames(Machine& m, int n, std::vector<int16_t>* sound = nullptr) {
    for (int i = 0; i < n; ++i) {
        m.RunFrame();
        if (sound) sound->insert(sound->end(), m.sound.begin(), m.sound.end());
        m.sound.clear();
    }
}

// ---- samples per frame ----------------------------------------------------

struct ClockCase {
    const char* name;
    int32_t soundMode;
    bool startHeld;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class SoundClock : public ::testing::TestWithParam<ClockCase> {};

// Every frame appends exactly the samples that fall due in its Z80 cycles.
// The first frame runs 240 lines, the others 262, 512 Z80 cycles a line; the
// Z80 may run a few cycles past the frame's end, and the samples due by
// then come with that frame.
TEST_P(SoundClock, EachFrameAppendsTheSamplesDueInIt) {
    const ClockCase& c = GetParam();
    auto m = Board(c.soundMode, c.startHeld);
    uint64_t before = 0;
    uint64_t total = 0;
    for (int f = 1; f <= 400; ++f) {
        m->RunFrame();
        ASSERT_EQ(m->soundTarget, FrameStart(uint64_t(f) + 1)) << "frame " << f;
        const uint64_t c80 = m->z80.cycles;
        ASSERT_GE(c80, m->soundTarget);
        ASSERT_LT(c80 - m->soundTarget, 24u) << "no Z80 instruction is that long";
        if (c.soundMode == 1 || c.startHeld) {
            ASSERT_EQ(c80, m->soundTarget) << "no Z80 runs";
        }
        const uint64_t expected = SamplesBy(c80) - SamplesBy(before);
        ASSERT_EQ(m->sound.size(), 2 * expected) << "frame " << f;
        total += m->sound.size() / 2;
        before = c80;
        m->sound.clear();
    }
    // The board's count agrees, and comes to 24038 a second of its time:
    // 240 + 399 x 262 lines of 512 cycles at 8 MHz.
    EXPECT_EQ(total, m->sampleCount);
    EXPECT_NEAR(double(total), (240.0 + 399.0 * 262.0) * 512.0 * 24038.0 / 8e6, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundClock,
                         ::testing::Values(ClockCase{"Z80Program", 0, false}, ClockCase{"Driver", 1, false},
                                           ClockCase{"Held", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hold, handshake and mailbox --------------------------------------------

TEST(SoundProgram, HeldSideMakesSilentSamplesAndRunsNoZ80Code) {
    auto m = Board(0, true);
    std::vector<int16_t> sound;
    Frames(*m, 40, &sound);
    EXPECT_EQ(RamWord(*m, "snd_state"), 2);
    EXPECT_EQ(m->soundRunning, 0);
    EXPECT_GT(sound.size(), 2u * 40 * 400);
    for (size_t i = 0; i < sound.size(); ++i) ASSERT_EQ(sound[i], 0) << "sample " << i / 2;
    EXPECT_EQ(Z80Word(*m, kTickCount), 0);
    EXPECT_EQ(m->z80.PC, 0);
    EXPECT_EQ(m->z80.irq, 0) << "no timer interrupt raised while held";
    for (size_t i = 0; i < Machine::kZ80RamSize; ++i) ASSERT_EQ(m->z80Ram[i], 0) << i;
    EXPECT_EQ(m->sharedRam[0xFFF], 0x00) << "no start-up marker";
    EXPECT_EQ(m->sharedRam[0xFFD], 0x00) << "no commands offered";
    EXPECT_EQ(m->sharedRam[0x00F], 0xFF) << "the mailbox stays free";
}

// The Z80 program's start-up: its marker, then nothing (interrupts off)
// until the answer. The sound side is driven alone here, the 68000 stopped.
TEST(SoundProgram, Z80WaitsForTheAnswerWithInterruptsOff) {
    auto m = Board(0);
    for (int f = 0; f < 20 && !m->soundRunning; ++f) m->RunFrame();
    ASSERT_EQ(m->soundRunning, 1);
    m->sharedRam[0xFFF] = 0x00;  // whatever the 68000 did after the release
    m->z80Ram[0] = m->z80Ram[1] = 0;
    m->Write8(0x804041, 0x00);  // held and released again: the Z80 starts afresh
    m->Write8(0x804041, 0x08);
    m->RunSound(5 * 32000);
    EXPECT_EQ(m->sharedRam[0xFFF], 0x77);
    EXPECT_EQ(Z80Word(*m, kTickCount), 0);
    EXPECT_EQ(m->z80.IFF1, 0);
    m->Write8(0x619FFF, 0xFF);  // the answer
    m->RunSound(5 * 32000);
    EXPECT_EQ(m->z80.IFF1, 1);
    // The interrupt held off meanwhile, then one a tick.
    EXPECT_EQ(Z80Word(*m, kTickCount), 6);
}

TEST(SoundProgram, ProgramAnswersAndOffersCommands) {
    auto m = Board(0);
    Frames(*m, 15);
    EXPECT_EQ(RamWord(*m, "snd_state"), 1);
    EXPECT_NE(RamWord(*m, "snd_answered"), 0);
    EXPECT_EQ(m->sharedRam[0xFFF], 0xFF);
    EXPECT_EQ(m->sharedRam[0xFFD], 0x88);
    EXPECT_EQ(m->sharedRam[0xFFE], 0x01);
    EXPECT_GT(Z80Word(*m, kTickCount), 20) << "ticks at 250 Hz once answered";
    EXPECT_EQ(Z80Word(*m, kTaken), 0);
}

// The 68000's blocks as the Z80 program finds them, and the mailbox freed.
TEST(SoundProgram, TakesEachCommandAndFreesTheMailbox) {
    auto m = Board(0);
    struct Command {
        uint16_t due;  // vertical blank from which the 68000 sends it
        uint8_t code, pan;
    };
    const Command commands[] = {{20, 0, 8}, {60, 1, 28}};
    uint16_t sent = 0;
    int handedIn = 0;  // board frame of the latest hand-over
    for (int f = 1; f <= 80; ++f) {
        m->RunFrame();
        const uint16_t next = RamWord(*m, "snd_next");
        if (next != sent) {
            ASSERT_EQ(next, sent + 1) << "frame " << f;
            sent = next;
            handedIn = f;
            const Command& c = commands[sent - 1];
            EXPECT_GE(RamWord(*m, "snd_sent", sent - 1u), c.due);
            EXPECT_LE(RamWord(*m, "snd_sent", sent - 1u), c.due + 2);
        }
        const uint16_t taken = Z80Word(*m, kTaken);
        if (f > handedIn + 1 && RamWord(*m, "snd_state") == 1) {
            // One frame is more than four timer ticks: the block is taken.
            ASSERT_EQ(taken, sent) << "frame " << f;
            EXPECT_EQ(m->sharedRam[0x00F], 0xFF) << "frame " << f;
        }
        if (taken == 0) continue;
        const Command& c = commands[taken - 1];
        EXPECT_EQ(m->z80Ram[kBlock - 0xF000 + 0], 0x00);
        EXPECT_EQ(m->z80Ram[kBlock - 0xF000 + 1], c.code);
        EXPECT_EQ(m->z80Ram[kBlock - 0xF000 + 7], c.pan);
        EXPECT_NE(m->z80Ram[kBlock - 0xF000 + 15], 0xFF) << "copied before it was freed";
    }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(Z80Word(*m, kIgnored), 0);
}

TEST(SoundProgram, MailboxClosedOrUnknownCode) {
    auto m = Board(0);
    Frames(*m, 80);  // both of the program's commands gone
    ASSERT_EQ(Z80Word(*m, kTaken), 2);
    const auto hand = [&](uint8_t code) {
        m->Write8(0x618001 + 2 * 1, code);
        m->Write8(0x618001 + 2 * 15, 0x00);
    };
    // Not taken while byte 0xFFD is not 0x88.
    m->Write8(0x618001 + 2 * 0xFFD, 0x00);
    hand(0x07);
    Frames(*m, 5);
    EXPECT_EQ(Z80Word(*m, kTaken), 2);
    EXPECT_EQ(m->sharedRam[0x00F], 0x00);
    // Offered again: taken, and a code without an action is only counted.
    m->Write8(0x618001 + 2 * 0xFFD, 0x88);
    Frames(*m, 1);
    EXPECT_EQ(Z80Word(*m, kTaken), 3);
    EXPECT_EQ(Z80Word(*m, kIgnored), 1);
    EXPECT_EQ(m->sharedRam[0x00F], 0xFF);
    EXPECT_EQ(m->qsound.voices[1].pitch, 0x12BE) << "the tone plays on";
}

// ---- pitch and pan, measured ------------------------------------------------

// One channel of interleaved stereo.
std::vector<double> Channel(const std::vector<int16_t>& sound, size_t from, size_t count, int side) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = sound[2 * (from + i) + size_t(side)];
    return out;
}

// Frequency in Hz from the rising zero crossings, placed between samples
// by linear interpolation.
double Frequency(const std::vector<double>& x) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return double(crossings - 1) / (last - first) * double(kRate);
}

double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / double(x.size()));
}

// Index of the first sample pair at or after `from` with a channel not 0.
size_t FirstSound(const std::vector<int16_t>& sound, size_t from) {
    for (size_t i = from; 2 * i + 1 < sound.size(); ++i)
        if (sound[2 * i] != 0 || sound[2 * i + 1] != 0) return i;
    return SIZE_MAX;
}

// Index of the first silent pair after `from` that starts a silence of at
// least `length` pairs.
size_t SilenceAfter(const std::vector<int16_t>& sound, size_t from, size_t length) {
    size_t run = 0;
    for (size_t i = from; 2 * i + 1 < sound.size(); ++i) {
        run = (sound[2 * i] == 0 && sound[2 * i + 1] == 0) ? run + 1 : 0;
        if (run == length) return i + 1 - length;
    }
    return SIZE_MAX;
}

struct Measured {
    double frequency, left, right;
};

Measured Measure(const std::vector<int16_t>& sound, size_t from, size_t count) {
    const std::vector<double> l = Channel(sound, from, count, 0);
    const std::vector<double> r = Channel(sound, from, count, 1);
    // Both channels carry the same wave, each at its pan's gain.
    const double fl = Frequency(l), fr = Frequency(r);
    EXPECT_NEAR(fl, fr, fl * 1e-4);
    return {fl, Rms(l), Rms(r)};
}

// What the chip's registers say a voice should sound like: its frequency
// from the pitch and the bank's period, its level on each side from the
// volume, the wave's RMS and the pan table.
struct Expected {
    double frequency, left, right;
};

// The chip's pan law: position k of 0 (left) to 32 (right) gives the left
// side sqrt((32 - k) / 32) and the right side sqrt(k / 32) of full level.
double Gain(int k) { return std::sqrt(double(32 - k) / 32.0); }

Expected FromRegisters(const Machine& m, int voice, double period, double waveRms) {
    const QSound::Voice& v = m.qsound.voices[voice];
    const int k = std::clamp(int(m.qsound.pans[voice]) - 0x110, 0, 32);
    const double level = waveRms * 256.0 * v.volume / 16384.0;
    return {v.pitch / 4096.0 * double(kRate) / period, level * Gain(k) * 2.0, level * Gain(32 - k) * 2.0};
}

// RMS of the test set's sine bank (peak 100, period 256) read at every
// step-th sample, as the sample plays it.
double SineRms(int step) {
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        const double v = std::round(100.0 * std::sin(2.0 * std::numbers::pi * double((i * step) % 256) / 256.0));
        sum += v * v;
    }
    return std::sqrt(sum / 256.0);
}

TEST(SoundProgram, SampleAndToneArriveAtTheirPitchAndPan) {
    auto m = Board(0);
    std::vector<int16_t> sound;
    Frames(*m, 35, &sound);  // the sample plays
    const Expected sine = FromRegisters(*m, 0, 256.0, SineRms(3));
    EXPECT_EQ(m->qsound.pans[0], 0x118) << "pan position 8 of the block";
    Frames(*m, 85, &sound);  // the sample has ended, the tone plays
    const Expected square = FromRegisters(*m, 1, 64.0, 96.0);
    EXPECT_EQ(m->qsound.pans[1], 0x12C) << "pan position 28 of the block";

    // The sample starts in the frame it was handed over in (that of the
    // vertical blank after the one counted) or the next, at a timer tick.
    const uint64_t sentAt = RamWord(*m, "snd_sent", 0);
    const size_t start = FirstSound(sound, 0);
    ASSERT_NE(start, SIZE_MAX);
    EXPECT_GE(start, SamplesBy(FrameStart(sentAt + 1)));
    EXPECT_LT(start, SamplesBy(FrameStart(sentAt + 3)));
    // It lasts its 100 ticks: 100 x 32000 Z80 cycles, within a tick.
    const size_t end = SilenceAfter(sound, start, 2000);
    ASSERT_NE(end, SIZE_MAX);
    EXPECT_NEAR(double(end - start), 100.0 * 32000.0 * double(kRate) / double(kZ80Clock), 100.0);

    const Measured a = Measure(sound, start + 100, 8192);
    EXPECT_NEAR(sine.frequency, 24038.0 * 3.0 / 256.0, 1e-9) << "pitch register";
    EXPECT_NEAR(a.frequency, sine.frequency, sine.frequency * 2e-4);
    EXPECT_NEAR(a.left, sine.left, sine.left * 0.01);
    EXPECT_NEAR(a.right, sine.right, sine.right * 0.01);
    EXPECT_NEAR(a.left / a.right, Gain(8) / Gain(24), 0.005);

    // The tone, on voice 1, panned right.
    const size_t toneStart = FirstSound(sound, end);
    ASSERT_NE(toneStart, SIZE_MAX);
    EXPECT_GE(toneStart, SamplesBy(FrameStart(RamWord(*m, "snd_sent", 1) + 1u)));
    ASSERT_GT(sound.size() / 2, toneStart + 100 + 8192);
    const Measured b = Measure(sound, toneStart + 100, 8192);
    EXPECT_NEAR(square.frequency, 440.0, 0.05) << "pitch register";
    EXPECT_NEAR(b.frequency, square.frequency, square.frequency * 2e-4);
    EXPECT_NEAR(b.left, square.left, square.left * 0.01);
    EXPECT_NEAR(b.right, square.right, square.right * 0.01);
    EXPECT_NEAR(b.left / b.right, Gain(28) / Gain(4), 0.005);

    ::testing::Test::RecordProperty("sample_hz", std::to_string(a.frequency) + " of " + std::to_string(sine.frequency));
    ::testing::Test::RecordProperty("sample_left_right",
                                    std::to_string(a.left / a.right) + " of " + std::to_string(sine.left / sine.right));
    ::testing::Test::RecordProperty("sample_rms", std::to_string(a.left) + " " + std::to_string(a.right) + " of " +
                                                      std::to_string(sine.left) + " " + std::to_string(sine.right));
    ::testing::Test::RecordProperty("tone_rms", std::to_string(b.left) + " " + std::to_string(b.right) + " of " +
                                                    std::to_string(square.left) + " " + std::to_string(square.right));
    ::testing::Test::RecordProperty("tone_hz", std::to_string(b.frequency) + " of " + std::to_string(square.frequency));
    ::testing::Test::RecordProperty(
        "tone_left_right", std::to_string(b.left / b.right) + " of " + std::to_string(square.left / square.right));
}

// ---- the sound driver in the Z80's place ------------------------------------

// The board applies the driver's queued writes one per sample at most, each
// its delay after the one before; the first of a batch its delay after the
// later of the last applied write and the moment it was queued.
struct Queued {
    ChipWrite write;
    uint64_t at;  // Z80 cycle at which the driver handed it over
};

std::vector<std::vector<ChipWrite>> Schedule(const std::vector<Queued>& writes, uint64_t samples) {
    std::vector<std::vector<ChipWrite>> perSample(samples);
    size_t next = 0;        // next write to queue
    size_t head = 0;        // first write still queued
    uint64_t queueTime = 0;
    uint64_t lastApplied = 0;
    for (uint64_t k = 0; k < samples; ++k) {
        // Writes handed over before this sample's time are queued by then; a
        // tick that falls on the sample's cycle comes after it.
        while (next < writes.size() && writes[next].at < Due(k)) {
            if (head == next) queueTime = std::max(lastApplied, writes[next].at) + writes[next].write.delay;
            ++next;
        }
        if (head < next && Due(k) >= queueTime) {
            perSample[k].push_back(writes[head].write);
            lastApplied = Due(k);
            ++head;
            if (head < next) queueTime = Due(k) + writes[head].write.delay;
        }
    }
    return perSample;
}

TEST(SoundProgram, DriverPlaysTheMusicCommandAtItsSamples) {
    ASSERT_TRUE(SoundDriver::Knows(TestSet().audio)) << "the audio image carries the driver's version text";
    auto m = Board(1);
    ASSERT_NE(m->driver, nullptr);
    std::vector<Queued> handed;
    SoundDriver::Writer inner = std::move(m->driver->writer);
    m->driver->writer = [&](uint8_t reg, uint16_t data, uint32_t delay) {
        handed.push_back({ChipWrite{reg, 0, data, 0, 0, delay}, m->z80.cycles});
        inner(reg, data, delay);
    };
    std::vector<int16_t> sound;
    Frames(*m, 35, &sound);
    EXPECT_EQ(RamWord(*m, "snd_state"), 1) << "the driver's start-up marker answered";
    const uint64_t sentAt = RamWord(*m, "snd_sent", 0);
    ASSERT_NE(sentAt, 0u);
    EXPECT_EQ(m->z80.PC, 0) << "the Z80 does not run";
    EXPECT_EQ(Z80Word(*m, kTickCount), 0);

    // The driver's writes: its start-up, then the music command the 68000
    // sent, then the music's first sequencer tick.
    std::vector<ChipWrite> golden = driver_golden::StartUp();
    for (const auto& list : {driver_golden::MusicCommand(), driver_golden::MusicFirstTick()})
        golden.insert(golden.end(), list.begin(), list.end());
    ASSERT_GE(handed.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        ASSERT_EQ(handed[i].write, golden[i]) << "write " << i;
        EXPECT_EQ(handed[i].at % 32000, 0u) << "handed over at a timer tick, write " << i;
    }
    EXPECT_GE(handed[driver_golden::StartUp().size()].at, FrameStart(sentAt + 1))
        << "the music waits for the 68000";

    // A chip of its own, fed the same writes at the samples the rule gives,
    // sounds exactly like the board's.
    const uint64_t samples = sound.size() / 2;
    const std::vector<std::vector<ChipWrite>> plan = Schedule(handed, samples);
    QSound chip;
    chip.samples = TestSet().samples.data();
    chip.sampleSize = TestSet().samples.size();
    chip.Reset();
    size_t applied = 0;
    uint64_t heard = 0;
    for (uint64_t k = 0; k < samples; ++k) {
        for (const ChipWrite& w : plan[k]) {
            chip.Write(0, uint8_t(w.data >> 8));
            chip.Write(1, uint8_t(w.data));
            chip.Write(2, w.reg);
            ++applied;
        }
        int16_t out[2];
        chip.Step(out);
        ASSERT_EQ(sound[2 * k], out[0]) << "left of sample " << k << " after " << applied << " writes";
        ASSERT_EQ(sound[2 * k + 1], out[1]) << "right of sample " << k;
        heard += out[0] != 0;
    }
    EXPECT_GT(applied, golden.size());
    EXPECT_EQ(m->driverQueue.size(), handed.size() - applied);
    EXPECT_GT(heard, 1000u) << "the music is heard";
}

}  // namespace
}  // namespace arcrun
