/*
 * Runs the sound driver on its own: timer ticks go in through Interrupt, command blocks through
 * shared RAM, and chip writes come out through a callback that records them. Rig holds the image,
 * shared RAM, driver and recorded writes. A typical test patches the image, then calls Boot or
 * Build, hands over a command and ticks, and compares writes or the driver's public state. Writes
 * are compared in register, data and delay, so a change of order or timing shows as well as a
 * wrong value. Work follows a cycle of four ticks, on which the tick counts rest.
 */
#include "board/driver/driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "board/archive.h"
#include "board/chip_write.h"
#include "tests/board/driver/driver_golden.h"
#include "tests/board/sound_image.h"

namespace arcrun {

namespace {

using sounddata::SoundImage;

// The zeros fill fields that the comparison in driver_golden.h leaves out.
ChipWrite W(uint8_t reg, uint16_t data, uint32_t delay) { return ChipWrite{reg, 0, data, 0, 0, delay}; }

// The test program: a music command (two voices, loops, variable-length
// waits), an effect, an ADPCM sound and a sample effect.
SoundImage StandardImage() {
    SoundImage img;
    // Has to hold the same three values as the first three writes of driver_golden::StartUp.
    img.StartUpList({{0x93, 0x0000}, {0xD9, 0x0556}, {0xE3, 0x0000}});
    img.Command(0, 0x4100);
    img.Command(1, 0x4200);
    img.Command(2, 0x4300);
    img.Command(3, 0x4380);

    // The second argument is 0 for music; a value above 0 makes an effect of that priority. Each
    // pair is a voice and the address of its sequence.
    img.Tracks(0x4100, 0x00, {{0, 0x4140}, {1, 0x4180}});
    img.Sequence(0x4140, {0xC1, 0x01, 0x00,  // tempo: one wait unit a tick
                          0xC2, 0x00,        // instrument table 0
                          0xC4, 0x00,        // instrument 0
                          0xC6, 0x01,        // base volume 1
                          0xD0,              // loop start
                          0x8C, 0x30, 0x0A,  // note 48, gate 10
                          0x10,              // wait 16
                          0xD4, 0x02,        // three times round
                          0xFF});
    // 0x01 0x00 is 1 x 128 + 0. The long wait keeps voice 1 silent in the golden first tick, so
    // voice 0's writes stand alone there.
    img.Sequence(0x4180, {0x01, 0x00,        // wait 128 (two 7-bit groups)
                          0xC4, 0x00, 0x8C, 0x34, 0x05, 0x20, 0xCA});

    img.Tracks(0x4200, 0x10, {{2, 0x4240}});
    img.Sequence(0x4240, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0xC6, 0x01, 0x8C, 0x30, 0x04, 0x08, 0xFF});

    // 0x90 is ADPCM channel 0, with the channel in the low bits. The second byte is the priority;
    // bit 7 in it makes the sound repeat.
    img.Bytes(0x4300, {0x90, 0x05, 0x02, 0x00, 0x02});
    img.Bytes(0x4380, {0x83, 0x08, 0x00, 0x03, 0x00, 0x02, 0x01, 0x00, 0x01, 0x30, 0x00});

    img.Instrument(0, 1, 0, 0, 0, 0, 0, 0);
    // These values come back in the instrument's writes: bank 2 as 0x8002, start 0x1000, end
    // 0x2000, and 0x2000 - 0x1800 = 0x0800 in register 4. The root 60 shifts nothing, so note 48
    // reads pitch entry 48.
    img.Sample(1, 2, 0x1000, 0x1800, 0x2000, 60);
    img.AdpcmRecord(2, 3, 0x0100, 0x0300);

    // TableWord takes a word index, LeWord a byte address: index 0x60 of the table at 0x3885 is
    // offset 0xC0 below. In the level tables 0x0100 counts as 1.0, so the volume comes out as
    // 0x3FFF, just under the base volume 0x4000.
    img.TableWord(0x3685, 1, 0x4000);  // base volumes
    img.TableWord(0x3685, 2, 0x1000);
    img.LeWord(0x3885 + 0xC0, 0x0100);  // velocity 0x60 factor
    img.LeWord(0x3885 + 0x80, 0x0100);  // level curve at index 0x40
    img.LeWord(0x3885 + 48, 0x0100);    // note level of code 12
    img.LeWord(0x3785 + 48, 0x8000);    // attack factor of code 12
    // Attack adds 0x8000 x 0x2000 >> 16 = 0x1000 to the level in a tick, so the first update
    // writes 0x3FFF x 0x1000 >> 16 = 0x03FF.
    img.LeWord(0x3985, 0x2000);         // attack rate 0
    img.LeWord(0x3A05, 0x0100);         // envelope rate 0
    img.Bytes(0x2183 + 48, {2});        // note 48: octave shift 2
    img.Bytes(0x21EF + 2, {48});        // first note of that octave
    img.Bytes(0x23A8, {5});             // fine step
    img.LeWord(0x21F8 + 2 * 48, 0x1234);
    return img;
}

// One driver with the memory around it. The recording callback holds this, so a Rig has to stay
// where it is once Build has run.
struct Rig {
    SoundImage img = StandardImage();
    std::vector<uint8_t> shared = std::vector<uint8_t>(4096, 0);
    std::vector<ChipWrite> writes;
    std::unique_ptr<SoundDriver> d;

