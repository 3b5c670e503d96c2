/*
 * Drives a Soundtrack with 16-byte command blocks through Request and with time through Frame,
 * then checks the public state after each step. FindMusic has to run first, since it works out
 * from the program's command table which codes are music; the fixture does this in SetUp. A music
 * code marked in replacedMusic starts a song and has its block rewritten in place, while other
 * blocks stay as sent. Volume and level are two separate faders with full at 0x10000, and the
 * tests trace their steps frame by frame. The last tests cover saved state and the log output.
 */
#include "board/soundtrack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace arcrun {
namespace {

using Block = std::array<uint8_t, 16>;

// A command table at 0x10 of 8 entries over a 0x50-byte program:
// code 1 and 5 are music, 2 points at an effect, 0 has offset 0, 3 points
// past the end, 4 points at the last byte (music), 6 and 7 are effects.
std::vector<uint8_t> Program() {
    // The filler 0x11 is not a music kind, which is 0. The table's 8 entries of 4 bytes fill 0x10
    // to 0x2F, clear of the kind bytes from 0x40 on.
    std::vector<uint8_t> p(0x50, 0x11);
    auto entry = [&](int code, uint32_t off) {
        p[0x10 + 4 * code] = uint8_t(off >> 16);
        p[0x11 + 4 * code] = uint8_t(off >> 8);
        p[0x12 + 4 * code] = uint8_t(off);
        p[0x13 + 4 * code] = 0x99;  // not used for the kind
    };
    entry(0, 0);
    entry(1, 0x40);
    entry(2, 0x41);
    entry(3, 0x50);
    entry(4, 0x4F);
    entry(5, 0x42);
    entry(6, 0x41);
    entry(7, 0x41);
    p[0x40] = 0;
    p[0x41] = 1;
    p[0x42] = 0;
    p[0x4F] = 0;
    return p;
}

// Bytes 5 to 14 get the non-zero filler 0x35 to 0x3E, so a test can see whether a rewrite cleared
// them. Byte 15 is set apart because a rewrite must keep it.
Block Command(uint8_t b0, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0) {
    Block b{};
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(0x30 + i);
    b[0] = b0;
    b[1] = b1;
    b[2] = b2;
    b[3] = b3;
    b[4] = b4;
    b[15] = 0x01;
    return b;
}

class SoundtrackTest : public ::testing::Test {
protected:
    void SetUp() override { t.FindMusic(Program(), 0x10, 8); }
    // Takes a copy because Request may write into the block; last then holds the block as Request
    // left it.
    void Send(Block b) {
        last = b;
        t.Request(last.data(), 0);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) t.Frame();
    }
    Soundtrack t;
    Block last{};
};

TEST_F(SoundtrackTest, FindMusicReadsKindBytes) {
    const std::vector<bool> expected = {false, true, false, false, true, true, false, false};
    EXPECT_EQ(t.isMusic, expected);
    EXPECT_EQ(t.musicCodes, (std::vector<uint16_t>{1, 4, 5}));
}

TEST_F(SoundtrackTest, FindMusicStopsAtShortTable) {
    std::vector<uint8_t> p = Program();
    // Codes 1 and 4 point at a music kind byte near the start; the program
    // ends right behind entry 4's offset bytes, so entry 4 is the last read.
    for (int code : {1, 4}) {
        p[0x10 + 4 * code] = 0;
        p[0x11 + 4 * code] = 0;
        p[0x12 + 4 * code] = 0x08;
    }
    p[0x08] = 0;
    // The length is 0x23: entry 4 has its offset at 0x20 to 0x22 but no fourth byte. Codes 2 and 3
    // still point at 0x41 and 0x50, now past the end, so they are not music.
    p.resize(0x10 + 4 * 4 + 3);
    t.FindMusic(p, 0x10, 8);
    EXPECT_EQ(t.isMusic.size(), 8u);
    EXPECT_EQ(t.musicCodes, (std::vector<uint16_t>{1, 4}));

    // A table far beyond the program does not wrap around.
    t.FindMusic(Program(), 0xFFFFFFF0u, 8);
    // In 32 bits 0xFFFFFFF0 + 4 x 4 is 0, back at the program's start. The call before left codes
    // 1 and 4, so the empty list also shows that old results are dropped.
    EXPECT_TRUE(t.musicCodes.empty());
}

