// Sound driver: the per-tick voice update and the fixed groups of chip writes.
#include <algorithm>

#include "board/driver/driver.h"
#include "board/driver/driver_tables.h"

namespace arcrun {

namespace {

using namespace driver_tables;


// Each voice owns eight consecutive registers, so voice 3's register 6 is 8 * 3 + 6 = 30.
uint8_t Reg(unsigned v, unsigned r) { return static_cast<uint8_t>(8 * v + r); }

}  // namespace

// Only the high byte of `at` reaches the chip; the low byte is a fraction. A position of 10
// becomes 0x11A. Mono sends 0x120, the code for position 16, and mirrors the same 16.
void SoundDriver::WritePan(uint8_t reg, uint16_t at, uint32_t cycles, bool mirror) {
    const uint8_t position = static_cast<uint8_t>(at >> 8);
    Emit(reg, state.stereo ? uint16_t(position + 0x110) : uint16_t(0x120), cycles);
    if (mirror && !checking) shared[5] = state.stereo ? position : 16;
}

// Register 6 carries the volume and register 2 the pitch, as in Update, so the volume drops to 0
// before the pitch is touched.
void SoundDriver::Silence(unsigned v) {
    pending += 100;
    Emit(static_cast<uint8_t>(0xBA + v), 0, pending + 100);
    Emit(Reg(v, 6), 0, 100);
    Emit(Reg(v, 2), 0, 100);
    Emit(Reg(v, 2), 0x1000, 100);
}

// Leaves volume and pitch at 0. Flag bit 0 makes the next Update that gets as far as the pitch
// write it, even with no vibrato or glide.
void SoundDriver::KeyOn(Track& t) {
    const unsigned v = voice;
    t.flags |= 1;
    Emit(Reg(v, 6), 0, pending + 100);
    Emit(Reg(v, 2), 0, 100);
    Emit(static_cast<uint8_t>(0xBA + v), t.echo, 100);
    Emit(Reg(v, 1), t.sampleStart, 100);
    Emit(Reg(v, 3), 0x8000, 100);
}

void SoundDriver::SetSample(Track& t, uint16_t sample) {
    const unsigned v = voice;
    pending += 1000;
    // Entries are 8 bytes and the offset wraps at 16 bits, so sample 0x2000 lands on entry 0
    // again.
    const uint32_t at = Word(kSampleTable) + ((8u * sample) & 0xFFFF);
    const uint8_t bank = Byte(at);
    const uint16_t start = Word(at + 1);
    const uint16_t loop = Word(at + 3);
    const uint16_t end = Word(at + 5);
    Emit(Reg(v, 6), 0, pending + 100);
    Emit(Reg(v, 2), 0, 100);
    t.sampleStart = start;
    Emit(Reg(v, 1), start, 100);
    Emit(Reg(v, 5), end, 100);
    // May wrap below zero: a table byte of 72 gives 0xF4. Update adds it as the high byte of a
    // 16-bit sum, where 0xF4 acts as -12.
    t.root = static_cast<uint8_t>(60 - Byte(at + 7));
    // The chip gets the distance from loop point to end, not the loop address: end 0x4000 and loop
    // 0x3F00 give 0x0100.
    Emit(Reg(v, 4), static_cast<uint16_t>(end - loop), 100);
    // The bank register serving voice v sits one voice below it.
    Emit(static_cast<uint8_t>((8 * v - 8) & 0x78), static_cast<uint16_t>(bank | 0x8000), 100);
}

// Multiplies the velocity's table level by the base volume, the combined level setting and the
// note level. The early returns keep the flat 250 added to pending; the full path replaces it with
// a cost that depends on the factors.
void SoundDriver::SetVolume(Track& t) {
    const uint32_t old = pending;
    pending += 250;
    const unsigned i = (2u * t.velocity) & 0xFF;
    if (i == 0) {
        t.volume = 0;
        return;
    }
    const uint32_t a = Word(kLevels + i);
    const uint32_t b = t.baseVolume;

    // Level index: each partial sum is range-checked by its byte pattern.
    uint32_t c = 0;
    bool top = false;
    uint8_t x = static_cast<uint8_t>(t.volumeShift + t.volumeOffset);
    // Reads the byte as a sum that left 0..127. 0x80-0xBF counts as too high and selects the top
    // level; 0xC0-0xFF counts as negative and means silence. With x = 70 the sum is 134 (0x86),
    // too high; with x = -70 it is -6 (0xFA), silent.
    auto outOfRange = [&](uint8_t checked) {
        if (!(checked & 0x80)) return false;
        top = !(checked & 0x40);
        return true;
    };
    bool out = outOfRange(static_cast<uint8_t>(x + 64));
    if (!out && musicPass) {
        // x stays without the bias of 64, which is added just for the test; keeping it here would
        // count it twice in y.
        x = static_cast<uint8_t>(x + state.musicLevel);
        out = outOfRange(static_cast<uint8_t>(x + 64));
    }
    if (!out) {
        const uint8_t y = static_cast<uint8_t>(x + state.masterLevel + 64);
        out = outOfRange(y);
        if (!out) {
            if (y == 0) {
                t.volume = 0;
                return;
            }
            c = Word(kLevels + 2u * y);
        }
    }
    if (out) {
        if (!top) {
            t.volume = 0;
            return;
        }
        c = Word(kTopLevel);
    }
    const uint32_t d = ((a * b) >> 8) & 0xFFFF;
    const uint32_t e = ((d * c) >> 8) & 0xFFFF;
    t.volume = static_cast<uint16_t>(std::min<uint32_t>(((uint32_t(t.noteLevel) * e) >> 8) & 0xFFFF, 0x3FFF));
    pending = old + 2230 + 17 * (Bits(b) + Bits(d) + Bits(e));
}

// Returns true on the tick the target is reached. The speed is added as an unsigned word, so a
// leftward move normally carries, and exactly one of carry and beyond marks arrival. Going right
// that needs a high byte above the target; going left, equal is enough: 0x1000 with speed -0x80
// gives 0x0F80, which reaches target 15.
bool SoundDriver::MovePan(Pan& pan) {
    const uint32_t n = uint32_t(pan.at) + uint16_t(pan.speed);
    const unsigned carry = n > 0xFFFF ? 1 : 0;
    const unsigned beyond = pan.target < ((n >> 8) & 0xFF) ? 1 : 0;
    if (carry + beyond != 1) {
        pan.at = static_cast<uint16_t>(n);
        return false;
    }
    const uint8_t oldTarget = pan.target;
    // Swings back and forth: with target 24 and step -16 the next target is 8, and the step, now
    // +16, leads back to 24 after that.
    if (pan.mode == 0) {
        const int8_t oldStep = pan.step;
        pan.step = static_cast<int8_t>(-pan.step);
        pan.speed = static_cast<int16_t>(-pan.speed);
        pan.target = static_cast<uint8_t>(pan.target + oldStep);
    } else if (pan.mode == 2 && pan.target != (pan.speed >= 0 ? 32 : 0)) {
        // The first target is passed on the way to the edge, 32 or 0. The edge must be chosen
        // before speed2 replaces the speed that gives the direction.
        pan.target = pan.speed >= 0 ? 32 : 0;
        pan.speed = pan.speed2;
    } else {
        pan.mode = 0xFF;
    }
    // Snaps to the target just reached, not the new one, and keeps the fraction.
    pan.at = static_cast<uint16_t>((oldTarget << 8) | (n & 0xFF));
    return true;
}

// Runs one tick of a voice: pan, LFO, glide and envelope advance first, then volume and pitch go
// out. The returns in between skip the remaining writes, though the pan has already been written.
void SoundDriver::Update(Track& t) {
    const unsigned v = voice;
    const uint32_t old = pending;
    pending += 400;
    if (t.pan.mode != 0xFF) {
        MovePan(t.pan);
        WritePan(static_cast<uint8_t>(0x80 + v), t.pan.at, old + 500, true);
        pending = 720;
    } else {
        pending = old + 1120;
    }

    const uint32_t phase = uint32_t(t.lfoPhase) + t.lfoRate;
    // Bits 6 and 7 of the flags form a two-bit count of phase wraps. Bit 6 turns the ramp downward
    // and bit 7 subtracts the vibrato, so four wraps make one full swing above and below the note.
    if (phase > 0xFFFF) t.flags = static_cast<uint8_t>(t.flags + 0x40);
    t.lfoPhase = static_cast<uint16_t>(phase);

    if (t.glide == 1) {
        t.glide = 0;
    } else if (t.glide == 0xFF) {
        const int32_t p = int32_t(t.notePitch) + t.glideStep;
        const int32_t goal = t.lastNote;
        if (p == goal || (t.glideStep >= 0 ? p > goal : p < goal)) {
            t.notePitch = t.lastNote;
            // The value 1 lasts until the next tick, so the pitch test below still passes now and
            // the exact final pitch gets written.
            t.glide = 1;
        } else {
            t.notePitch = static_cast<uint16_t>(p);
        }
    }

    switch (t.envelope) {
        case 0: {
            const uint32_t sum = uint32_t(t.level) + t.rate;
            if (sum > 0xFFFF) {
                t.level = 0xFFFF;
                t.envelope = 1;
                t.rate = Word8(kEnvelopeRates, t.decay);
            } else {
                t.level = static_cast<uint16_t>(sum);
            }
            break;
        }
        case 1:
            // Signed arithmetic lets a rate larger than the level go negative instead of wrapping
            // to a high level.
            if (int32_t(t.level) - int32_t(t.rate) > int32_t(t.sustain)) {
                t.level = static_cast<uint16_t>(t.level - t.rate);
            } else if (t.sustain == 0) {
                t.envelope = 5;
                t.level = 0;
            } else {
                t.envelope = 3;
                t.level = t.sustain;
                t.rate = Word8(kEnvelopeRates, t.sustainRate);
            }
            break;
        case 3:
        case 4:
            if (t.rate < t.level) {
                t.level = static_cast<uint16_t>(t.level - t.rate);
            } else {
                // This tick still writes the volume 0 if the voice is not taken; from the next one
                // the default case returns early.
                t.envelope = 5;
                t.level = 0;
            }
            break;
        default:  // 2 and 5, and anything a damaged state holds
            t.flags &= ~1;
            return;
    }
    // A taken voice keeps its envelope, LFO and glide moving but writes no volume or pitch.
    if (voiceTaken) {
        t.flags &= ~1;
        return;
    }

    const uint32_t u = (t.flags & 0x40) ? uint16_t(~t.lfoPhase) : t.lfoPhase;
    uint32_t level = t.level;
    if (t.state & 0x80) {
        if (t.flags & 8) {
            const uint32_t factor = 0xFFFF - ((uint32_t(t.tremolo) * u) >> 16);
            level = (level * factor) >> 16;
            pending += 17 * (Bits(u) + Bits(factor)) + 1320;
        }
        if (musicPass && state.musicFade != 0) {
            pending += MulCost(level);
            level = (level * state.musicFadeLevel) >> 16;
        }
    }
    if (state.masterFade != 0) {
        pending += MulCost(level);
        level = (level * state.masterFadeLevel) >> 16;
    }
    pending += MulCost(level);
    Emit(Reg(v, 6), static_cast<uint16_t>((uint32_t(t.volume) * level) >> 16), pending + 100);

    uint32_t q;
    if (t.flags & 4) {
        const uint32_t depth = (uint32_t(t.vibrato) * u) >> 16;
        q = (t.flags & 0x80) ? t.notePitch - depth : t.notePitch + depth;
        // Assigned, not added: the volume write above has already been handed the cycles gathered
        // so far.
        pending = MulCost(u, 1440);
    } else if ((t.flags & 1) || t.glide != 0) {
        q = t.notePitch;
        pending = 780;
    } else {
        return;
    }
    // The high byte is the note and the low byte a fraction of 256 steps; the mask makes negative
    // offsets wrap.
    uint32_t p = t.root * 256u + t.noteOffset + q;
    if (t.flags & 2) p += static_cast<uint32_t>(state.pitchOffset);
    p &= 0xFFFF;
    const uint32_t n = p >> 8;
    const uint32_t f = p & 0xFF;
    // Folds every note into 0..107: 108..191 become 0..83, and the wrapped values 192..255 become
    // 44..107.
    const uint32_t i = n <= 107 ? n : (n <= 191 ? n - 108 : n - 148);
    uint32_t fine = 0;
    if (kOctaveShifts + i < programSize) {
        // The shift comes from the data: past 15 it leaves nothing of 16 bits.
        const uint32_t s = std::min<uint32_t>(Byte(kOctaveShifts + i), 16);
        // Picks a row of 256 fine steps by the distance from the first note of the group: distance
        // 3 and fraction 0x80 read offset 896.
        const uint32_t first = Byte(kOctaveFirst + Byte(kOctaveShifts + i));
        fine = uint32_t(Byte(kFinePitch + ((i - first) & 0xFF) * 256 + f)) << s;
    }
    Emit(Reg(v, 2), static_cast<uint16_t>(Word(kCoarsePitch + 2 * i) + fine), pending + 100);
    t.flags &= ~1;
}

}  // namespace arcrun