    // Changes to img belong before this call. The constructor itself puts 0x77 in byte 0xFFF; the
    // bytes set here come after it, and 0xFF in byte 0x00F marks the mailbox as empty.
    void Build(bool checking = false) {
        d = std::make_unique<SoundDriver>(img.bytes, shared.data(), [this](uint8_t r, uint16_t v, uint32_t c) {
            writes.push_back(W(r, v, c));
        });
        d->checking = checking;
        shared[0xFFD] = 0x88;
        shared[0xFFE] = 1;
        shared[0x00F] = 0xFF;
    }
    // After Boot the ticks run in a cycle of four: command slot, ADPCM pass, command slot,
    // sequencer. Tick(4) therefore holds one sequencer tick and one ADPCM pass, wherever in the
    // cycle it begins.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) d->Interrupt();
    }
    // Start-up on the eighth tick, two held ticks, the 68000's answer.
    void Boot() {
        // Without the answer in byte 0xFFF the driver stays held. The ten ticks also leave the
        // cycle at a command slot, so a command sent straight after Boot is run by the next tick.
        Build();
        Tick(8);
        shared[0xFFF] = 0xFF;
        Tick(2);
        writes.clear();
    }
    void Send(std::initializer_list<uint8_t> head, uint8_t pan = 8, uint8_t panMode = 0) {
        // A block of more than six bytes brings its own pan.
        std::fill(shared.begin(), shared.begin() + 16, 0);
        shared[6] = panMode;
        shared[7] = pan;
        unsigned i = 0;
        for (uint8_t b : head) shared[i++] = b;
        // A 0 in byte 15 hands the block over, and the driver puts 0xFF back when it has taken it.
        // This byte is written last, so head has room for 15 bytes at most.
        shared[15] = 0;
    }
    void Code(uint16_t code) { Send({uint8_t(code >> 8), uint8_t(code)}); }
};

TEST(SoundDriver, KnowsOnlyItsProgram) {
    SoundImage good;
    EXPECT_TRUE(SoundDriver::Knows(good.bytes));
    // One byte short of 0x8000, the smallest size that is accepted.
    std::vector<uint8_t> shortImage(good.bytes.begin(), good.bytes.begin() + 0x7FFF);
    EXPECT_FALSE(SoundDriver::Knows(shortImage));
    SoundImage other;
    other.bytes[22] = '3';
    EXPECT_FALSE(SoundDriver::Knows(other.bytes));
    EXPECT_FALSE(SoundDriver::Knows(std::vector<uint8_t>{}));
}

TEST(SoundDriver, StartUpWritesTheChipSetUpThenSilence) {
    Rig r;
    r.Build();
    EXPECT_EQ(r.shared[0xFFF], 0x77);
    r.Tick(7);
    EXPECT_TRUE(r.writes.empty());
    r.Tick();
    EXPECT_EQ(r.writes, driver_golden::StartUp());
    EXPECT_EQ(r.d->state.commandCount, 4);
    EXPECT_EQ(r.d->state.commandTable, SoundImage::kHeader + 5);
    EXPECT_EQ(r.d->state.lastEchoDelay, 1370);
    // These are the two held ticks that Boot runs next.
    EXPECT_EQ(r.d->state.hold, 2);
}

// A music command's writes: the pans at the command, then the first
// sequencer tick of voice 0 (voice 1 only waits).
void ExpectMusicGolden(Rig& r) {
    // Needs a freshly booted rig, standing at a command slot. Command and sequencer writes are
    // compared separately, so a failure tells which of them differs.
    r.Code(0);
    r.Tick();  // command slot
    EXPECT_EQ(r.shared[0x00F], 0xFF) << "the mailbox is freed";
    EXPECT_EQ(r.writes, driver_golden::MusicCommand());

    r.writes.clear();
    r.Tick(3);  // ADPCM pass, empty command slot, sequencer
    EXPECT_EQ(r.writes, driver_golden::MusicFirstTick());
}

TEST(SoundDriver, MusicCommandGolden) {
    Rig r;
    r.Boot();
    ExpectMusicGolden(r);
}

