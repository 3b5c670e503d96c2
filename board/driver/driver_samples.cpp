// Sound driver: sample effects and the ADPCM channels.
#include <algorithm>
#include <cstring>

#include "board/driver/driver.h"
#include "board/driver/driver_tables.h"

namespace arcrun {

namespace {

using namespace driver_tables;


}  // namespace

// Takes over the voice's effect track from a sample header when the new priority is at least the
// running one, so an equal priority replaces it. Bit 7 of the first byte means endless and the low
// seven bits are the priority. RunSample does the keying on its first tick.
void SoundDriver::StartSample(uint32_t offset, const uint8_t* block) {
    const uint8_t head = Byte(offset);
    lastPriority = head;
    const uint8_t p = head & 0x7F;
    Track& t = Effect(voice);
    if (p < t.priority) return;

    std::memset(&t, 0, sizeof t);
    t.time = BigWord(offset + 1);
    const uint32_t before = pending;
    pending += 3200;
    t.gate = BigWord(offset + 3);

    const uint32_t w1 = Word8(kBaseVolumes, Byte(offset + 5));
    const uint32_t w2 = Word(kLevels + ((2u * state.masterLevel - 128) & 0xFF));
    t.volume = static_cast<uint16_t>((w1 * w2) >> 8);
    pending = before + MulCost(w1, 3860);

    t.sample = BigWord(offset + 6);
    t.notePitch = static_cast<uint16_t>(Byte(offset + 8) << 8);
    // Sign-extended, so it is a fraction of a note below or above notePitch, whose whole note sits
    // in the high byte: 0xFF becomes 0xFFFF, or -1/256.
    t.noteOffset = static_cast<uint16_t>(static_cast<int8_t>(Byte(offset + 9)));
    t.state = 1;
    t.firstTick = 1;
    lastPriority = p;
    t.priority = p;
    t.endless = head >> 7;
    // Must come last: a stereo pan copies the finished track to the next voice, and the copy is
    // allowed by lastPriority.
    PlaceEffect(t, block);
}

void SoundDriver::RunSample(Track& t) {
    pending += 350;
    if (t.firstTick) {
        t.firstTick = 0;
        const bool instrument = t.sample & 0x8000;
        uint16_t number = t.sample;
        if (instrument) {
            // For 0x8203 this reads base 2 of the instrument table and the entry at base + 24, as
            // entries are 8 bytes long.
            const uint32_t base = Word8(kInstrumentBases, (t.sample >> 8) & 0x7F);
            const uint32_t at = base + 8u * (t.sample & 0xFF);
            number = static_cast<uint16_t>((Byte(at + 1) & 0x7F) * 256 + Byte(at));
            t.noteOffset = static_cast<uint16_t>(t.noteOffset + static_cast<int8_t>(Byte(at + 2)));
            t.attack = Byte(at + 3);
            t.rate = Word8(kAttackRates, t.attack);
            t.decay = Byte(at + 4);
            t.sustain = Word8(kSustainLevels, Byte(at + 5));
            t.sustainRate = Byte(at + 6);
            t.release = Byte(at + 7);
            t.level = 0;
        } else {
            t.level = 0xFFFF;
        }
        t.envelope = 0;
        SetSample(t, number);
        KeyOn(t);
        Update(t);
        if (!instrument) {
            // A plain sample keeps the volume and pitch it was keyed with.
            t.envelope = 5;
            t.gate = 0;
        }
        return;
    }
    // An endless effect skips both counters. Otherwise a gate reaching 1 starts the release, while
    // a gate that began at 0 never does.
    if (!t.endless) {
        if (t.gate > 1) {
            --t.gate;
        } else if (t.gate == 1 && t.envelope != 5) {
            t.envelope = 4;
            t.rate = Word8(kEnvelopeRates, t.release);
            t.gate = 0;
        }
        // The keying tick returned earlier and is not counted, so a time of 1 ends on the second
        // run. A time of 0 wraps to 0xFFFF and lasts 65536 counts.
        t.time = (t.time - 1) & 0xFFFF;
        if (t.time == 0) {
            EndEffect(t);
            return;
        }
    }
    Update(t);
}

void SoundDriver::StartAdpcm(uint32_t offset, const uint8_t* block) {
    const unsigned c = voice;
    if (c > 2) return;
    const uint8_t head = Byte(offset);
    lastPriority = head;
    const uint8_t p = head & 0x7F;
    Adpcm& a = state.adpcm[c];
    if (p < a.priority) return;

    std::memset(&a, 0, sizeof a);
    a.repeats = head & 0x80;
    a.starting = 0xFF;
    a.priority = p;

    const uint32_t w1 = Word8(kBaseVolumes, Byte(offset + 1));
    const uint32_t w2 = Word(kLevels + ((2u * state.masterLevel - 128) & 0xFF));
    uint16_t volume = static_cast<uint16_t>(((w1 * w2) >> 8) * 4);
    // The test is on bit 15 after the multiplication by 4: 0x2000 gives 0x8000 and is replaced,
    // 0x1FFF gives 0x7FFC and stays.
    if (volume & 0x8000) volume = 0x7FF4;
    a.volume = volume;
    pending += MulCost(w1);

    const uint32_t at = Word(kSampleTable) + 8u * (BigWord(offset + 2) & 0x1FFF);
    a.bank = Byte(at);
    a.start = Word(at + 2);
    a.end = Word(at + 4);
    // The length is in address units. Equal start and end leave 0, and AdpcmPass then passes the
    // channel over.
    a.left = a.length = static_cast<uint16_t>(a.end - a.start);

    if (SetUpPan(a.pan, block)) {
        Adpcm& partner = state.adpcm[(c + 1) % 3];
        // lastPriority still holds the whole head byte here, so a repeating sample compares as 128
        // or more. Channel 2 takes channel 0 as its partner.
        if (lastPriority >= partner.priority) {
            partner = a;
            const uint8_t pos = std::min<uint8_t>(block[7], 32);
            const uint8_t w = std::min<uint8_t>(block[8], 32);
            partner.pan.target = pos > w ? uint8_t(pos - w) : 0;
            partner.pan.speed = static_cast<int16_t>(-((block[9] << 8) | block[10]));
            partner.pan.delay = 4;
        }
    }
    SilenceAdpcm(c);
}

void SoundDriver::AdpcmPass() {
    for (unsigned c = 0; c < 3; ++c) {
        if (state.adpcm[c].left == 0) continue;
        voice = static_cast<uint8_t>(c);
        RunAdpcm(c);
    }
}

void SoundDriver::RunAdpcm(unsigned c) {
    Adpcm& a = state.adpcm[c];
    const uint32_t o = pending;
    pending += 350;
    if (a.pan.delay != 0) {
        // A partner with delay 4 is silenced on its fourth pass and keyed on its fifth; until then
        // its channel is left alone.
        if (--a.pan.delay == 0) SilenceAdpcm(c);
        return;
    }
    bool key = a.starting != 0;
    if (!key) {
        const uint16_t oldLeft = a.left;
        // Each pass uses up 64 units. A length of 100 goes to 36, and the next pass finds 64 or
        // less and either ends the sample or reloads the length and keys again.
        a.left = oldLeft < 64 ? 0 : static_cast<uint16_t>(oldLeft - 64);
        if (oldLeft <= 64) {
            if (a.repeats == 0) {
                a.priority = 0;
                SilenceAdpcm(c);
                return;
            }
            a.left = a.length;
            key = true;
        }
    }
    bool first = false;
    if (key) {
        Emit(static_cast<uint8_t>(0xCA + 4 * c), a.start, o + 450);
        Emit(static_cast<uint8_t>(0xCB + 4 * c), a.end, 100);
        Emit(static_cast<uint8_t>(0xCC + 4 * c), static_cast<uint16_t>(a.bank | 0x8000), 100);
        uint16_t v = a.volume;
        uint32_t g = 100;
        if (state.masterFade != 0) {
            v = static_cast<uint16_t>((uint32_t(state.masterFadeLevel) * a.volume) >> 16);
            g = MulCost(a.volume, 760);
        }
        pending = g - 100;
        Emit(static_cast<uint8_t>(0xCD + 4 * c), v, g);
        Emit(static_cast<uint8_t>(0xD6 + c), 1, 100);
        first = a.starting != 0;
        a.starting = 0;
    }
    // The first key writes the starting position unmoved. Later passes, repeats included, move the
    // pan first, and a still pan needs no further write.
    if (!first) {
        if (a.pan.mode == 0xFF) return;
        MovePan(a.pan);
    }
    WritePan(static_cast<uint8_t>(0x90 + c), a.pan.at, pending + 100, true);
}

void SoundDriver::SilenceAdpcm(unsigned c) {
    Emit(static_cast<uint8_t>(0xCD + 4 * c), 0, pending + 100);
    Emit(static_cast<uint8_t>(0xD6 + c), 1, 100);
}

void SoundDriver::StopAdpcm() {
    for (unsigned c = 0; c < 3; ++c)
        if (state.adpcm[c].left != 0) SilenceAdpcm(c);
    // Cleared for idle channels too, since a priority left behind would turn away later samples.
    // This follows the silencing because left tells which channels are sounding.
    for (Adpcm& a : state.adpcm) {
        a.priority = 0;
        a.left = 0;
    }
}

}  // namespace arcrun
