// The music and sound tests driven directly: the mailbox bytes they watch and
// write, the report lines, and the records planted in a made-up image.
#include <string>
#include <vector>

#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;

constexpr size_t kFree = 0x00F;

class SoundTools : public AppPort {
protected:
    void SetUp() override {
        AppPort::SetUp();
        Start();
    }
    arcrun::Machine& Board() { return *port_->machine; }
    void Ready(bool ready = true) {
        Board().sharedRam[0xFFD] = ready ? 0x88 : 0;
        Board().sharedRam[0xFFF] = ready ? 0xFF : 0x77;
    }
    // One "frame" of the music test at board frame `f`, loud or silent; the
    // block is free again unless `busy`.
    void MusicFrame(uint64_t f, bool loud, bool busy = false) {
        arcrun::Machine& m = Board();
        m.frame = f;
        m.sound.assign(16, 0);
        if (loud) m.sound[7] = -32768;  // the loudest sample counts as 32768
        port_->frameSoundStart = 0;
        m.sharedRam[kFree] = busy ? 0x00 : 0xFF;
        port_->MusicTest();
    }
    std::vector<uint8_t> Block() const {
        return std::vector<uint8_t>(port_->machine->sharedRam, port_->machine->sharedRam + 16);
    }
};

TEST_F(SoundTools, MusicTestTellsPiecesThatEndFromOnesThatLoop) {
    Board().soundtrack.musicCodes = {0x0A, 0x1B, 0x02};
    port_->options.musicTest = 600;
    Ready();
    ::testing::internal::CaptureStdout();
    MusicFrame(599, true);
    EXPECT_EQ(port_->musicIndex, 0u);  // not before frame 600
    Ready(false);
    MusicFrame(600, true);
    EXPECT_EQ(port_->musicIndex, 0u);  // not before the sound program is ready
    Ready();
    MusicFrame(601, false, true);
    EXPECT_EQ(port_->musicIndex, 0u);  // not while a command waits
    MusicFrame(602, false);
    ASSERT_EQ(port_->musicIndex, 1u);
    std::vector<uint8_t> sent(16, 0);
    sent[1] = 0x0A;
    sent[7] = 0x10;
    EXPECT_EQ(Block(), sent);

    // Sounds for 179 frames, then silence: it ends.
    for (uint64_t f = 603; f < 602 + 600; ++f) MusicFrame(f, f <= 602 + 179);
    EXPECT_EQ(port_->musicIndex, 1u);
    MusicFrame(1202, false);
    EXPECT_EQ(port_->musicIndex, 2u);
    // Sounds to the frame of its report: it loops. The third makes no sound.
    for (uint64_t f = 1203; f <= 1802; ++f) MusicFrame(f, true);
    for (uint64_t f = 1803; f < 2402; ++f) MusicFrame(f, false);
    EXPECT_FALSE(port_->quit);
    MusicFrame(2402, false, true);  // the end also waits for a free block
    EXPECT_FALSE(port_->quit);
    MusicFrame(2403, false);
    EXPECT_TRUE(port_->quit);
    MusicFrame(2404, false);  // a frame more before the run stops prints nothing
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "music 0A: sound for 3.0 s of 10.1 (ends)\n"
              "music 1B: sound for 10.1 s of 10.1\n"
              "music 02: sound for 0.0 s of 10.1 (ends)\n");
}

TEST_F(SoundTools, MusicTestWithoutMusicEndsTheRunSilently) {
    port_->options.musicTest = 100;
    Board().soundtrack.musicCodes.clear();
    Ready();
    ::testing::internal::CaptureStdout();
    MusicFrame(600, false);
    EXPECT_TRUE(port_->quit);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Board().sharedRam[kFree], 0xFF);
}