// The test ROM set's audio image carries the same data behind its Z80 program.
TEST(SoundDriver, TestSetAudioImage) {
    std::vector<uint8_t> audio;
    for (const char* name : {"bmk.a01", "bmk.a02"}) {
        std::ifstream f(std::string(BRMARK_ROMSET_DIR) + "/brmark/" + name, std::ios::binary);
        ASSERT_TRUE(f) << name;
        // The files are joined in this order into one image, which then has to give the same
        // writes as StandardImage.
        audio.insert(audio.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(SoundDriver::Knows(audio));
    Rig r;
    r.img.bytes = audio;
    r.Boot();
    ExpectMusicGolden(r);
}

TEST(SoundDriver, EffectCommandGolden) {
    Rig r;
    r.Boot();
    r.Code(1);
    r.Tick();
    // Voice 2 has its pan at 0x80 + 2, its 0xBA register at 0xBA + 2 and its block of eight at
    // 0x10. The pan value is 0x110 plus the 8 that Code sends.
    std::vector<ChipWrite> expected = {W(0x82, 0x118, 4450), W(0xBC, 0, 200), W(0x16, 0, 100), W(0x12, 0, 100),
                                       W(0x12, 0x1000, 100)};
    EXPECT_EQ(r.writes, expected);
    EXPECT_EQ(r.shared[5], 8) << "the pan is mirrored for the 68000";

    r.writes.clear();
    r.Tick(3);
    // Instrument and note are those of the music's first tick, moved to voice 2. The bank register
    // lies in the block before the voice's own: 0x78 for voice 0, 0x08 for voice 2.
    expected = {
        W(0x16, 0, 2400),  W(0x12, 0, 100),      W(0x11, 0x1000, 100), W(0x15, 0x2000, 100),
        W(0x14, 0x0800, 100), W(0x08, 0x8002, 100),  // bank register of voice 2 sits at 8
        W(0x16, 0, 3331),  W(0x12, 0, 100),      W(0xBC, 0, 100),      W(0x11, 0x1000, 100),
        W(0x13, 0x8000, 100), W(0x16, 0x03FF, 5105), W(0x12, 0x1248, 880),
    };
    EXPECT_EQ(r.writes, expected);
}

TEST(SoundDriver, AdpcmCommandGolden) {
    Rig r;
    r.Boot();
    r.Code(2);
    r.Tick();
    EXPECT_EQ(r.writes, (std::vector<ChipWrite>{W(0xCD, 0, 1477), W(0xD6, 1, 100)}));
    r.writes.clear();
    r.Tick();  // ADPCM pass: key and pan
    EXPECT_EQ(r.writes, (std::vector<ChipWrite>{W(0xCA, 0x0100, 450), W(0xCB, 0x0300, 100), W(0xCC, 0x8003, 100),
                                                W(0xCD, 0x4000, 100), W(0xD6, 1, 100), W(0x90, 0x118, 100)}));
    // A fixed pan is written only at the first key; 0x200 bytes last eight
    // more passes, the last of which frees and silences the channel.
    std::vector<uint16_t> left;
    // Each pass takes 0x40 from left, which starts at 0x0300 - 0x0100 = 0x200, and 0x200 / 0x40 =
    // 8. The pass that keys the channel takes nothing.
    for (int pass = 0; pass < 8; ++pass) {
        r.writes.clear();
        r.Tick(4);
        left.push_back(r.d->state.adpcm[0].left);
        if (pass < 7) {
            EXPECT_TRUE(r.writes.empty()) << pass;
        }
    }
    EXPECT_EQ(left, (std::vector<uint16_t>{0x1C0, 0x180, 0x140, 0x100, 0xC0, 0x80, 0x40, 0}));
    EXPECT_EQ(r.writes, (std::vector<ChipWrite>{W(0xCD, 0, 450), W(0xD6, 1, 100)}));
    EXPECT_EQ(r.d->state.adpcm[0].priority, 0);
}

TEST(SoundDriver, AdpcmPriorityAndRepeat) {
    Rig r;
    // 0x85 is priority 5 with the repeat bit. The sample is 200 bytes long, no multiple of 64, so
    // left runs 136, 72, 8; the next pass would go below zero and starts again at 200 instead.
    r.img.Bytes(0x4300, {0x90, 0x85, 0x02, 0x00, 0x02});
    r.img.AdpcmRecord(2, 3, 0x0100, 0x0100 + 200);
    r.img.Command(4, 0x4310);
    r.img.Bytes(0x4310, {0x90, 0x04, 0x02, 0x00, 0x02});  // lower priority
    r.img.Command(5, 0x4320);
    r.img.Bytes(0x4320, {0x93, 0x7F, 0x02, 0x00, 0x02});  // no such channel
    r.Boot();
    r.Code(2);
    r.Tick(2);  // started and keyed
    std::vector<uint16_t> left;
    for (int pass = 0; pass < 4; ++pass) {
        r.Tick(4);
        left.push_back(r.d->state.adpcm[0].left);
    }
    EXPECT_EQ(left, (std::vector<uint16_t>{136, 72, 8, 200})) << "keyed again when it repeats";
    r.writes.clear();
    r.Code(4);
    r.Tick(2);
    EXPECT_EQ(r.d->state.adpcm[0].priority, 5) << "a lower priority is ignored";
    // 0x93 names channel 3, one past the last. Its priority 0x7F would win on an idle channel, so
    // a start on channel 1 or 2 would show as a left other than 0.
    r.Code(5);
    r.Tick(2);
    EXPECT_EQ(r.d->state.adpcm[1].left, 0);
    EXPECT_EQ(r.d->state.adpcm[2].left, 0);
}

TEST(SoundDriver, CommandsWaitForStartUpAndTheAnswer) {
    Rig r;
    r.Build();
    // The driver copies this command into its ring, which start-up then empties, so it must never
    // be heard.
    r.Code(0);
    r.Tick();
    EXPECT_EQ(r.shared[0x00F], 0xFF) << "taken before start-up";
    r.Tick(7);  // start-up clears the ring
    r.writes.clear();
    r.Tick(2);  // held
    r.Tick(8);  // no answer yet
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(r.d->state.started, 0);
    r.Code(0);
    r.Tick();  // taken into the ring, but not run
    EXPECT_TRUE(r.writes.empty());
    r.shared[0xFFF] = 0xFF;
    r.Tick();
    // The owed counts are worked off: the music command and its first tick.
    ASSERT_GE(r.writes.size(), 16u);
    EXPECT_EQ(r.writes[0], W(0x80, 0x120, 4600));
    EXPECT_EQ(r.d->state.started, 1);
}

TEST(SoundDriver, CodeIsReducedModuloTheCountAndZeroEntriesIgnored) {
    Rig r;
    // Filling entry 63 raises the command count to 64, so codes wrap at 64.
    r.img.Command(63, 0x4200);   // count 64
    r.img.Bytes(SoundImage::kHeader + 5 + 4 * 0, {0, 0, 0, 0});  // code 0: empty
    r.Boot();
    r.Code(0x0041);  // 65 mod 64 = 1: the effect
    r.Tick();
    ASSERT_FALSE(r.writes.empty());
    EXPECT_EQ(r.writes[0], W(0x82, 0x118, 4450));
    r.writes.clear();
    r.Code(0x0040);  // entry 0 is all zeros
    r.Tick(2);
    // Pans are written from 0x80 up as soon as a command runs, so a register there would mean that
    // the empty entry was played.
    for (const ChipWrite& w : r.writes) EXPECT_LT(w.reg, 0x80) << "no command writes";
}

TEST(SoundDriver, SpecialCommands) {
    struct Case {
        uint8_t code, b2, b3, b4;
        int16_t tempo, pitch;
    };
    // b3 is a sign byte: 0xFF makes the amount in b4 negative. For code 0x09 the amount counts
    // sixteenfold, 3 x 16 = 48. Codes 0x0A and 0x0E leave both offsets at 0.
    const Case cases[] = {
        {0x08, 0, 0x00, 0x80, 436, 0}, {0x08, 0, 0xFF, 0x80, -436, 0}, {0x09, 0, 0x00, 0x03, 0, 48},
        {0x09, 0, 0xFF, 0x03, 0, -48}, {0x0A, 0, 0x00, 0x10, 0, 0},    {0x0E, 0, 0xFF, 0x10, 0, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        r.Boot();
        r.Send({0xFF, c.code, c.b2, c.b3, c.b4});
        r.Tick();
        EXPECT_EQ(r.d->state.tempoOffset, c.tempo) << int(c.code);
        EXPECT_EQ(r.d->state.pitchOffset, c.pitch) << int(c.code);
        EXPECT_TRUE(r.writes.empty());
    }
}

TEST(SoundDriver, MusicFadeEndsAtTheMarkedTarget) {
    struct Case {
        uint8_t code;
        uint16_t target;
        uint16_t first;  // level after the first tick
        bool ends;
    };
    // Falling from 0xFFFF, a target of 0xFFFE is passed at once.
    const Case cases[] = {{0x06, 0xFFFE, 0x4000, true},
                          {0x07, 0xFFFE, 0xFFFE, true},
                          {0x06, 0x8000, 0x4000, false},
                          {0x07, 0x1000, 0xBFFF, false}};
    for (const Case& c : cases) {
        Rig r;
        r.img.LeWord(0x3785 + 4, c.target);
        r.Boot();
        // The index byte loses its lowest bit: 0x05 here and 0x04 further down both find the
        // target word at 0x3785 + 4. The last two bytes are the step for each sequencer tick.
        r.Send({0xFF, c.code, 0x05 /* index 4 */, 0x40, 0x00});
        r.Tick(4);  // command, then one sequence tick
        const uint16_t first = r.d->state.musicFadeLevel;
        EXPECT_EQ(first, c.first);
        // Eight more ticks are enough for each case: 0xFFFF falls to 0xBFFF, 0x7FFF, 0x3FFF and is
        // then held at the target 0x1000. Reaching 0xFFFE ends the fade; at the other targets it
        // stays on and holds the level.
        r.Tick(4 * 8);
        EXPECT_EQ(r.d->state.musicFadeLevel, c.target) << int(c.code) << " " << c.target;
        EXPECT_EQ(r.d->state.musicFade != 0, !c.ends);
    }
    // A second fade command keeps the level and turns the direction.
    Rig r;
    r.img.LeWord(0x3785 + 4, 0xFFFE);
    r.Boot();
    r.Send({0xFF, 0x06, 0x04, 0x10, 0x00});
    r.Tick(4);
    // One tick of the first fade left the level at 0x1000. This command runs without a sequencer
    // tick after it, so the level has to be exactly that still, with a negative step.
    r.Send({0xFF, 0x07, 0x04, 0x01, 0x00});
    r.Tick();
    EXPECT_EQ(r.d->state.musicFadeLevel, 0x1000);
    EXPECT_EQ(r.d->state.musicFade, 0xFF);
    EXPECT_EQ(r.d->state.musicFadeStep, -0x100);
}

TEST(SoundDriver, MasterFadeDownStopsAtZeroAndUpEnds) {
    Rig r;
    r.Boot();
    // Falls from 0xFFFF by 0x6000 a tick: 0x9FFF, 0x3FFF, then 0 instead of wrapping round.
    // masterFade stays at 0xFF, which tells this held silence from a finished rise, where the
    // level reads 0 too.
    r.Send({0xFF, 0x0D, 0, 0x60, 0x00});
    r.Tick(4);
    EXPECT_EQ(r.d->state.masterFadeLevel, 0x9FFF);
    r.Tick(4);
    EXPECT_EQ(r.d->state.masterFadeLevel, 0x3FFF);
    r.Tick(4);
    EXPECT_EQ(r.d->state.masterFadeLevel, 0);
    r.Tick(4);
    EXPECT_EQ(r.d->state.masterFadeLevel, 0);
    EXPECT_EQ(r.d->state.masterFade, 0xFF);

    // Rises from 0 to 0x6000 and 0xC000; the third step would pass 0xFFFF, which ends the fade.
    r.Send({0xFF, 0x0C, 0, 0x60, 0x00});
    r.Tick(4);
    r.Tick(4);  // the fade was running: the level stays and climbs
    EXPECT_EQ(r.d->state.masterFadeLevel, 0xC000);
    r.Tick(4);
    EXPECT_EQ(r.d->state.masterFade, 0);
    EXPECT_EQ(r.d->state.masterFadeLevel, 0);
}

// Counts the key-ons (phase register := 0x8000) of voice 0.
int KeyOns(const std::vector<ChipWrite>& w) {
    int n = 0;
    for (const ChipWrite& x : w) n += x.reg == 0x03 && x.data == 0x8000;
    return n;
}

TEST(SoundDriver, LoopCounters) {
    struct Case {
        uint8_t count;
        int keys;  // within 40 ticks of one wait unit each; -1: never ends
    };
    const Case cases[] = {{3, 4}, {1, 2}, {0, -1}, {200, -1}};
    for (const Case& c : cases) {
        Rig r;
        // A round is one note and a wait of 3, so 40 ticks hold at least 13 key-ons when the loop
        // never ends. Counts 1 and 3 play the body once more than the count; 0 and 200 never run
        // out.
        r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0xD1, 0x8C, 0x30, 0x01, 0x03, 0xD5, c.count, 0xFF});
        r.Boot();
        r.Code(0);
        r.Tick(4 * 40);
        if (c.keys < 0) {
            EXPECT_GE(KeyOns(r.writes), 13) << int(c.count);
            EXPECT_NE(r.d->Music(0).state, 0) << int(c.count);
        } else {
            EXPECT_EQ(KeyOns(r.writes), c.keys) << int(c.count);
            EXPECT_EQ(r.d->Music(0).state, 0) << int(c.count);
        }
    }
}

TEST(SoundDriver, WaitNumbersAndTies) {
    Rig r;
    // Wait 128 from two groups; a tied note does not key again.
    r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0x01, 0x00, 0x8C, 0xB0, 0x01, 0x02, 0x8C, 0x32, 0x01,
                            0x02, 0x8C, 0x34, 0x01, 0x7F});
    r.Boot();
    r.Code(0);
    r.Tick(4);
    EXPECT_EQ(r.d->Music(0).time, 128 * 256 - 0) << "time after the first read";
    // Seven bytes are read by now: tempo 3, instrument 2, wait 2. The time is kept in 256ths of a
    // wait unit, and the tick that reads a wait takes nothing off it yet.
    EXPECT_EQ(r.d->Music(0).place, 0x4140u + 7);
    r.writes.clear();
    // 200 ticks cover the waits of 128, 2 and 2. 0xB0 is note 0x30 with bit 7 set, which ties the
    // following note to it.
    r.Tick(4 * 200);
    EXPECT_EQ(KeyOns(r.writes), 2) << "three notes, the second tied to the first";
}