TEST_F(SoundtrackTest, ReplacedMusicIsRewrittenToStop) {
    t.replacedMusic.assign(8, false);
    t.replacedMusic[1] = true;
    // Sets up a half-done fade, so the checks below prove that a starting song goes back to full
    // volume with no fade.
    t.state.volume = 0x1234;
    t.state.volumeStep = -5;
    t.state.volumeTarget = 0;
    Send(Command(0x00, 0x01, 0x77, 0x88, 0x99));

    Block expected{};
    expected[0] = 0xFF;
    expected[1] = 0x05;
    expected[15] = 0x01;
    EXPECT_EQ(last, expected);
    EXPECT_EQ(t.state.song, 1);
    EXPECT_EQ(t.state.requests, 1u);
    EXPECT_EQ(t.state.frames, 0u);
    EXPECT_EQ(t.state.volume, 0x10000u);
    EXPECT_EQ(t.state.volumeStep, 0);
    EXPECT_EQ(t.state.volumeTarget, 0x10000u);

    // The rewritten block itself is a stop command: it drops the song.
    Block again = last;
    // Request gets a copy, since it may write to the block it is given. A song of -1 means that
    // none plays.
    t.Request(again.data(), 0);
    EXPECT_EQ(t.state.song, -1);
}

TEST_F(SoundtrackTest, RepeatedRequestCountsAgainAndRestarts) {
    t.replacedMusic.assign(8, true);
    Send(Command(0x00, 0x05));
    Frames(10);
    EXPECT_EQ(t.state.frames, 10u);
    Send(Command(0x00, 0x05));
    // song is 5 after both commands, so only the higher requests count and the restarted frames
    // tell the second start from the first.
    EXPECT_EQ(t.state.requests, 2u);
    EXPECT_EQ(t.state.frames, 0u);
    EXPECT_EQ(t.state.song, 5);
    EXPECT_EQ(last[0], 0xFF);
    // This 0x05 belongs to the stop command and only happens to equal the song's code; the test
    // above sends code 1 and gets 0x05 too.
    EXPECT_EQ(last[1], 0x05);
    Frames(3);
    EXPECT_EQ(t.state.frames, 3u);
}