TEST_F(SoundTools, SoundTestMonoFlagPeriodAndSeededCommands) {
    const struct {
        uint64_t seed;
        uint8_t mono;
    } seeds[] = {{4, 1}, {5, 0}, {8, 1}, {7, 0}};
    for (const auto& s : seeds) {
        port_->options.soundTestSeed = s.seed;
        Board().frame = 10;
        port_->SoundTest();
        EXPECT_EQ(Board().forceMono, s.mono) << s.seed;
    }

    const auto commands = [&](uint64_t seed) {
        port_->options.soundTestSeed = seed;
        port_->options.soundTestEvery = 30;
        port_->soundState = 0;
        port_->soundCounter = 0;
        Ready();
        std::vector<std::vector<uint8_t>> sent;
        uint64_t first = 0;
        for (uint64_t f = 380; f < 380 + 30 * 40; ++f) {
            Board().frame = f;
            Board().sharedRam[kFree] = 0xFF;
            port_->SoundTest();
            if (Board().sharedRam[kFree] == 0xFF) continue;
            if (first == 0) first = f;
            EXPECT_EQ(f % 30, 0u);
            sent.push_back(Block());
        }
        EXPECT_EQ(first, 420u);
        return sent;
    };
    const auto one = commands(5);
    ASSERT_EQ(one.size(), 39u);  // frames 420 to 1560
    EXPECT_EQ(commands(5), one);
    EXPECT_NE(commands(6), one);
    // Ordinary commands count up through the codes; special ones start 0xFF.
    uint16_t code = 0;
    int special = 0;
    for (const auto& b : one) {
        if (b[0] == 0xFF) {
            ++special;
            EXPECT_LE(b[1], 13);
            continue;
        }
        EXPECT_EQ(uint16_t(b[0] << 8 | b[1]), code++);
        EXPECT_LE(b[6], 7);
        EXPECT_LT(b[7], 36);
        EXPECT_LT(b[9], 3);
    }
    EXPECT_GT(special, 0);
    EXPECT_GT(code, 0);
}

// --- the planted records, read back -----------------------------------------

// A made-up sound program image: the table offsets at 0x3FE0 and 0x3FE4, a
// command table with a few used entries, and room for records from 0x30000.
constexpr uint32_t kTable = 0x2000;
constexpr uint32_t kRecords = 0x3000;

std::vector<uint8_t> MadeUpImage(size_t size, uint16_t entries, const std::vector<int>& used) {
    std::vector<uint8_t> image(size, 0);
    image[0x3FE0] = kTable & 0xFF;
    image[0x3FE1] = kTable >> 8;
    image[0x3FE4] = kRecords & 0xFF;
    image[0x3FE5] = kRecords >> 8;
    image[kTable] = uint8_t(entries >> 8);
    image[kTable + 1] = uint8_t(entries);
    for (int k : used) image[kTable + 5 + 4 * k + 2] = 0x40;
    for (size_t i = 0; i < 60 * 8; ++i) image[kRecords + i] = 0x55;
    return image;
}

struct Reader {
    const std::vector<uint8_t>& b;
    size_t at;
    uint8_t Byte() { return at < b.size() ? b[at++] : 0; }
    uint8_t Peek(size_t ahead = 0) const { return at + ahead < b.size() ? b[at + ahead] : 0; }
};

// A note event; false when its bytes are not a note's.
bool ReadNote(Reader& r, bool high) {
    if ((r.Byte() & 0xC0) != 0x80) return false;
    const uint8_t pitch = r.Byte();
    if (high != (pitch >= 128) || (pitch & 127) < 36 || (pitch & 127) >= 36 + 48) return false;
    if (r.Peek() >= 0x81 && r.Peek() <= 0x83) r.Byte();
    if (r.Byte() >= 0x80) return false;
    if (r.Peek() == 0x01 && r.Peek(1) >= 1 && r.Peek(1) <= 60) r.Byte();
    const uint8_t length = r.Byte();
    return length >= 1 && length <= 60;
}

// A 16-bit length after a command: the bytes the reader moved past since.
bool LengthHolds(const Reader& r, size_t lengthAt) {
    const size_t said = size_t(r.b[lengthAt]) << 8 | r.b[lengthAt + 1];
    return said == r.at - (lengthAt + 2);
}

// One voice track; false at the first byte that breaks the layout.
bool ReadTrack(Reader& r, bool music, std::string& why) {
    static const uint8_t kOpening[] = {0xC1, 0xC2, 0xC4, 0xC6, 0xC8, 0xDE, 0xDF, 0xDF, 0xDC, 0xDD,
                                       0xDD, 0xC3, 0xE1, 0xC5, 0xE2, 0xE0, 0xE3, 0xC9, 0xE6};
    for (uint8_t c : kOpening) {
        if (r.Byte() != c) return why = "opening", false;
        if (c == 0xC1 && r.Byte() != 0x01) return why = "C1", false;
        r.Byte();
    }
    if (music && (r.Byte() != 0xC7 || r.Byte() >= 0x80)) return why = "C7", false;
    if (r.Byte() != 0xC0 || r.Byte() != 0xD3 || !ReadNote(r, false)) return why = "start", false;
    if (r.Byte() != 0xDB) return why = "DB", false;
    size_t length = r.at;
    r.at += 2;
    if (!ReadNote(r, true) || !ReadNote(r, false) || r.Byte() != 0xD7) return why = "DB body", false;
    const uint8_t rate = r.Byte();
    if (rate < 1 || rate > 3 || !LengthHolds(r, length)) return why = "DB length", false;
    if (r.Byte() != 0xCD) return why = "CD", false;
    length = r.at;
    r.at += 2;
    if (r.Byte() != 0xCB || !ReadNote(r, false) || r.Byte() != 0xCA || !LengthHolds(r, length))
        return why = "CD body", false;
    if (!ReadNote(r, false) || r.Byte() != 0xCC) return why = "CC", false;
    length = r.at;
    r.at += 2;
    if (!ReadNote(r, false) || !LengthHolds(r, length)) return why = "CC body", false;
    if (r.Byte() != 0xCB || r.Byte() != 0xFF) return why = "end", false;
    return true;
}