TEST(SoundDriver, RunawaySequencesEnd) {
    Rig r;
    // A jump to itself: no wait is ever reached.
    r.img.Sequence(0x4140, {0xCE, 0xFF, 0xFD});
    // A note whose length runs to the end of the image.
    r.img.Sequence(0x4180, {0xC1, 0x01, 0x00, 0x8C, 0x30});
    // In a length byte the top bit asks for another byte, so the reading has to be stopped at the
    // image's end. The fill also wipes the other commands' data, which is why only code 0 is sent.
    std::fill(r.img.bytes.begin() + 0x4185, r.img.bytes.end(), 0x80);
    r.Boot();
    r.Code(0);
    r.Tick(8);
    EXPECT_EQ(r.d->Music(0).state, 0);
    EXPECT_EQ(r.d->Music(1).state, 0);
}

TEST(SoundDriver, EffectPriorityAndHandBack) {
    Rig r;
    // The three effects share one sequence on voice 0 and differ in priority alone: 5 for codes 1
    // and 5, 6 for code 4.
    r.img.Tracks(0x4200, 0x05, {{0, 0x4240}});
    r.img.Command(4, 0x4280);
    r.img.Tracks(0x4280, 0x06, {{0, 0x4240}});
    r.img.Command(5, 0x42C0);
    r.img.Tracks(0x42C0, 0x05, {{0, 0x4240}});
    r.Boot();
    r.Code(0);  // music on voices 0 and 1
    r.Tick(4);
    r.Code(4);  // priority 6 on voice 0
    r.Tick();
    EXPECT_EQ(r.d->Effect(0).priority, 6);
    r.Code(1);  // priority 5: ignored
    r.Tick(2);
    EXPECT_EQ(r.d->Effect(0).priority, 6);
    // The effect ends after its wait of 8 (tempo 1 per tick); the music
    // track's sample and pan come back and, not keyed, its envelope is off.
    r.writes.clear();
    for (int i = 0; i < 12 && r.d->Effect(0).state != 0; ++i) r.Tick(4);
    EXPECT_EQ(r.d->Effect(0).state, 0);
    EXPECT_EQ(r.d->Effect(0).priority, 0);
    // Silence, then the music track's sample (bank through 0x78) and pan.
    size_t silence = 0;
    // A note-on writes 0xBA too, so the last one is taken. Counted from it, silence fills places 0
    // to 3, the sample 4 to 9 with the bank last, and the pan is at 10.
    for (size_t i = 0; i < r.writes.size(); ++i)
        if (r.writes[i].reg == 0xBA) silence = i;
    ASSERT_GE(r.writes.size(), silence + 11);
    EXPECT_EQ(r.writes[silence + 9], W(0x78, 0x8002, 100));
    EXPECT_EQ(r.writes[silence + 10], W(0x80, 0x120, 550));
    r.Code(5);
    r.Tick(2);  // a command slot comes every second tick
    EXPECT_EQ(r.d->Effect(0).priority, 5) << "equal priority replaces an idle track";
}

