/*
 * Drives the QSound chip through its write ports and one output sample at a time, then checks the
 * samples, the chip's public fields and its saved bytes. Put turns a register write into three
 * port writes, Settle steps past the silent start, and Saved flattens the state so that two chips
 * can be compared. Tests that need sound begin from Tone, a settled chip with one voice playing,
 * and change single registers from there. A register written between two steps shows in the next
 * Step, so the order of Put and Step matters.
 */
#include "board/qsound/qsound.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/archive.h"

namespace arcrun {
namespace {

// The register number goes last: the write to port 2 is what moves the latched word into the
// register and clears the status. Sent earlier, it would commit whatever the latch held before.
void Put(QSound& q, uint8_t reg, uint16_t value) {
    q.Write(0, static_cast<uint8_t>(value >> 8));
    q.Write(1, static_cast<uint8_t>(value));
    q.Write(2, reg);
}

// Takes the chip by value because Serialize works in both directions and so is called on a chip it
// may change; the caller's chip can then be const.
std::vector<uint8_t> Saved(QSound q) {
    std::vector<uint8_t> bytes;
    Archive ar = Archive::ForSaving(bytes);
    q.Serialize(ar);
    return bytes;
}

// Runs off the four silent samples that follow a reset.
void Settle(QSound& q) {
    int16_t out[2];
    for (int i = 0; i < 4; ++i) q.Step(out);
}

// The entries follow 16384 x sqrt((32 - i) / 32): i = 16 gives 11585 and i = 31 gives 2896. Left
// and right use entries i and 32 - i, so their squares add up to about 16384 squared across the
// range.
TEST(QSound, PanTable) {
    EXPECT_EQ(kPan[0], 16384);
    EXPECT_EQ(kPan[16], 11585);
    EXPECT_EQ(kPan[31], 2896);
    EXPECT_EQ(kPan[32], 0);
}

TEST(QSound, RegisterMap) {
    struct Case {
        uint8_t reg;
        uint16_t value;
        const char* what;
        uint16_t (*read)(const QSound&);
    };
    // Voice v has its registers at 8 x v + 1 to 8 x v + 6, but its bank sits in the group of the
    // voice before it, at 8 x ((v + 15) % 16). Pans start at 0x80 and echo sends at 0xBA, so voice
    // 15's send is 0xBA + 15 = 0xC9.
    const Case cases[] = {
        {0x00, 0x1234, "reg 0 is voice 1's bank", [](const QSound& q) { return q.voices[1].bank; }},
        {0x78, 0x0005, "reg 0x78 is voice 0's bank", [](const QSound& q) { return q.voices[0].bank; }},
        {0x09, 0x4321, "voice 1 address", [](const QSound& q) { return uint16_t(q.voices[1].address); }},
        {0x12, 0x0800, "voice 2 pitch", [](const QSound& q) { return q.voices[2].pitch; }},
        {0x1B, 0xABC0, "voice 3 phase", [](const QSound& q) { return q.voices[3].phase; }},
        {0x24, 0x0010, "voice 4 loop", [](const QSound& q) { return uint16_t(q.voices[4].loop); }},
        {0x2D, 0x7FFF, "voice 5 end", [](const QSound& q) { return uint16_t(q.voices[5].end); }},
        {0x7E, 0xF000, "voice 15 volume", [](const QSound& q) { return uint16_t(q.voices[15].volume); }},
        {0x8F, 0x0130, "voice 15 pan", [](const QSound& q) { return q.pans[15]; }},
        {0x93, 0x0123, "echo feedback", [](const QSound& q) { return uint16_t(q.echoFeedback); }},
        {0xBA, 0x0456, "voice 0 echo", [](const QSound& q) { return uint16_t(q.voices[0].echo); }},
        {0xC9, 0x0789, "voice 15 echo", [](const QSound& q) { return uint16_t(q.voices[15].echo); }},
        {0xD9, 0x0600, "echo delay", [](const QSound& q) { return q.echoDelay; }},
        {0xE3, 0x0042, "state", [](const QSound& q) { return q.state; }},
    };
    for (const Case& c : cases) {
        // A new chip for each case, so a value left by an earlier write can't make a wrong mapping
        // pass.
        QSound q;
        Put(q, c.reg, c.value);
        EXPECT_EQ(c.read(q), c.value) << c.what;
    }
}

TEST(QSound, UnmappedRegistersChangeNothingButMakeBusy) {
    // Mostly the neighbours of mapped registers, where a range check off by one would show: 0xB9
    // and 0xCA lie on either side of the echo sends 0xBA to 0xC9.
    for (uint8_t reg : {uint8_t(0x07), uint8_t(0x3F), uint8_t(0x90), uint8_t(0x92), uint8_t(0xB9), uint8_t(0xCA),
                        uint8_t(0xD8), uint8_t(0xE2), uint8_t(0xFF)}) {
        QSound q;
        Settle(q);
        int16_t out[2];
        q.Step(out);
        const QSound before = q;
        Put(q, reg, 0xFFFF);
        EXPECT_EQ(q.status, 0) << int(reg);
        // Status and data latch do change on such a write, so they are put back before the rest of
        // the state is compared.
        q.status = before.status;
        q.data = before.data;
        EXPECT_EQ(Saved(q), Saved(before)) << "register " << int(reg);
    }
}

TEST(QSound, StatusBit) {
    QSound q;
    int16_t out[2];
    for (int i = 0; i < 4; ++i) {
        q.Step(out);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(q.status, 0) << "still starting after step " << i;
    }
    q.Step(out);
    EXPECT_EQ(q.status, 0x80);
    // The data ports alone neither write a register nor make the chip busy.
    q.Write(0, 0x12);
    q.Write(1, 0x34);
    EXPECT_EQ(q.status, 0x80);
    EXPECT_EQ(q.data, 0x1234);
    EXPECT_EQ(q.pans[0], 0x120);
    q.Write(2, 0x80);
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.pans[0], 0x1234);
    q.Write(3, 0x81);  // not a port
    EXPECT_EQ(q.pans[1], 0x120);
    q.Step(out);
    EXPECT_EQ(q.status, 0x80);
}

// A voice playing a constant sample at full volume, centred.
struct Tone {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000, 0x40);
    QSound q;
    Tone() {
        // Points into this object's own rom: a copied Tone would still play the original's bytes,
        // and would dangle once that one is gone.
        q.samples = rom.data();
        q.sampleSize = rom.size();
        Settle(q);
        Put(q, 0x78, 0x0001);  // voice 0, bank 1
        Put(q, 0x01, 0x0000);
        Put(q, 0x02, 0x1000);  // one sample per step
        Put(q, 0x05, 0x7FFF);
        Put(q, 0x06, 0x4000);
    }
};