// One planted record at `at`: its length, or 0 with `why` when it breaks
// the layout of its kind.
size_t ReadRecord(const std::vector<uint8_t>& image, size_t at, std::string& why, int& kinds) {
    const uint8_t kind = image[at];
    if (kind >= 0x80 && kind <= 0x8F) {
        kinds |= 1;
        const uint8_t* r = &image[at];
        if ((r[1] & 0x60) || r[2] || r[3] < 1 || r[3] > 120 || r[4] || r[5] >= 100 || r[6] >= 128 ||
            (r[7] != 0 && r[7] != 0x80 && r[7] != 0x81) || r[8] >= 60 || r[9] < 48 || r[9] >= 96)
            return why = "sample", 0;
        return 11;
    }
    if (kind >= 0x90 && kind <= 0x92) {
        kinds |= 2;
        const uint8_t* r = &image[at];
        if ((r[1] & 0x60) || r[2] >= 128 || r[3] || r[4] >= 60) return why = "ADPCM", 0;
        return 5;
    }
    if (kind > 48) return why = "kind", 0;
    kinds |= kind == 0 ? 4 : 8;
    Reader r{image, at + 33};
    for (int voice = 0; voice < 16; ++voice) {
        const size_t offset = size_t(image[at + 1 + 2 * voice]) << 8 | image[at + 2 + 2 * voice];
        if (offset == 0) continue;
        if (at + offset != r.at) return why = "voice offset", 0;  // tracks follow each other
        if (!ReadTrack(r, kind == 0, why)) return 0;
    }
    return r.at - at;
}

TEST_F(SoundTools, PlantedRecordsReadBackAndFillOnlyUnusedEntries) {
    const std::vector<int> used = {0, 1, 5, 40, 41};
    std::vector<uint8_t>& audio = port_->roms.audio;
    audio = MadeUpImage(0x80000, 200, used);
    const std::vector<uint8_t> before = audio;
    port_->options.soundTestSeed = 9;
    port_->options.soundTestEvery = 1;
    Ready();
    Board().frame = 400;
    Board().sharedRam[kFree] = 0xFF;
    port_->SoundTest();
    ASSERT_EQ(Board().sharedRam[kFree], 0);

    for (int k = 0; k < 60; ++k) {
        const uint8_t* r = &audio[kRecords + 8 * k];
        EXPECT_EQ(r[5], k >= 40 && k < 50 ? 0 : 0x55) << k;
        EXPECT_EQ(r[1], k >= 50 ? 0xD5 : 0x55) << k;
    }
    size_t next = 0x30000;
    int placed = 0, kinds = 0;
    for (int k = 0; k < 200; ++k) {
        const size_t e = kTable + 5 + 4 * k;
        const size_t offset = size_t(audio[e]) << 16 | size_t(audio[e + 1]) << 8 | audio[e + 2];
        if (std::find(used.begin(), used.end(), k) != used.end()) {
            EXPECT_EQ(offset, 0x40u) << k;  // a used entry keeps its record
            continue;
        }
        if (placed == 150) {
            EXPECT_EQ(offset, 0u) << k;
            continue;
        }
        ASSERT_EQ(offset, next) << "entry " << k;
        std::string why;
        const size_t length = ReadRecord(audio, offset, why, kinds);
        ASSERT_NE(length, 0u) << "entry " << k << " at " << std::hex << offset << ": " << why;
        next += length;
        ++placed;
    }
    EXPECT_EQ(placed, 150);
    EXPECT_EQ(kinds, 15);  // samples, ADPCM, music and effects all planted
    // Nothing past the last record nor below the data area changed, but the
    // table and the sample records.
    for (size_t i = next; i < audio.size(); ++i) ASSERT_EQ(audio[i], 0) << std::hex << i;
    for (size_t i = 0; i < 0x30000; ++i) {
        if ((i >= kTable && i < kTable + 5 + 4 * 200) || (i >= kRecords && i < kRecords + 60 * 8)) continue;
        ASSERT_EQ(audio[i], before[i]) << std::hex << i;
    }
}