TEST(SoundDriver, SampleEffectEndsAfterItsTime) {
    Rig r;
    r.img.Bytes(0x4380, {0x83, 0x08, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x30, 0x00});
    r.Boot();
    r.Code(3);
    r.Tick();
    EXPECT_EQ(r.d->Effect(3).state, 1);
    // These ticks end with the sequencer tick that keys the sample; the track then lasts until the
    // next one, four ticks on.
    r.Tick(3);  // first tick: keyed
    EXPECT_EQ(r.d->Effect(3).state, 1);
    EXPECT_EQ(r.d->Effect(3).envelope, 5) << "a plain sample keeps its volume";
    r.Tick(4);
    EXPECT_EQ(r.d->Effect(3).state, 0);
}

TEST(SoundDriver, CheckModeLeavesSharedRamAlone) {
    Rig r;
    r.Build(true);
    r.shared[0xFFF] = 0;
    r.Code(0);
    r.Tick(8);
    EXPECT_EQ(r.shared[0x00F], 0) << "nothing taken from the mailbox";
    EXPECT_EQ(r.d->state.startDelay, 0);
    EXPECT_FALSE(r.writes.empty()) << "start-up still runs from the timer";
    r.writes.clear();
    // In check mode the caller runs the steps itself: TakeCommand reads the block without freeing
    // the mailbox, the timer leaves the waiting work alone, and Do performs it.
    r.d->TakeCommand();
    EXPECT_EQ(r.shared[0x00F], 0);
    r.Tick(8);
    EXPECT_TRUE(r.writes.empty()) << "no work from the timer";
    r.d->Do(SoundDriver::CommandWork);
    EXPECT_EQ(r.writes.size(), 16u);
    EXPECT_EQ(r.writes[0], W(0x80, 0x120, 4600));
}