TEST_F(SoundtrackTest, OtherCommandsLeaveBlockAlone) {
    struct Case {
        const char* name;
        std::vector<bool> replaced;
        uint8_t b0, b1;
        int32_t song;  // song after the request, starting from 4
    };
    // Music that isn't replaced ends the running song, and a code past the end of replacedMusic
    // counts as not replaced. Effects, unknown specials and codes outside the table leave the song
    // at 4. The first byte is the high one: 0x01, 0x01 is code 257, far beyond the 8 entries.
    const Case cases[] = {
        {"music, nothing replaced", {}, 0x00, 0x01, -1},
        {"music, other code replaced", {false, false, false, false, true}, 0x00, 0x01, -1},
        {"music, replaced vector too short", {true}, 0x00, 0x05, -1},
        {"effect", {true, true, true, true, true, true, true, true}, 0x00, 0x02, 4},
        {"code beyond the table", {true}, 0x01, 0x01, 4},
        {"unknown special", {}, 0xFF, 0x09, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.replacedMusic = c.replaced;
        t.state = Soundtrack::State{};
        t.state.song = 4;
        t.state.requests = 7;
        const Block sent = Command(c.b0, c.b1, 1, 2, 3);
        Send(sent);
        EXPECT_EQ(last, sent);
        EXPECT_EQ(t.state.song, c.song);
        EXPECT_EQ(t.state.requests, 7u);
    }
}

TEST_F(SoundtrackTest, VolumeFadeDownStopsExactlyAtTarget) {
    t.state.volume = 0x5000;  // no fade runs: starts from full
    Send(Command(0xFF, 0x07, 0x00, 0x00, 0x64));
    EXPECT_EQ(t.state.volume, 0x10000u);
    // The step is the 16-bit speed times 1.048, rounded toward zero: 0x0064 is 100, giving 104.8
    // and so 104.
    EXPECT_EQ(t.state.volumeStep, -104);
    EXPECT_EQ(t.state.volumeTarget, 0u);
    // 630 steps of 104 take off 65520 and leave 16. The next step would pass below 0, so it lands
    // on the target and clears volumeStep.
    Frames(630);
    EXPECT_EQ(t.state.volume, 0x10000u - 630u * 104u);
    EXPECT_EQ(t.state.volumeStep, -104);
    t.Frame();
    EXPECT_EQ(t.state.volume, 0u);
    EXPECT_EQ(t.state.volumeStep, 0);
    t.Frame();
    EXPECT_EQ(t.state.volume, 0u);
}

TEST_F(SoundtrackTest, VolumeFadeUpTargetsAndSpeeds) {
    struct Case {
        uint8_t target, hi, lo;
        uint32_t volumeTarget;
        int32_t step;
    };
    // Targets 0xFE and 0xFF both mean full volume. Speed 0x0100 is 256 x 1.048 = 268.288, cut to
    // 268, and 0xFFFF gives 68680.
    const Case cases[] = {
        {0xFF, 0x00, 0x00, 0x10000, 1},   // speed 0 still moves
        {0xFE, 0x00, 0x7D, 0x10000, 131}, // 125 x 1.048 is exactly 131
        {0x81, 0x01, 0x00, 0x8000, 268},  // odd target byte loses its low bit
        {0x00, 0xFF, 0xFF, 0, 68680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        t.state = Soundtrack::State{};
        Send(Command(0xFF, 0x06, c.target, c.hi, c.lo));
        EXPECT_EQ(t.state.volume, 0u);
        EXPECT_EQ(t.state.volumeTarget, c.volumeTarget);
        EXPECT_EQ(t.state.volumeStep, c.step);
    }

    // A rising fade ends on its target.
    t.state = Soundtrack::State{};
    Send(Command(0xFF, 0x06, 0x81, 0x10, 0x00));  // step 4292
    const int32_t step = t.state.volumeStep;
    ASSERT_EQ(step, 4292);
    t.Frame();
    EXPECT_EQ(t.state.volume, 4292u);
    Frames(6);
    // Seven steps reach 30044; an eighth would give 34336, above the target of 32768, so the
    // volume is set to the target instead.
    EXPECT_EQ(t.state.volume, 7u * 4292u);
    t.Frame();
    EXPECT_EQ(t.state.volume, 0x8000u);
    EXPECT_EQ(t.state.volumeStep, 0);
}

TEST_F(SoundtrackTest, FadeCommandDuringFadeKeepsVolume) {
    Send(Command(0xFF, 0x07, 0x00, 0x00, 0x64));
    Frames(100);
    // The first fade is still running here at 65536 - 100 x 104 = 55136. A fade up would otherwise
    // start from 0, as the test above shows.
    const uint32_t now = t.state.volume;
    Send(Command(0xFF, 0x06, 0xFF, 0x00, 0x0A));
    EXPECT_EQ(t.state.volume, now);
    EXPECT_EQ(t.state.volumeStep, 10);
    t.Frame();
    EXPECT_EQ(t.state.volume, now + 10);
}

TEST_F(SoundtrackTest, LevelFadeDownKeepsStepUntilReset) {
    t.state.level = 0x9000;
    Send(Command(0xFF, 0x0D, 0x00, 0x00, 0x64));
    EXPECT_EQ(t.state.level, 0x10000u);
    EXPECT_EQ(t.state.levelStep, -104);
    Frames(630);
    EXPECT_EQ(t.state.level, 16u);
    t.Frame();
    EXPECT_EQ(t.state.level, 0u);
    // Unlike volumeStep, levelStep survives the end of a fade down. Whether the next fade starts
    // from full depends on this step, not on the level, so clearing it here would make the level
    // jump back to full.
    EXPECT_EQ(t.state.levelStep, -104);

    // The step is still set, so a new fade down starts from the current level.
    Send(Command(0xFF, 0x0D, 0x00, 0x00, 0x64));
    EXPECT_EQ(t.state.level, 0u);
    t.Frame();
    EXPECT_EQ(t.state.level, 0u);

    t.state.song = 3;
    // Command FF00 resets the level and its step, and also drops the song.
    Send(Command(0xFF, 0x00));
    EXPECT_EQ(t.state.level, 0x10000u);
    EXPECT_EQ(t.state.levelStep, 0);
    EXPECT_EQ(t.state.song, -1);
}

TEST_F(SoundtrackTest, LevelFadeUpStopsAtFull) {
    Send(Command(0xFF, 0x0C, 0x00, 0x40, 0x00));  // 16384 x 1.048 = 17170.432
    EXPECT_EQ(t.state.level, 0u);
    EXPECT_EQ(t.state.levelStep, 17170);
    // Three steps reach 51510; the fourth would give 68680 and is held at 65536. A finished fade
    // up clears its step, which a finished fade down does not.
    Frames(3);
    EXPECT_EQ(t.state.level, 3u * 17170u);
    EXPECT_EQ(t.state.levelStep, 17170);
    t.Frame();
    EXPECT_EQ(t.state.level, 0x10000u);
    EXPECT_EQ(t.state.levelStep, 0);
}

TEST_F(SoundtrackTest, SerializeRoundTrip) {
    t.replacedMusic.assign(8, true);
    Send(Command(0x00, 0x04));
    Frames(25);
    // Leaves both faders moving, so that the saved steps and the volume target are not just their
    // resting values.
    Send(Command(0xFF, 0x07, 0x40, 0x00, 0x10));
    Send(Command(0xFF, 0x0D, 0x00, 0x00, 0x20));
    Frames(5);
    const Soundtrack::State saved = t.state;

    std::vector<uint8_t> bytes;
    Archive out = Archive::ForSaving(bytes);
    t.Serialize(out);
    // The 36 bytes are four leading bytes and eight 32-bit state fields. The low byte comes first;
    // head covers song 4, requests 1 and frames 25 + 5 = 30.
    ASSERT_EQ(bytes.size(), 36u);
    const uint8_t head[] = {0x47, 0x4E, 0x4F, 0x53, 0x04, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 30, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));

    Soundtrack other;
    Archive in = Archive::ForLoading(bytes, 0, 0);
    other.Serialize(in);
    ASSERT_TRUE(in.ok);
    // Compares raw bytes, so padding in State could make this fail even with equal fields.
    EXPECT_EQ(0, std::memcmp(&other.state, &saved, sizeof saved));
    // Both run on alike.
    Frames(40);
    // other never ran FindMusic, so the loaded state alone must be enough for Frame to carry on
    // the fades.
    for (int i = 0; i < 40; ++i) other.Frame();
    EXPECT_EQ(0, std::memcmp(&other.state, &t.state, sizeof t.state));

    // A short body fails.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    Soundtrack third;
    Archive bad = Archive::ForLoading(cut, 0, 0);
    third.Serialize(bad);
    EXPECT_FALSE(bad.ok);
}

TEST_F(SoundtrackTest, LoadedSongOutsideCodesMeansNone) {
    // The values lie just outside the range from -1 to 0xFFFF, plus the lowest possible number.
    // Saving takes them as they are; loading turns them into -1.
    for (int32_t song : {-2, 0x10000, INT32_MIN}) {
        t.state.song = song;
        std::vector<uint8_t> bytes;
        Archive out = Archive::ForSaving(bytes);
        t.Serialize(out);
        Soundtrack other;
        // Starts from 9, so a load that left the field untouched would not pass as -1.
        other.state.song = 9;
        Archive in = Archive::ForLoading(bytes, 0, 0);
        other.Serialize(in);
        EXPECT_EQ(other.state.song, -1) << song;
    }
}

// The log switch is read once per process, so each case runs in a fresh one.
TEST(SoundtrackLog, PrintsSpecialsAndMusicOnly) {
    // The threadsafe style starts the test program anew for the child, where a plain fork could
    // inherit a log switch that earlier tests had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        // Must come before the first Soundtrack call in this process, as a later change would not
        // be seen.
        setenv("ARCRUN_SOUNDTRACK_LOG", "1", 1);
        Soundtrack t;
        t.FindMusic(Program(), 0x10, 8);
        t.replacedMusic.assign(8, false);
        t.replacedMusic[4] = true;
        Block b = Command(0x00, 0x02, 1, 2, 3);  // effect: silent
        t.Request(b.data(), 11);
        b = Command(0x00, 0x01, 0xAA, 0xBB, 0xCC);
        t.Request(b.data(), 12);
        // The log shows 0A0B0C, the bytes as sent, although Request clears them when it rewrites
        // the block for a replaced song.
        b = Command(0x00, 0x04, 0x0A, 0x0B, 0x0C);
        t.Request(b.data(), 13);
        b = Command(0xFF, 0x07, 0x00, 0x00, 0x64);
        t.Request(b.data(), 14);
        // Marks the end of the output, so the anchored pattern below also rules out extra lines
        // after the last command.
        std::fprintf(stderr, "end\n");
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "^soundtrack: frame 12 music 0001 AABBCC\n"
                "soundtrack: frame 13 music \\(file\\) 0004 0A0B0C\n"
                "soundtrack: frame 14 command FF07 000064\n"
                "end\n$");
}

}  // namespace
}  // namespace arcrun
