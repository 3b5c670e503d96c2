// The sound side's developer tools, part of the program: --music-test plays
// each piece of the game's music in turn and says how long it sounded;
// --sound-test plants made-up records in the sound program and sends it
// seeded commands.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "port/native_port.h"

namespace port {

namespace {

// Shared-RAM offsets of the sound program's mailbox (Z80 0xC000 on).
constexpr size_t kBlockFree = 0x00F;
constexpr size_t kTaking = 0xFFD;
constexpr size_t kStarted = 0xFFF;
constexpr double kFrameRate = 59.63740458015267;

// Both bytes must hold their values before either test sends anything; until then the tests return
// early and try again on a later call.
bool SoundReady(const arcrun::Machine& m) { return m.sharedRam[kTaking] == 0x88 && m.sharedRam[kStarted] == 0xFF; }

// Callers first check that kBlockFree reads 0xFF. The 15 bytes fill offsets 0 to 14, and the flag
// at offset 15 is cleared last, so it never announces a half-written block.
void Send(arcrun::Machine& m, const uint8_t (&block)[15]) {
    for (size_t i = 0; i < 15; ++i) m.sharedRam[i] = block[i];
    m.sharedRam[kBlockFree] = 0;
}

// The sound test's generator: one state, 31-bit draws.
struct Draws {
    // A reference, so draws advance the caller's variable and the sequence carries on from one
    // SoundTest call to the next.
    uint64_t& state;
    uint32_t Next() {
        state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
        // Keeps the top 31 of the 64 bits; the low bits of such a generator repeat with short
        // periods.
        return uint32_t(state >> 33);
    }
};

// Reads and writes of the sound program image that skip whatever lies
// outside it: the offsets come from the image itself.
struct Image {
    std::vector<uint8_t>& bytes;
    // The first comparison guards the subtraction from wrapping, and no sum is formed that could
    // overflow: with 100 bytes, at 99 and count 2 fails because 2 > 1.
    bool Has(uint64_t at, uint64_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    bool Le16(uint64_t at, uint32_t& value) const {
        if (!Has(at, 2)) return false;
        value = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
        return true;
    }
    bool Be16(uint64_t at, uint32_t& value) const {
        if (!Has(at, 2)) return false;
        value = uint32_t(bytes[at]) << 8 | bytes[at + 1];
        return true;
    }
};

void PutBe16(std::vector<uint8_t>& r, size_t at, size_t value) {
    r[at] = uint8_t(value >> 8);
    r[at + 1] = uint8_t(value);
}

// Appends four to six bytes, as the third and fifth are optional. Each draw has its own statement,
// which fixes their order; adding or moving one changes all that follows for a given seed. A
// nonzero x sets the top bit of the second byte.
void Note(std::vector<uint8_t>& r, Draws& d, int x) {
    r.push_back(uint8_t(0x80 + (d.Next() & 63)));
    r.push_back(uint8_t(36 + d.Next() % 48 + (x ? 128 : 0)));
    if (d.Next() % 4 == 0) r.push_back(uint8_t(0x81 + d.Next() % 3));
    r.push_back(uint8_t(d.Next() & 127));
    if (d.Next() % 5 == 0) r.push_back(0x01);
    r.push_back(uint8_t(1 + d.Next() % 60));
}

// A command with a 16-bit length, filled in once what it spans is appended.
size_t OpenLength(std::vector<uint8_t>& r, uint8_t command) {
    r.push_back(command);
    r.push_back(0);
    r.push_back(0);
    return r.size();
}
// `from` is what OpenLength returned, the index just past the two placeholder bytes. If the
// command sits at 10, `from` is 13; with nine bytes appended the size is 22, and 9 goes into bytes
// 11 and 12, high byte first.
void CloseLength(std::vector<uint8_t>& r, size_t from) { PutBe16(r, from - 2, r.size() - from); }

// Appends one voice's byte stream: a run of settings with drawn operands, then notes, three of the
// stretches under a length command, and 0xFF at the end. `music` adds the 0xC7 setting, and with
// it one more draw.
void Track(std::vector<uint8_t>& r, Draws& d, bool music) {
    r.push_back(0xC1);
    r.push_back(0x01);
    r.push_back(uint8_t(d.Next()));
    r.push_back(0xC2);
    r.push_back(0x00);
    r.push_back(0xC4);
    r.push_back(uint8_t(d.Next() % 60));
    r.push_back(0xC6);
    r.push_back(uint8_t(0x40 + (d.Next() & 63)));
    r.push_back(0xC8);
    r.push_back(uint8_t(0x40 + (d.Next() & 63)));
    static const uint8_t kLowBytes[] = {0xDE, 0xDF, 0xDF, 0xDC, 0xDD, 0xDD, 0xC3};
    for (uint8_t c : kLowBytes) {
        r.push_back(c);
        r.push_back(uint8_t(d.Next()));
    }
    static const uint8_t kSevenBits[] = {0xE1, 0xC5, 0xE2};
    for (uint8_t c : kSevenBits) {
        r.push_back(c);
        r.push_back(uint8_t(d.Next() & 127));
    }
    r.push_back(0xE0);
    r.push_back(uint8_t(d.Next() & 1));
    r.push_back(0xE3);
    r.push_back(uint8_t(d.Next() % 48));
    r.push_back(0xC9);
    r.push_back(uint8_t(d.Next() & 127));
    r.push_back(0xE6);
    r.push_back(uint8_t(d.Next() & 127));
    if (music) {
        r.push_back(0xC7);
        r.push_back(uint8_t(d.Next() & 127));
    }

    r.push_back(0xC0);
    r.push_back(0xD3);
    Note(r, d, 0);

    size_t from = OpenLength(r, 0xDB);
    Note(r, d, 1);
    Note(r, d, 0);
    r.push_back(0xD7);
    const uint8_t rate = uint8_t(d.Next() & 3);
    // A drawn 0 becomes 2, so the operand is 1, 2 or 3, with 2 twice as likely as the others.
    r.push_back(rate == 0 ? 2 : rate);
    CloseLength(r, from);

    from = OpenLength(r, 0xCD);
    r.push_back(0xCB);
    Note(r, d, 0);
    r.push_back(0xCA);
    CloseLength(r, from);

    Note(r, d, 0);

    from = OpenLength(r, 0xCC);
    Note(r, d, 0);
    CloseLength(r, from);

    r.push_back(0xCB);
    r.push_back(0xFF);
}

// Replaces r with one of three shapes: 11 bytes for kinds 0 and 1, 5 bytes for kind 2, and a
// 33-byte header followed by tracks for kinds 3 and 4. The head byte is zero only in a third of
// kind 4, and that zero makes the tracks music ones.
void Record(std::vector<uint8_t>& r, Draws& d) {
    r.clear();
    const uint32_t kind = d.Next() % 5;
    if (kind <= 1) {
        const bool p = d.Next() & 1;
        r.push_back(uint8_t(0x80 + (d.Next() & 15)));
        const uint8_t voice = uint8_t(d.Next() & 31);
        r.push_back(uint8_t(voice + (d.Next() % 6 == 0 ? 0x80 : 0)));
        r.push_back(0);
        r.push_back(uint8_t(1 + d.Next() % 120));
        r.push_back(0);
        r.push_back(uint8_t(d.Next() % 100));
        r.push_back(uint8_t(d.Next() & 127));
        r.push_back(p ? uint8_t(0x80 + (d.Next() & 1)) : 0);
        r.push_back(uint8_t(d.Next() % 60));
        r.push_back(uint8_t(48 + d.Next() % 48));
        r.push_back(uint8_t(d.Next()));
        return;
    }
    if (kind == 2) {
        r.push_back(uint8_t(0x90 + d.Next() % 3));
        const uint8_t voice = uint8_t(d.Next() & 31);
        r.push_back(uint8_t(voice + (d.Next() % 4 == 0 ? 0x80 : 0)));
        r.push_back(uint8_t(d.Next() & 127));
        r.push_back(0);
        r.push_back(uint8_t(d.Next() % 60));
        return;
    }
    uint8_t head = 0;
    if (kind == 3)
        head = uint8_t(1 + d.Next() % 48);
    else if (d.Next() % 3 != 0)
        head = uint8_t(1 + d.Next() % 48);
    // One head byte and sixteen two-byte offsets. An offset left at zero marks a voice without a
    // track.
    r.assign(33, 0);
    r[0] = head;
    for (size_t voice = 0; voice < 16; ++voice) {
        if (d.Next() % 4 != 0) continue;
        // Must come before Track appends, while the size is still the track's start, counted from
        // the start of the record. The first track chosen starts at 33, so voice 2 would get 00 21
        // in bytes 5 and 6.
        PutBe16(r, 1 + 2 * voice, r.size());
        Track(r, d, head == 0);
    }
}

// Plants the 150 made-up records in unused command-table entries.
void Prepare(std::vector<uint8_t>& audio, Draws& d) {
    const Image image{audio};
    uint32_t f = 0, n = 0, t = 0;
    // The pointer at 0x3FE0 is little-endian, but the entry count it leads to is big-endian. If
    // either lies outside the image, nothing is planted.
    const bool table = image.Le16(0x3FE0, f) && image.Be16(f, n);
    if (image.Le16(0x3FE4, t)) {
        for (uint64_t k = 40; k < 50; ++k)
            if (image.Has(t + 8 * k + 5, 1)) audio[t + 8 * k + 5] = 0;
        for (uint64_t k = 50; k < 60; ++k)
            if (image.Has(t + 8 * k + 1, 1)) audio[t + 8 * k + 1] |= 0x80;
    }
    uint64_t next = 0x30000;
    // Kept across records, so each search resumes after the last entry looked at and no entry is
    // used twice.
    uint64_t scan = 0;
    bool dropping = !table;
    std::vector<uint8_t> record;
    for (int i = 0; i < 150; ++i) {
        // Every record is drawn, placed or not, so the commands that follow
        // depend on the seed alone.
        Record(record, d);
        if (dropping) continue;
        // One record that does not fit stops the planting for good, even if a later one is
        // shorter.
        if (!image.Has(next, record.size())) {
            dropping = true;
            continue;
        }
        uint64_t entry = 0;
        bool found = false;
        while (scan < n) {
            entry = uint64_t(f) + 5 + 4 * scan++;
            if (!image.Has(entry, 3)) break;  // the rest of the table lies outside the image
            // Three zero bytes mark an entry as unused.
            if (audio[entry] == 0 && audio[entry + 1] == 0 && audio[entry + 2] == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            dropping = true;
            continue;
        }
        std::copy(record.begin(), record.end(), audio.begin() + long(next));
        // The record's image offset, high byte first: 0x30000 is stored as 03 00 00.
        audio[entry] = uint8_t(next >> 16);
        audio[entry + 1] = uint8_t(next >> 8);
        audio[entry + 2] = uint8_t(next);
        next += record.size();
    }
}

}  // namespace

// Works one step per call: measures the newest sound, then, once the mailbox is free, reports the
// piece whose time is up and sends the next. After the last report, or at once with no codes, it
// asks to quit.
void Port::MusicTest() {
    arcrun::Machine& m = *machine;
    int32_t peak = 0;
    for (size_t i = frameSoundStart; i < m.sound.size(); ++i) {
        const int32_t s = m.sound[i] < 0 ? -int32_t(m.sound[i]) : m.sound[i];
        if (s > peak) peak = s;
    }
    // Measured before the early return below, so sound is noted even while the mailbox is busy. A
    // zero musicStart means no piece is under way; a real start is never zero, since sending waits
    // until after frame 599.
    if (peak > 64 && musicStart != 0) musicLastSound = m.frame;
    if (!SoundReady(m) || m.frame <= 599 || m.sharedRam[kBlockFree] != 0xFF) return;

    const std::vector<uint16_t>& codes = m.soundtrack.musicCodes;
    const uint32_t frames = options.musicTest;
    if (musicStart != 0) {
        if (m.frame - musicStart < frames) return;
        // musicLastSound is reset to 0 at each send, so a value below musicStart means nothing was
        // heard.
        const uint64_t sounded = musicLastSound < musicStart ? 0 : musicLastSound - musicStart;
        // A piece counts as ending when over 120 frames, about two seconds, remain after its last
        // sound. With 600 frames, sound up to 400 gives 520 and "ends"; up to 500 gives 620 and
        // does not.
        const bool ends = (musicLastSound < musicStart ? 120 : sounded + 120) < frames;
        // musicIndex was advanced when the piece was sent, hence the minus one.
        std::printf("music %02X: sound for %.1f s of %.1f%s\n", unsigned(codes[musicIndex - 1]),
                    double(sounded) / kFrameRate, double(frames) / kFrameRate, ends ? " (ends)" : "");
        std::fflush(stdout);
    }
    if (musicIndex >= codes.size()) {
        // Reported once: frames that still run before the loop stops (the
        // rest of a tick) must not print the last piece again.
        musicStart = 0;
        quit = true;
        return;
    }
    uint8_t block[15] = {};
    block[0] = uint8_t(codes[musicIndex] >> 8);
    block[1] = uint8_t(codes[musicIndex]);
    block[7] = 0x10;
    Send(m, block);
    ++musicIndex;
    musicStart = m.frame;
    musicLastSound = 0;
}

// Sends at most one random command per call. The first call that passes the checks also seeds the
// generator and plants the records, so the commands continue the same sequence of draws.
void Port::SoundTest() {
    arcrun::Machine& m = *machine;
    const uint64_t seed = options.soundTestSeed;
    m.forceMono = seed % 4 == 0 ? 1 : 0;
    // Zero would make the modulo below divide by zero.
    const uint32_t every = options.soundTestEvery == 0 ? 1 : options.soundTestEvery;
    // A mailbox still busy on a due frame loses that turn until the next multiple: with 30, the
    // turns are frames 420, 450 and so on.
    if (!SoundReady(m) || m.frame <= 399 || m.frame % every != 0 || m.sharedRam[kBlockFree] != 0xFF) return;
    Draws d{soundState};
    // Zero means not begun. `d` refers to soundState, so it sees the seed assigned here although
    // it was built earlier.
    if (soundState == 0) {
        soundState = seed;
        Prepare(roms.audio, d);
    }

    static const uint8_t kOthers[19] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 6, 7, 8, 9, 12, 13, 12, 13, 8, 9};
    uint8_t block[15] = {};
    // Values 11 to 15 of 16 pass, so 5 commands in 16 take this form and the rest walk the command
    // numbers in order.
    if (d.Next() % 16 > 10) {
        block[0] = 0xFF;
        block[1] = kOthers[d.Next() % 19];
        block[2] = uint8_t(d.Next());
        block[3] = (d.Next() & 1) ? 0xFF : uint8_t(d.Next() & 3);
        const uint32_t r = d.Next();
        // The range depends on the command picked: 0 to 15 for 2, 0 to 2 for 4, otherwise any
        // byte. `r` is drawn beforehand, so each case uses one draw.
        block[4] = block[1] == 2 ? uint8_t(r & 15) : block[1] == 4 ? uint8_t(r % 3) : uint8_t(r);
    } else {
        block[0] = uint8_t(soundCounter >> 8);
        block[1] = uint8_t(soundCounter);
        ++soundCounter;
        block[6] = d.Next() % 3 == 0 ? 0 : uint8_t(d.Next() & 7);
        block[7] = uint8_t(d.Next() % 36);
        block[8] = uint8_t(d.Next() % 36);
        block[9] = uint8_t(d.Next() % 3);
        block[10] = uint8_t(d.Next());
        block[11] = uint8_t(d.Next() % 3);
        block[12] = uint8_t(d.Next());
    }
    Send(m, block);
}

}  // namespace port