TEST(QSound, ReInitialisationSilencesWithinSixSamples) {
    for (uint16_t code : {uint16_t(0x288), uint16_t(0x61A)}) {
        Tone t;
        int16_t out[2];
        t.q.Step(out);
        ASSERT_NE(out[0], 0);
        Put(t.q, 0xE3, code);
        int steps = 0;
        // The bound of 10 ends the loop if the state never returns to 0; the check on steps then
        // fails instead of the test hanging.
        while (t.q.state != 0 && steps < 10) {
            t.q.Step(out);
            ++steps;
        }
        EXPECT_LE(steps, 6);
        EXPECT_EQ(t.q.status, 0);
        EXPECT_EQ(t.q.voices[0].volume, 0);
        EXPECT_EQ(t.q.voices[0].bank, 0x8000);
        EXPECT_EQ(t.q.altEchoBase, code == 0x61A);
        EXPECT_EQ(t.q.echoDelay, code == 0x61A ? 1346 : 1370);
        EXPECT_EQ(t.q.data, code) << "the data latch survives";
        for (int i = 0; i < 4; ++i) {
            t.q.Step(out);
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(t.q.status, 0);
        }
    }
}

TEST(QSound, OtherStateValuesStayWithoutEffect) {
    Tone t;
    Put(t.q, 0xE3, 0x0123);
    int16_t out[2];
    // Twice the six steps a re-initialisation may take, so one wrongly started would have wiped
    // the volume by now.
    for (int i = 0; i < 12; ++i) t.q.Step(out);
    EXPECT_EQ(t.q.state, 0x0123);
    EXPECT_EQ(t.q.voices[0].volume, 0x4000);
}

