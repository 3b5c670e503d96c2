// Sound driver: music and effect tracks and their sequence byte code.
#include <algorithm>
#include <cstring>

#include "board/driver/driver.h"
#include "board/driver/driver_tables.h"

namespace arcrun {

namespace {

using namespace driver_tables;


// Opcodes a single call may run before the track is taken to be stuck.
constexpr unsigned kOpcodeCap = 100000;

// Sequence places wrap at 24 bits; Byte does the check against the real image size.
constexpr uint32_t kOffsetMask = 0xFFFFFF;

// Transposes are kept within -64..63 as the program does it: by the sum's
// byte pattern, not by saturation of the true sum.
int8_t Clamp(int sum) {
    // Sums outside a signed byte wrap before the test: 127 + 63 = 190 is 0xBE and gives -64, while
    // -128 - 64 = -192 is 0x40 and gives 63.
    const uint8_t s = static_cast<uint8_t>(sum);
    if (s >= 0x40 && s <= 0x7F) return 0x3F;
    if (s >= 0x80 && s <= 0xBF) return static_cast<int8_t>(0xC0);
    return static_cast<int8_t>(s);
}

}  // namespace

// Gives a track its defaults without touching the chip. The zeroed time makes the first CountDown
// read the sequence at once, and start is kept for the opcodes that return to the beginning.
void SoundDriver::StartTrack(Track& t, uint16_t offset, uint8_t priority) {
    std::memset(&t, 0, sizeof t);
    t.state = 0xFF;
    t.priority = priority;
    t.flags = 0x20;
    // A high byte of 0xFF means no earlier note, which keeps the first note from gliding.
    t.lastNote = 0xFF00;
    t.velocity = 0x60;
    t.instruments = Word(kInstrumentBases);
    t.envelope = 5;
    // Instrument numbers are cut to 15 bits, so this matches none of them and the first Instrument
    // call always sees a change.
    t.sample = 0xFF00;
    t.pan.mode = 0xFF;
    t.pan.at = 0x1000;
    t.place = t.start = (state.entry + offset) & kOffsetMask;
}

// Replaces all 16 music tracks from a table of big-endian offsets, where zero leaves the voice
// without music. A voice held by an effect gets its new track but no chip writes; EndEffect brings
// the chip up to date later.
void SoundDriver::StartMusic(uint32_t offset) {
    for (unsigned v = 0; v < 16; ++v) {
        voice = static_cast<uint8_t>(v);
        Track& m = Music(v);
        const bool wasActive = m.state != 0;
        m.state = 0;
        const uint32_t at = offset + 2 * v;
        if (!ZeroOffset(at)) {
            StartTrack(m, BigWord(at), 0);
            pending += 3200;
        }
        if (Effect(v).state != 0) {
            pending += 150;
        } else {
            // The pan value is 0x110 plus the position, so 0x120 is the centre, 16.
            Emit(static_cast<uint8_t>(0x80 + v), 0x120, pending + 700);
            if (wasActive) Silence(v);
        }
    }
    state.musicFade = 0;
    // With tempo and offset both zero a waiting track stands still, so the sequence has to set the
    // tempo with 0xC1 before its first wait.
    state.musicTempo = 0;
    state.tempoOffset = 0;
    state.pitchOffset = 0;
}

// Starts an effect on each voice that has a nonzero offset and whose running effect has no higher
// priority. The voices go in rising order, so a track listed for voice v + 1 replaces the stereo
// copy that voice v has just placed there, their priorities being equal.
void SoundDriver::StartEffect(uint32_t offset, uint8_t priority, const uint8_t* block) {
    lastPriority = priority;
    for (unsigned v = 0; v < 16; ++v) {
        voice = static_cast<uint8_t>(v);
        const uint32_t before = pending;
        pending += 150;
        const uint32_t at = offset + 2 * v;
        Track& e = Effect(v);
        if (ZeroOffset(at) || priority < e.priority) continue;
        StartTrack(e, BigWord(at), priority);
        pending = before + 3350;
        PlaceEffect(e, block);
    }
}

// Turns block bytes 6 to 12 (mode, position, width, two big-endian speeds) into a pan. It returns
// true only for mode 7, where the caller must make the mirrored partner. Position and both limits
// stay within 0 to 32: position 28 with width 8 gives 20 and 32.
bool SoundDriver::SetUpPan(Pan& pan, const uint8_t* block) {
    const uint8_t w = std::min<uint8_t>(block[8], 32);
    const uint8_t p = std::min<uint8_t>(block[7], 32);
    const uint8_t lo = p > w ? uint8_t(p - w) : 0;
    const uint8_t hi = std::min<uint8_t>(uint8_t(p + w), 32);
    const int16_t s = static_cast<int16_t>((block[9] << 8) | block[10]);
    const int16_t s2 = static_cast<int16_t>((block[11] << 8) | block[12]);
    // An effect starting right of the centre moves left first in the bouncing modes, hence the
    // negated speed there.
    const bool right = block[7] > 16;
    const uint8_t mode = block[6];
    if (mode == 0 || mode >= 8) {
        pan.mode = 0xFF;
        // A still pan keeps the fraction it had; the moving modes start from a whole position.
        pan.at = static_cast<uint16_t>((p << 8) | (pan.at & 0xFF));
        return false;
    }
    pan.at = static_cast<uint16_t>(p << 8);
    switch (mode) {
        case 1:
            pan.mode = 0;
            // Target plus step is the opposite end of the swing: 0 + 32 or 32 - 32. In mode 2 it
            // leads back to the starting position as long as the limit was not cut off.
            pan.step = right ? 32 : -32;
            pan.target = right ? 0 : 32;
            pan.speed = static_cast<int16_t>(right ? -s : s);
            break;
        case 2:
            pan.mode = 0;
            pan.step = static_cast<int8_t>(right ? w : -w);
            pan.target = right ? lo : hi;
            pan.speed = static_cast<int16_t>(right ? -s : s);
            break;
        case 3:
        case 7:
            pan.mode = 1;
            pan.target = hi;
            pan.speed = s;
            break;
        case 4:
            pan.mode = 1;
            pan.target = lo;
            pan.speed = static_cast<int16_t>(-s);
            break;
        case 5:
            pan.mode = 2;
            pan.target = hi;
            pan.speed = s;
            pan.speed2 = s2;
            break;
        case 6:
            pan.mode = 2;
            pan.target = lo;
            pan.speed = static_cast<int16_t>(-s);
            pan.speed2 = static_cast<int16_t>(-s2);
            break;
    }
    return mode == 7;
}

// Expects voice, lastPriority and the rest of the track to be set already, because a stereo effect
// is cloned whole onto the next voice, with voice 15 wrapping to 0. The clone plays the same
// material towards the lower limit, 4 ticks later, and SequenceTick does its pan write and
// silencing when the delay runs out.
void SoundDriver::PlaceEffect(Track& t, const uint8_t* block) {
    const unsigned v = voice;
    if (SetUpPan(t.pan, block)) {
        Track& partner = Effect(v + 1);
        if (lastPriority >= partner.priority) {
            partner = t;
            const uint8_t p = std::min<uint8_t>(block[7], 32);
            const uint8_t w = std::min<uint8_t>(block[8], 32);
            partner.pan.target = p > w ? uint8_t(p - w) : 0;
            partner.pan.speed = static_cast<int16_t>(-((block[9] << 8) | block[10]));
            partner.pan.delay = 4;
        }
    }
    WritePan(static_cast<uint8_t>(0x80 + v), t.pan.at, pending + 100, true);
    Silence(v);
}

// Runs the effect before the music on each voice, because the effect's outcome decides voiceTaken.
// Music under an effect keeps reading its sequence so that it stays in time, but leaves out its
// key-ons and sample changes.
void SoundDriver::SequenceTick() {
    for (unsigned v = 0; v < 16; ++v) {
        voice = static_cast<uint8_t>(v);
        musicPass = false;
        // Has to be false while the effect itself runs, or Note and Instrument would hold back the
        // effect's own chip writes.
        voiceTaken = false;
        pending += 150;
        Track& e = Effect(v);
        if (e.state != 0) {
            // A delayed partner leaves the voice to the music. On the tick its delay reaches 0 it
            // claims the voice, and its sequence or sample begins on the next tick.
            if (e.pan.delay != 0) {
                if (--e.pan.delay == 0) {
                    WritePan(static_cast<uint8_t>(0x80 + v), e.pan.at, pending + 100, true);
                    Silence(v);
                    voiceTaken = true;
                }
            } else {
                if (e.state & 0x80)
                    RunSequence(e, e.tempo);
                else if (e.state == 1)
                    RunSample(e);
                // Read after the run: an effect that has just ended frees the voice for the music
                // in this same tick.
                voiceTaken = e.state != 0;
            }
        }
        Track& m = Music(v);
        if (m.state != 0) {
            musicPass = true;
            // The offset applies to the whole of the music, so every active music track has its
            // pitch marked for renewal on each tick.
            if (state.pitchOffset != 0) m.flags |= 1;
            pending += 350;
            CountDown(m, static_cast<uint16_t>(state.musicTempo + state.tempoOffset));
        }
    }
    Fades();
}

void SoundDriver::RunSequence(Track& t, uint16_t step) {
    pending += 350;
    CountDown(t, step);
}

// Takes one step off the gate and the wait, which run separately: the gate starts the release, the
// wait decides when the sequence is read again. A gate of 0 means nothing is left to release.
void SoundDriver::CountDown(Track& t, uint16_t step) {
    if (t.time == 0) {
        ReadSequence(t);
        return;
    }
    if (t.gate != 0) {
        if (step < t.gate) {
            t.gate -= step;
        } else {
            if (t.envelope != 5) {
                t.envelope = 4;
                t.rate = Word8(kEnvelopeRates, t.release);
            }
            t.gate = 0;
        }
    }
    const bool more = int32_t(step) < t.time;
    // The overshoot is kept and comes off the next wait: time 100 less step 256 is -156, and a
    // wait of 2 units then gives 512 - 156 = 356. Clearing it would make tracks drift.
    t.time = static_cast<int32_t>(static_cast<uint32_t>(t.time) - step);
    if (more)
        Update(t);
    else
        ReadSequence(t);
}

void SoundDriver::SetNoteOffset(Track& t) {
    // The high byte counts notes: transpose 2, shift -3 and fine 16 with no detune give -256 + 16
    // = -240, stored as 0xFF10.
    t.noteOffset = static_cast<uint16_t>(Clamp(t.transpose + t.shift) * 256 + t.fine + t.detune);
}

// Vibrato (4) and tremolo (8) are flagged only while both their depth and the LFO rate are
// nonzero, so this must run after a change to any of the three. Flag 1 marks the pitch as due.
void SoundDriver::ModulationFlags(Track& t, bool pitch) {
    t.flags &= ~0x0C;
    if (t.lfoRate != 0) {
        if (t.vibrato != 0) t.flags |= 4;
        if (t.tremolo != 0) t.flags |= 8;
    }
    if (pitch) t.flags |= 1;
}

void SoundDriver::EndTrack(Track& t) {
    if (IsMusic(t)) {
        t.state = 0;
        // If an effect holds the voice, silencing it here would cut off the effect.
        if (!voiceTaken) Silence(voice);
    } else {
        EndEffect(t);
    }
}

// Frees the voice and hands it back to a music track that is still active. The effect has
// overwritten the chip's sample and pan, so both are written again from the music track's own
// fields.
void SoundDriver::EndEffect(Track& t) {
    const unsigned v = voice;
    t.state = 0;
    t.priority = 0;
    Silence(v);
    Track& m = Music(v);
    if (m.state == 0) return;
    SetSample(m, m.sample);
    pending += 450;
    WritePan(static_cast<uint8_t>(0x80 + v), m.pan.at, pending + 100, false);
    // Flag 2 comes from bit 15 of the instrument's sample number. Such a sample is keyed again in
    // the middle of its note; others stay off until the next note.
    if (m.flags & 2)
        KeyOn(m);
    else
        m.envelope = 5;
}

void SoundDriver::Instrument(Track& t, uint8_t n) {
    const uint32_t at = t.instruments + 8u * n;
    uint16_t number = Word(at);
    if (number & 0x8000) {
        t.flags |= 2;
        number &= 0x7FFF;
    }
    t.fine = static_cast<int8_t>(Byte(at + 2));
    t.attack = Byte(at + 3);
    t.decay = Byte(at + 4);
    t.sustain = Word8(kSustainLevels, Byte(at + 5));
    t.sustainRate = Byte(at + 6);
    t.release = Byte(at + 7);
    if (number != t.sample) {
        // Remembered even while an effect has the voice, since EndEffect loads the sample from
        // this field.
        t.sample = number;
        if (!voiceTaken) SetSample(t, number);
    }
    t.envelope = 5;
    t.flags |= 1;
    SetNoteOffset(t);
}

// Reads the pitch byte and length that follow a note opcode, whose low six bits arrive as code and
// select the attack factor and note level. Track fields are updated even when voiceTaken holds
// back the key-on.
void SoundDriver::Note(Track& t, uint8_t code) {
    const uint8_t b = Byte(t.place);
    t.place = (t.place + 1) & kOffsetMask;
    const uint8_t note = b & 0x7F;
    const uint16_t target = static_cast<uint16_t>(note << 8);
    t.glide = 0;
    uint16_t from = target;
    // A glide needs a step, an earlier note and a different pitch. It starts from the earlier
    // note, and the step's sign is turned towards the new one.
    if ((t.glideStep & 0xFF) != 0 && (t.lastNote >> 8) != 0xFF && note != (t.lastNote >> 8)) {
        const bool up = target > t.lastNote;
        if ((up && t.glideStep < 0) || (!up && t.glideStep > 0)) t.glideStep = static_cast<int16_t>(-t.glideStep);
        t.glide = 0xFF;
        from = t.lastNote;
    }
    t.notePitch = from;
    t.lastNote = target;

    // Flag 0x10 was left by a tied note: pitch and level change, but the sample is not keyed again
    // and the envelope runs on.
    if (!(t.flags & 0x10)) {
        if (t.flags & 0x20) {
            t.flags &= 0x3F;
            t.lfoPhase = 0;
        }
        if (!voiceTaken) KeyOn(t);
        t.envelope = 0;
        t.level = 0;
        const uint16_t a = Word(kAttackFactors + ((4u * code) & 0xFF));
        // The factor scales the attack rate as a fraction of 65536: 0x8000 halves a rate of 0x0200
        // to 0x0100.
        t.rate = static_cast<uint16_t>((uint32_t(a) * Word8(kAttackRates, t.attack)) >> 16);
        pending += MulCost(a);
    }
    t.noteLevel = Word(kLevels + ((4u * code) & 0xFF));

    // Length: 7-bit groups up to and with the first byte below 0x80. Past
    // the image every byte reads 0xFF, so the number stops at the image's end.
    uint32_t g = 0;
    for (uint32_t n = 0; t.place < programSize && n <= kOffsetMask; ++n) {
        const uint8_t x = Byte(t.place);
        t.place = (t.place + 1) & kOffsetMask;
        // Bytes 0x81 0x00 give 128, a gate of 32768. The 23-bit limit keeps the value times 256
        // within 31 bits.
        g = ((g << 7) | (x & 0x7F)) & 0x7FFFFF;
        if (x < 0x80) break;
    }
    t.gate = g * 256;
    t.flags = static_cast<uint8_t>((t.flags & 0xEE) | 1);
    // Bit 7 of the pitch byte ties this note to the next. The length bytes have still been
    // consumed, but a gate of 0 keeps CountDown from releasing the note.
    if (b & 0x80) {
        t.gate = 0;
        t.flags |= 0x11;
    }
    SetVolume(t);
}

// Runs opcodes, which take no sequence time, until a wait or the end of the track.
void SoundDriver::ReadSequence(Track& t) {
    const bool music = IsMusic(t);
    for (unsigned count = 0; count < kOpcodeCap; ++count) {
        const uint8_t op = Byte(t.place);
        if (op < 0x80) {
            // Offsets wrap at 24 bits: a run of small bytes ends at the
            // image's end, or after one lap of an image that large.
            uint32_t wait = 0;
            for (uint32_t k = 0; Byte(t.place) < 0x80 && k <= kOffsetMask; ++k) {
                // Waits end the opposite way to note lengths: bytes below 0x80 are joined until a
                // larger one, which is left as the next opcode. 0x01 0x00 gives 128 units.
                wait = ((wait << 7) | Byte(t.place)) & 0x7FFFFF;
                t.place = (t.place + 1) & kOffsetMask;
            }
            t.time = static_cast<int32_t>(static_cast<uint32_t>(t.time) + wait * 256);
            pending += 250;
            Update(t);
            return;
        }
        t.place = (t.place + 1) & kOffsetMask;
        if (op < 0xC0) {
            pending += 700;
            Note(t, static_cast<uint8_t>(op - 0x80));
            continue;
        }
        const uint32_t old = pending;
        pending += 250;
        // Operands: n is one byte, w a big-endian word.
        const uint8_t n = Byte(t.place);
        const uint16_t w = BigWord(t.place);
        const uint32_t afterByte = (t.place + 1) & kOffsetMask;
        const uint32_t afterWord = (t.place + 2) & kOffsetMask;
        // Signed and counted from the byte after the operand, so 0xFFFD (-3) leads back to the
        // opcode itself.
        const uint32_t jump = (afterWord + static_cast<uint32_t>(static_cast<int16_t>(w))) & kOffsetMask;
        switch (op) {
            case 0xC0: break;
            case 0xC1:
                if (music)
                    state.musicTempo = w;
                else
                    t.tempo = w;
                t.place = afterWord;
                break;
            case 0xC2:
                t.instruments = Word8(kInstrumentBases, n);
                t.place = afterByte;
                break;
            case 0xC3:
                // The byte acts as a signed index into a table of magnitudes: 1 adds entry 1 and
                // 255 subtracts it.
                if (n <= 127)
                    t.detune = static_cast<int16_t>(Word(kDetunes + 2 * n));
                else if (n == 128)
                    t.detune = static_cast<int16_t>(-Word(kDetunes + 256));
                else
                    t.detune = static_cast<int16_t>(-Word(kDetunes + 2 * (256 - n)));
                SetNoteOffset(t);
                t.flags |= 1;
                t.place = afterByte;
                break;
            case 0xC4:
                t.place = afterByte;
                Instrument(t, n);
                break;
            case 0xC5:
                t.vibrato = Word(kVibratoDepths + 2 * n);
                ModulationFlags(t, true);
                t.place = afterByte;
                break;
            case 0xC6:
                t.baseVolume = Word8(kBaseVolumes, n);
                t.place = afterByte;
                SetVolume(t);
                break;
            case 0xC7:
                t.place = afterByte;
                if (music) {
                    // 64 becomes the centre, 16, and 0x7F is raised to 32 because the shift alone
                    // stops at 31. An effect skips the byte, as its pan comes from the command
                    // block.
                    const uint8_t position = n == 0x7F ? 32 : (n >> 2) & 0x1F;
                    t.pan.at = static_cast<uint16_t>((position << 8) | (t.pan.at & 0xFF));
                    if (!voiceTaken) {
                        pending = old + 700;
                        Emit(static_cast<uint8_t>(0x80 + voice), state.stereo ? position + 0x110 : 0x120, old + 800);
                    }
                }
                break;
            case 0xC8:
                t.velocity = n;
                t.place = afterByte;
                SetVolume(t);
                break;
            case 0xC9: {
                // Only the low byte is replaced, following the current sign: an operand of 3
                // stores 6, or 0xFA when the step is negative.
                const uint8_t low = static_cast<uint8_t>(t.glideStep < 0 ? -2 * n : 2 * n);
                t.glideStep = static_cast<int16_t>((t.glideStep & 0xFF00) | low);
                t.place = afterByte;
                break;
            }
            case 0xCA:
                // State 0x80 marks the second time through. From then on 0xCB ends the track and
                // 0xCD takes its jump, which also removes the mark; on the first pass both are
                // passed over.
                t.state = 0x80;
                t.place = t.start;
                break;
            case 0xCB:
                if (t.state == 0x80) {
                    EndTrack(t);
                    return;
                }
                break;
            case 0xCC:
                t.state = 0x80;
                t.place = jump;
                break;
            case 0xCD:
                if (t.state == 0x80) {
                    t.state = 0xFF;
                    t.place = jump;
                } else {
                    t.place = afterWord;
                }
                break;
            case 0xCE: t.place = jump; break;
            case 0xCF:
                // Continues from the start of another track. Numbers above 15 mean music tracks
                // even from an effect, so 18 is music track 2.
                t.place = (music || n > 15) ? Music(n).start : Effect(n).start;
                break;
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3: t.loops[op - 0xD0] = t.place; break;
            case 0xD4:
            case 0xD5:
            case 0xD6:
            case 0xD7: {
                const unsigned k = op - 0xD4;
                if (n == 0) {
                    t.place = t.loops[k];
                    break;
                }
                // A counter at 0 wraps to 0xFF, which shows that the loop is new and loads n. With
                // n = 2 the body plays three times: load, 2 to 1, then 1 to 0 and on. An n above
                // 128 keeps reloading and never finishes.
                const uint8_t r = --t.counters[k];
                if (r == 0) {
                    t.place = afterByte;
                } else {
                    if (r & 0x80) t.counters[k] = n;
                    t.place = t.loops[k];
                }
                break;
            }
            case 0xD8:
            case 0xD9:
            case 0xDA:
            case 0xDB: {
                const unsigned k = op - 0xD8;
                // A counter of 1 means the last pass, so this leaves the loop early. The counter
                // is cleared so that the loop starts afresh next time.
                if (t.counters[k] == 1) {
                    t.counters[k] = 0;
                    t.place = jump;
                } else {
                    t.place = afterWord;
                }
                break;
            }
            case 0xDC:
                t.transpose = static_cast<int8_t>(n);
                SetNoteOffset(t);
                t.flags |= 1;
                t.place = afterByte;
                break;
            case 0xDD:
                t.shift = Clamp(t.shift + static_cast<int8_t>(n));
                SetNoteOffset(t);
                t.flags |= 1;
                t.place = afterByte;
                break;
            case 0xDE:
                t.volumeOffset = static_cast<int8_t>(n);
                t.place = afterByte;
                SetVolume(t);
                break;
            case 0xDF:
                t.volumeShift = Clamp(t.volumeShift + static_cast<int8_t>(n));
                t.place = afterByte;
                SetVolume(t);
                break;
            case 0xE0:
                t.flags = static_cast<uint8_t>((t.flags & ~0x20) | ((n & 1) << 5));
                t.place = afterByte;
                break;
            case 0xE1:
                t.lfoRate = Word8(kLfoRates, n);
                ModulationFlags(t, true);
                t.place = afterByte;
                break;
            case 0xE2:
                t.tremolo = Word(kTremoloDepths + 2 * n);
                ModulationFlags(t, false);
                t.place = afterByte;
                break;
            case 0xE3:
                t.priority = n;
                t.place = afterByte;
                break;
            case 0xE4: {
                bool first = true;
                // A smaller value than the previous one needs the extra write to 0xE3 first. That
                // write then carries the elapsed cycles, leaving 100 for the second.
                if (w < state.lastEchoDelay) {
                    Emit(0xE3, 0, old + 350);
                    first = false;
                }
                state.lastEchoDelay = w;
                Emit(0xD9, w, first ? old + 350 : 100);
                t.place = afterWord;
                break;
            }
            case 0xE5:
                Emit(0x93, w, old + 350);
                t.place = afterWord;
                break;
            case 0xE6:
                t.echo = static_cast<uint16_t>(Word(kBaseVolumes + 2 * n) * 4);
                t.place = afterByte;
                break;
            // Reads beyond the image give 0xFF as well, so a place that has run outside it ends
            // the track here.
            case 0xFF: EndTrack(t); return;
            default: break;  // 0xE7-0xFE do nothing
        }
    }
    // Reached only when the opcode cap runs out, as in a loop without a wait; ending the track
    // keeps the tick from hanging.
    EndTrack(t);
}

}  // namespace arcrun