TEST_F(SoundTools, ShortOrStrangeImagesGetNoWriteOutside) {
    const auto plant = [&](std::vector<uint8_t> image) {
        port_->roms.audio = std::move(image);
        port_->roms.audio.shrink_to_fit();  // so a write past the end meets the sanitizers
        port_->options.soundTestSeed = 3;
        port_->options.soundTestEvery = 1;
        port_->soundState = 0;
        Ready();
        Board().frame = 400;
        Board().sharedRam[kFree] = 0xFF;
        port_->SoundTest();
        EXPECT_EQ(Board().sharedRam[kFree], 0);  // the command still goes out
        return port_->roms.audio;
    };

    // No longer than 0x30000: the table stays as it was.
    std::vector<uint8_t> image = MadeUpImage(0x30000, 64, {});
    std::vector<uint8_t> after = plant(image);
    EXPECT_TRUE(std::equal(after.begin() + kTable, after.begin() + kTable + 5 + 4 * 64, image.begin() + kTable));

    // Offsets that point past the end.
    image = MadeUpImage(0x4000, 64, {});
    image[0x3FE0] = 0xF0;
    image[0x3FE1] = 0xFF;
    image[0x3FE4] = 0xF8;
    image[0x3FE5] = 0x3F;  // the record table straddles the end
    after = plant(image);
    EXPECT_EQ(after.size(), 0x4000u);

    // A table running past the end of the image, every entry inside used:
    // the scan must stop at the end.
    image = MadeUpImage(0x40000, 0xFFFF, {});
    image[0x3FE0] = 0x00;
    image[0x3FE1] = 0xF0;
    image[0xF000] = 0xFF;
    image[0xF001] = 0xFF;
    for (size_t e = 0xF000 + 5; e + 3 <= image.size(); e += 4) image[e + 2] = 1;
    after = plant(image);
    EXPECT_TRUE(std::equal(after.begin() + 0x30000, after.end(), image.begin() + 0x30000));

    // An image too short for the offsets themselves.
    after = plant(std::vector<uint8_t>(0x3FE1, 0));
    EXPECT_EQ(after, std::vector<uint8_t>(0x3FE1, 0));
}

// The test set's own image: its command table has unused entries after the
// six codes it plays, and the image is long enough for records from 0x30000.
TEST_F(SoundTools, RecordsLandInTheSetsOwnImage) {
    std::vector<uint8_t>& audio = port_->roms.audio;
    const std::vector<uint8_t> before = audio;
    ASSERT_GT(audio.size(), 0x30000u);
    const size_t f = size_t(audio[0x3FE0]) | size_t(audio[0x3FE1]) << 8;
    const size_t n = size_t(audio[f]) << 8 | audio[f + 1];
    port_->options.soundTestSeed = 5;
    port_->options.soundTestEvery = 7;
    Ready();
    Board().frame = 406;
    Board().sharedRam[kFree] = 0xFF;
    port_->SoundTest();
    ASSERT_EQ(Board().sharedRam[kFree], 0);

    size_t next = 0x30000;
    int placed = 0, kinds = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t e = f + 5 + 4 * k;
        const size_t was = size_t(before[e]) << 16 | size_t(before[e + 1]) << 8 | before[e + 2];
        const size_t now = size_t(audio[e]) << 16 | size_t(audio[e + 1]) << 8 | audio[e + 2];
        if (was != 0) {
            EXPECT_EQ(now, was) << k;
            continue;
        }
        ASSERT_EQ(now, next) << "entry " << k;
        std::string why;
        const size_t length = ReadRecord(audio, now, why, kinds);
        ASSERT_NE(length, 0u) << "entry " << k << ": " << why;
        next += length;
        ++placed;
    }
    EXPECT_GE(placed, 40);
    EXPECT_EQ(kinds & 3, 3);  // samples and ADPCM among them
    for (size_t i = next; i < audio.size(); ++i) ASSERT_EQ(audio[i], before[i]) << std::hex << i;
}

}  // namespace
}  // namespace port