TEST(QSound, OutputIsClampedSymmetrically) {
    for (uint8_t sample : {uint8_t(0x7F), uint8_t(0x80)}) {
        std::vector<uint8_t> rom(0x100, sample);
        QSound q;
        q.samples = rom.data();
        q.sampleSize = rom.size();
        Settle(q);
        for (int v = 0; v < 3; ++v) {
            // Voice 0's bank is register 0x78, voice 1's is 0x00 and voice 2's is 0x08.
            Put(q, static_cast<uint8_t>(8 * ((v + 15) % 16)), 0);  // bank 0
            Put(q, static_cast<uint8_t>(8 * v + 6), 0x4000);
            Put(q, static_cast<uint8_t>(0x80 + v), 0x110);        // full left
        }
        int16_t out[2];
        q.Step(out);
        // One such voice already exceeds the range: 0x7F00 = 32512 doubles to 65024 at full left.
        // The lower limit is -32767, not -32768.
        EXPECT_EQ(out[0], sample == 0x7F ? 32767 : -32767);
        EXPECT_EQ(out[1], 0);
    }
}

TEST(QSound, MixAndPan) {
    struct Case {
        uint16_t pan;
        int16_t left, right;
    };
    // The voice puts out 8192; a gain of 16384 gives 16384, 11585 gives 11585.
    const Case cases[] = {
        {0x100, 16384, 0},  // below the range acts as full left
        {0x110, 16384, 0},
        {0x120, 11585, 11585},
        {0x12F, 2896, 16126},  // entries 31 and 1
        {0x130, 0, 16384},
        {0x200, 0, 16384},  // above acts as full right
    };
    for (const Case& c : cases) {
        Tone t;
        Put(t.q, 0x80, c.pan);
        // Halves the sample: 0x4000 x 0x2000 >> 14 = 8192. The mix then gives 8192 x gain >> 13 =
        // gain, so the expected outputs are the pan table's entries.
        Put(t.q, 0x06, 0x2000);
        int16_t out[2];
        t.q.Step(out);
        EXPECT_EQ(out[0], c.left) << c.pan;
        EXPECT_EQ(out[1], c.right) << c.pan;
    }
}

TEST(QSound, BankBit15AndOutOfRangeSamples) {
    Tone t;
    Put(t.q, 0x78, 0x8001);  // same samples as bank 1
    int16_t out[2];
    t.q.Step(out);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(t.q.voices[0].address, 1);

    Put(t.q, 0x78, 0x0002);  // bank 2 lies beyond the 128 KB image
    t.q.Step(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(t.q.voices[0].address, 2) << "the voice still advances";
}

TEST(QSound, PositionSaturatesAtTheTopWithoutLoop) {
    Tone t;
    Put(t.q, 0x01, 0x7FFE);
    Put(t.q, 0x02, 0xFFFF);
    int16_t out[2];
    // The position has 12 fraction bits, kept in the top of phase. From 0x7FFE a step of almost 16
    // samples would pass the top, so it stops at 0x7FFF with the fraction full, 0xFFF0.
    for (int i = 0; i < 5; ++i) t.q.Step(out);
    EXPECT_EQ(t.q.voices[0].address, 0x7FFF);
    EXPECT_EQ(t.q.voices[0].phase, 0xFFF0);
}

TEST(QSound, LoopTakesLengthOffAtTheEnd) {
    Tone t;
    Put(t.q, 0x01, 0x0008);
    Put(t.q, 0x05, 0x000A);
    Put(t.q, 0x04, 0x0004);
    int16_t out[2];
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        t.q.Step(out);
        seen.push_back(t.q.voices[0].address);
    }
    // From 9 the next address is 10, which reaches the end, so the loop length 4 comes off and 6
    // is seen; 10 itself never shows.
    EXPECT_EQ(seen, (std::vector<int>{9, 6, 7, 8, 9, 6}));
}