TEST(SoundDriver, SavedStateRoundTrip) {
    Rig a;
    a.Boot();
    a.Code(0);
    a.Tick(4 * 5);
    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    a.d->Serialize(save);
    EXPECT_EQ(bytes.size(), 4u + SoundDriver::kStateSize);

    Rig b;
    // Built but never booted, so that what b needs to play on has to come out of the saved bytes.
    // Both rigs use the same image.
    b.Build();
    Archive load = Archive::ForLoading(bytes, 0, 0);
    b.d->Serialize(load);
    ASSERT_TRUE(load.ok);
    a.writes.clear();
    a.Tick(4 * 20);
    b.Tick(4 * 20);
    EXPECT_EQ(a.writes, b.writes);
}

TEST(SoundDriver, VolumeLevelIndex) {
    struct Case {
        uint8_t offset;  // 0xDE operand
        uint8_t velocity;
        uint8_t musicLevel, masterLevel;
        uint16_t volume;
    };
    // Every level word is 1.0 but the top entry (0.5): in range gives the
    // full 0x3FFF, the top entry 0x2000.
    const Case cases[] = {
        {0x00, 0x60, 0, 0, 0x3FFF},    {0xF0, 0x60, 0, 0, 0x3FFF},    {0x40, 0x60, 0, 0, 0x2000},
        {0x7F, 0x60, 0, 0, 0x2000},    {0x80, 0x60, 0, 0, 0},         {0xBF, 0x60, 0, 0, 0},
        {0xC0, 0x60, 0, 0, 0},         {0x00, 0x80, 0, 0, 0},         {0x00, 0x60, 0x40, 0, 0x2000},
        {0x00, 0x60, 0x80, 0, 0},      {0x00, 0x60, 0, 0x40, 0x2000}, {0x00, 0x60, 0, 0x80, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        // The results fit an index of 0x40 plus the offset, kept in a byte. 0xF0 gives 0x30, in
        // range; 0x40 gives 0x80 and 0x7F gives 0xBF, both held at the top entry; 0x80 gives 0xC0
        // and 0xBF gives 0xFF, which count as below zero and are silent; 0xC0 gives 0. Word 0 is
        // left out of the loop because it has to stay silent. The image's two levels move the
        // index in the same way.
        for (unsigned k = 1; k < 0x80; ++k) r.img.TableWord(0x3885, k, 0x0100);
        // 0x3885 + 2 x 0x7F = 0x3983, the last word before the attack rates.
        r.img.LeWord(0x3983, 0x0080);
        r.img.Levels(c.musicLevel, c.masterLevel);
        r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC6, 0x01, 0x8C, 0x30, 0x01, 0xC8, c.velocity, 0xDE, c.offset,
                                0x10, 0xFF});
        r.Boot();
        r.Code(0);
        r.Tick(4);
        EXPECT_EQ(r.d->Music(0).volume, c.volume)
            << "offset " << int(c.offset) << " velocity " << int(c.velocity) << " levels " << int(c.musicLevel)
            << "/" << int(c.masterLevel);
    }
}