TEST(QSound, EchoLengthFollowsTheDelay) {
    struct Case {
        uint16_t delay;
        int16_t length;
    };
    // The length is the delay less 1364, held within 0 to 1024: 1370 gives 6, 1000 would be
    // negative and gives 0, 9000 gives 1024.
    const Case cases[] = {{1370, 6}, {1364, 0}, {1000, 0}, {2388, 1024}, {9000, 1024}};
    for (const Case& c : cases) {
        Tone t;
        Put(t.q, 0xD9, c.delay);
        Put(t.q, 0xBA, 0x7FFF);
        int16_t out[2];
        for (int i = 0; i < 3; ++i) t.q.Step(out);
        EXPECT_EQ(t.q.echoLength, c.length) << c.delay;
        if (c.length == 0) {
            EXPECT_EQ(t.q.echoPosition, 0);
            for (int16_t e : t.q.echoLine) ASSERT_EQ(e, 0);
        } else {
            EXPECT_EQ(t.q.echoPosition, 3);
            EXPECT_NE(t.q.echoLine[0], 0);
        }
    }
}

TEST(QSound, EchoComesBackAfterTheDelay) {
    Tone t;  // echo delay 1370: a line of 6
    Put(t.q, 0xBA, 0x4000);
    Put(t.q, 0x06, 0x1000);  // o = 4096
    int16_t out[2];
    t.q.Step(out);
    // e = 0x4000 x 4096 x 4 = 0x10000000; stored as e >> 16.
    EXPECT_EQ(t.q.echoLine[0], 0x1000);
    // With the voice muted, whatever is heard from here on comes from the echo line.
    Put(t.q, 0x06, 0);
    int16_t last[2] = {0, 0};
    // These steps read entries 1 to 5, still zero, which brings the line of 6 round to entry 0.
    for (int i = 0; i < 5; ++i) t.q.Step(last);
    EXPECT_EQ(last[0], 0);
    t.q.Step(out);  // reads entry 0 again: a = (0x1000 + 0) >> 1
    // Adding 0x1000, half of 1 << 13, rounds the shift; the result is 4096. The echo goes equally
    // to both sides.
    const int expected = ((0x800 * 16384) + 0x1000) >> 13;
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[1], expected);
}

TEST(QSound, SavedStateLayoutAndRoundTrip) {
    Tone t;
    Put(t.q, 0xD9, 1500);
    Put(t.q, 0xBA, 0x2000);
    Put(t.q, 0x93, 0x0100);
    int16_t out[2];
    for (int i = 0; i < 37; ++i) t.q.Step(out);

    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    t.q.Serialize(save);
    ASSERT_EQ(bytes.size(), 4u + 2360u);
    EXPECT_EQ(bytes[0], 0x44);  // 'D' first: the tag is little-endian

    QSound back;
    back.samples = t.rom.data();
    back.sampleSize = t.rom.size();
    Archive load = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(load);
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(Saved(back), Saved(t.q));
    // Playing on catches a field that Serialize misses, which comparing saved bytes cannot show.
    for (int i = 0; i < 50; ++i) {
        int16_t a[2], b[2];
        t.q.Step(a);
        back.Step(b);
        ASSERT_EQ(a[0], b[0]);
        ASSERT_EQ(a[1], b[1]);
    }
}

TEST(QSound, LoadRefusesAnEchoIndexOutOfRange) {
    QSound q;
    std::vector<uint8_t> bytes;
    Archive save = Archive::ForSaving(bytes);
    q.Serialize(save);
    // echoPosition follows the voices, pans, four echo words and the line.
    const size_t at = 4 + 256 + 32 + 8 + 2048;
    // Little-endian 0x7F00 = 32512, far beyond the 1024 entries that the line's 2048 bytes hold.
    bytes[at] = 0x00;
    bytes[at + 1] = 0x7F;
    QSound back;
    Archive load = Archive::ForLoading(bytes, 0, 0);
    back.Serialize(load);
    EXPECT_FALSE(load.ok);
    EXPECT_GE(back.echoPosition, 0);
    EXPECT_LT(back.echoPosition, QSound::kEchoSize);
    // A delay of 2000 asks for a line of 636 entries, so the steps that follow put the position to
    // use after the refused load.
    Put(back, 0xD9, 2000);
    int16_t out[2];
    for (int i = 0; i < 8; ++i) back.Step(out);  // must stay inside the line
}

}  // namespace
}  // namespace arcrun