TEST(SoundDriver, PitchTableIndex) {
    struct Case {
        unsigned n;  // P >> 8
        uint16_t index;
    };
    // Below 108 the number is the index itself. 108 to 191 lose 108, so 191 gives 83. From 192 the
    // byte counts as negative and gains 108: 192 is -64 and gives 44.
    const Case cases[] = {{48, 48}, {107, 107}, {108, 0}, {110, 2}, {191, 83}, {192, 44}, {200, 52}};
    for (const Case& c : cases) {
        Rig r;
        r.img.bytes.resize(0x10000, 0);  // fine steps of every octave lie inside
        // Each entry carries its own index, so the pitch written tells which one was read. Octave
        // shift and fine step are 0 and add nothing.
        for (unsigned i = 0; i < 108; ++i) r.img.TableWord(0x21F8, i, static_cast<uint16_t>(0x100 + i));
        r.img.Bytes(0x2183 + 48, {0});
        r.img.Bytes(0x23A8, {0});
        // A note goes no higher than 127, and a lower root supplies the rest. For 192 the root is
        // 60 - 65 = -5, stored as 0xFB, and 127 + 60 + 5 = 192.
        const unsigned note = c.n < 127 ? c.n : 127;
        const uint8_t rootByte = static_cast<uint8_t>(60 - (c.n - note));
        r.img.Sample(1, 2, 0x1000, 0x1800, 0x2000, rootByte);
        r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0x8C, uint8_t(note), 0x01, 0x10, 0xFF});
        r.Boot();
        r.Code(0);
        r.writes.clear();
        r.Tick(4);
        ASSERT_FALSE(r.writes.empty());
        // Pitch is the last write of a voice's update, and voice 1 is still waiting, so it ends
        // the list.
        EXPECT_EQ(r.writes.back(), W(0x02, static_cast<uint16_t>(0x100 + c.index), 880)) << c.n;
    }
}

TEST(SoundDriver, PanBouncesBetweenItsEdges) {
    Rig r;
    // The long wait keeps the effect alive through all 16 sequencer ticks.
    r.img.Sequence(0x4240, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0x8C, 0x30, 0x7F, 0x7F, 0x7F, 0xFF});
    r.Boot();
    r.Send({0x00, 0x01, 0, 0, 0, 0, 1, 8, 0, 0x04, 0x00});  // bounce from 8 at 4 a tick
    r.Tick(4 * 16);
    std::vector<uint16_t> pans;
    for (const ChipWrite& w : r.writes)
        if (w.reg == 0x82) pans.push_back(w.data);
    // The command writes the first value, the ticks the other 16. The upper edge 0x130 comes twice
    // in a row, the lower edge 0x110 once.
    const std::vector<uint16_t> expected = {0x118, 0x11C, 0x120, 0x124, 0x128, 0x12C, 0x130, 0x130, 0x12C,
                                            0x128, 0x124, 0x120, 0x11C, 0x118, 0x114, 0x110, 0x114};
    EXPECT_EQ(pans, expected);
}

TEST(SoundDriver, StereoPartnerStartsOnTheFifthTick) {
    Rig r;
    r.img.Tracks(0x4100, 0x00, {{3, 0x4180}});  // music on voice 3
    r.Boot();
    r.Code(0);
    r.Tick(4);
    // Pan 20 and distance 4: voice 2 heads for 20 + 4 = 24 and its partner, the next voice, for 20
    // - 4 = 16.
    r.Send({0x00, 0x01, 0, 0, 0, 0, 7, 20, 4, 0x01, 0x00});  // mode 7 on voice 2
    r.Tick();
    const SoundDriver::Track& partner = r.d->Effect(3);
    EXPECT_EQ(partner.state, 0xFF);
    EXPECT_EQ(partner.pan.delay, 4);
    EXPECT_EQ(partner.pan.target, 16);
    EXPECT_EQ(partner.pan.speed, -0x100);
    EXPECT_EQ(r.d->Effect(2).pan.target, 24);
    // 0x83 is voice 3's pan and 0xBD the first register of its silencing. The music track on that
    // voice is in its long wait and writes neither.
    auto touches3 = [&](const std::vector<ChipWrite>& ws) {
        int effectWrites = 0;
        for (const ChipWrite& w : ws) effectWrites += w.reg == 0x83 || w.reg == 0xBD;
        return effectWrites;
    };
    for (int tick = 1; tick <= 3; ++tick) {
        r.writes.clear();
        r.Tick(4);
        EXPECT_EQ(touches3(r.writes), 0) << "waiting, tick " << tick;
        EXPECT_EQ(r.d->Effect(3).place, r.d->Effect(3).start);
    }
    r.writes.clear();
    r.Tick(4);
    EXPECT_EQ(touches3(r.writes), 2) << "the fourth tick writes the pan and silences";
    EXPECT_EQ(r.d->Effect(3).place, r.d->Effect(3).start);
    r.Tick(4);
    EXPECT_NE(r.d->Effect(3).place, r.d->Effect(3).start) << "its sequence runs from the fifth";
}

TEST(SoundDriver, EnvelopePhases) {
    Rig r;
    r.img.Instrument(0, 1, 0, 1, 2, 3, 4, 5);
    r.img.LeWord(0x3985 + 2, 0xC000);  // attack rate 1: 0x8000 x 0xC000 >> 16
    r.img.LeWord(0x3A05 + 4, 0x4000);  // decay rate 2
    r.img.LeWord(0x3785 + 6, 0x9000);  // sustain level 3
    r.img.LeWord(0x3A05 + 8, 0x1000);  // sustain rate 4
    r.img.LeWord(0x3A05 + 10, 0x8000); // release rate 5
    r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0xC6, 0x01, 0x8C, 0x30, 0x06, 0x20, 0xFF});
    r.Boot();
    r.Code(0);
    // Stops just before the sequencer, so that each Tick(4) below begins with one sequencer tick.
    r.Tick(3);
    std::vector<uint16_t> levels;
    std::vector<int> phases;
    std::vector<ChipWrite> last;
    for (int tick = 0; tick < 8; ++tick) {
        r.writes.clear();
        r.Tick(4);
        levels.push_back(r.d->Music(0).level);
        phases.push_back(r.d->Music(0).envelope);
        last.clear();
        for (const ChipWrite& w : r.writes)
            if (w.reg < 8 || w.reg == 0x80 || w.reg == 0xBA) last.push_back(w);
    }
    // Attack adds 0x6000 a tick and is clipped at 0xFFFF. Decay takes 0x4000; its second step
    // would give 0x7FFF, under the sustain level, so it stops at 0x9000. Phase 3 takes 0x1000 a
    // tick. Once the gate of 6 is over, release takes 0x8000 and reaches 0, which turns the
    // envelope off in phase 5.
    EXPECT_EQ(levels, (std::vector<uint16_t>{0x6000, 0xC000, 0xFFFF, 0xBFFF, 0x9000, 0x8000, 0, 0}));
    EXPECT_EQ(phases, (std::vector<int>{0, 0, 1, 1, 3, 3, 5, 5}));
    EXPECT_TRUE(last.empty()) << "an envelope that is off writes nothing";
}

TEST(SoundDriver, GlideArrivesExactlyOnTheNote) {
    struct Case {
        uint8_t second;
        std::vector<uint16_t> pitch;
    };
    // Glide 0x30 moves the pitch by 0x60 a tick. From 0x3000 the third step would give 0x3120,
    // past 0x3100, and is held on the note; downwards 0x2EE0 becomes 0x2F00.
    const Case cases[] = {{0x31, {0x3060, 0x30C0, 0x3100, 0x3100}}, {0x2F, {0x2FA0, 0x2F40, 0x2F00, 0x2F00}}};
    for (const Case& c : cases) {
        Rig r;
        r.img.Sequence(0x4140, {0xC1, 0x01, 0x00, 0xC4, 0x00, 0xC9, 0x30, 0x8C, 0x30, 0x10, 0x01, 0x8C, c.second,
                                0x10, 0x10, 0xFF});
        r.Boot();
        r.Code(0);
        r.Tick(4 * 2);  // the first note, then the second starts its glide
        std::vector<uint16_t> pitch;
        std::vector<int> glide;
        for (int tick = 0; tick < 4; ++tick) {
            if (tick > 0) r.Tick(4);
            pitch.push_back(r.d->Music(0).notePitch);
            glide.push_back(r.d->Music(0).glide);
        }
        EXPECT_EQ(pitch, c.pitch) << int(c.second);
        // The value is 1 on the tick that arrives and 0 on the one after.
        EXPECT_EQ(glide, (std::vector<int>{0xFF, 0xFF, 1, 0})) << int(c.second);
    }
}

// Garbage programs and garbage states must never take the driver outside
// its memory, and every call must return.
TEST(SoundDriver, GarbageNeverCrashes) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        Rig r;
        for (size_t i = 0; i < r.img.bytes.size(); ++i)
            if (i < 22 || i >= 51) r.img.bytes[i] = static_cast<uint8_t>(rng());
        if (round % 3 == 0) r.img.bytes.resize(0x8000);
        r.Build();
        r.shared[0xFFF] = 0xFF;
        for (int t = 0; t < 400; ++t) {
            if (t % 5 == 0) {
                for (int k = 0; k < 15; ++k) r.shared[k] = static_cast<uint8_t>(rng());
                if (t % 35 == 0) r.shared[0] = 0xFF;
            }
            r.Tick();
            if (r.writes.size() > 200000) r.writes.clear();
        }
        // A state of random bytes.
        std::vector<uint8_t> bytes(4 + SoundDriver::kStateSize);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        const uint32_t tag = kTagSoundDriver;
        // With the right tag the random body is accepted, and the driver has to go on from
        // whatever the fields then hold.
        std::memcpy(bytes.data(), &tag, 4);
        Archive load = Archive::ForLoading(bytes, 0, 0);
        r.d->Serialize(load);
        EXPECT_TRUE(load.ok);
        // Random values in these three could hold the driver back, and the ticks below would do no
        // work.
        r.d->state.hold = 0;
        r.d->state.startDelay = 0;
        r.d->state.started = 1;
        for (int t = 0; t < 200; ++t) r.Tick();
        for (unsigned v = 0; v < 16; ++v) r.d->Describe(v);
    }
}

}  // namespace
}  // namespace arcrun
