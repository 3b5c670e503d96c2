/*
 * Emulates the sound chip: a register file, voices that play 8-bit samples, and an echo, mixed
 * into one stereo pair per Step. A write latches its data through ports 0 and 1, and port 2 then
 * stores it in a register. That clears status, and the next Step that is past the start delay sets
 * it to 0x80 again. A value written to the state register acts later, when Step looks at it.
 */
#include "board/qsound/qsound.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace arcrun {

namespace {

// Square roots keep the power even across the stereo field: entry 0 is 16384, entry 16 is 11585
// and entry 32 is 0.
std::array<uint16_t, 33> MakePan() {
    std::array<uint16_t, 33> t{};
    for (int i = 0; i <= 32; ++i)
        t[i] = static_cast<uint16_t>(std::lround(std::sqrt((32 - i) / 32.0) * 16384.0));
    return t;
}

bool LogWrites() {
    static const bool on = std::getenv("ARCRUN_QSOUND_LOG") != nullptr;
    return on;
}

constexpr int32_t kMixLimit = 0x1FFFFFFF;
// These limits are the 16-bit address range with 12 fraction bits, so a clamped position still
// fits the voice's address after the shift.
constexpr int32_t kPositionMin = -0x8000000;
constexpr int32_t kPositionMax = 0x7FFFFFF;

}  // namespace

const std::array<uint16_t, 33> kPan = MakePan();

// Voices, pans and the echo block go back to power-on values; the data
// latch and the step counter are the caller's business.
void QSound::Initialise(bool alternative) {
    for (Voice& v : voices) v = Voice{0x8000, 0, 0, 0, 0, 0, 0, 0};
    for (uint16_t& p : pans) p = 0x120;
    // Step subtracts 1340 or 1364 from this, so both variants start with an echo of 6 samples.
    echoDelay = alternative ? 1346 : 1370;
    echoFeedback = 0;
    echoLength = 0;
    echoLast = 0;
    for (int16_t& e : echoLine) e = 0;
    echoPosition = 0;
    state = 0;
    status = 0;
    startDelay = 4;
    altEchoBase = alternative;
}

void QSound::Reset() {
    Initialise(false);
    data = 0;
    stepCount = 0;
}

void QSound::Init(bool alternative) { Initialise(alternative); }

void QSound::Write(unsigned port, uint8_t value) {
    switch (port) {
        case 0: data = static_cast<uint16_t>((data & 0x00FF) | (value << 8)); break;
        case 1: data = static_cast<uint16_t>((data & 0xFF00) | value); break;
        case 2:
            WriteRegister(value, data);
            status = 0;
            break;
        default: break;
    }
}

void QSound::WriteRegister(uint8_t reg, uint16_t value) {
    if (LogWrites()) std::fprintf(stderr, "qs %02X %04X\n", reg, value);
    const int16_t s = static_cast<int16_t>(value);
    if (reg < 0x80) {
        const int n = reg >> 3;
        Voice& v = voices[n];
        switch (reg & 7) {
            // The bank register sits one voice early: 0x78 is voice 0's.
            case 0: voices[(n + 1) & 15].bank = value; break;
            case 1: v.address = s; break;
            case 2: v.pitch = value; break;
            case 3: v.phase = value; break;
            case 4: v.loop = s; break;
            case 5: v.end = s; break;
            case 6: v.volume = s; break;
            default: break;
        }
        return;
    }
    if (reg < 0x90) {
        pans[reg - 0x80] = value;
    } else if (reg == 0x93) {
        echoFeedback = s;
    } else if (reg >= 0xBA && reg < 0xBA + kVoices) {
        voices[reg - 0xBA].echo = s;
    } else if (reg == 0xD9) {
        echoDelay = value;
    } else if (reg == 0xE3) {
        state = value;
    }
}

void QSound::Step(int16_t out[2]) {
    // The first four steps after a restart are silent and leave status at 0.
    if (startDelay != 0) {
        --startDelay;
        out[0] = out[1] = 0;
        return;
    }
    status = 0x80;

    const int32_t d = static_cast<int32_t>(echoDelay) - (altEchoBase ? 1340 : 1364);
    echoLength = static_cast<int16_t>(d < 0 ? 0 : (d > kEchoSize ? kEchoSize : d));

    // Sums wrap as 32-bit values; unsigned arithmetic keeps that defined.
    uint32_t echoIn = 0;
    uint32_t left = 0;
    uint32_t right = 0;
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[i];
        // The bank gives the upper address bits. An address past the end of the sample data plays
        // as silence.
        const size_t a = (static_cast<size_t>(v.bank & 0x7FFF) << 16) | static_cast<uint16_t>(v.address);
        const int32_t s = a < sampleSize ? static_cast<int8_t>(samples[a]) * 256 : 0;
        const int16_t o = static_cast<int16_t>((s * v.volume) >> 14);

        echoIn += static_cast<uint32_t>(v.echo * o) * 4u;

        // The position has 12 fraction bits, so a pitch of 0x1000 moves one sample per step and
        // 0x800 half a sample.
        int32_t p = v.address * 4096 + (v.phase >> 4) + v.pitch;
        // The loop value is a distance back, not an address: with end 0x2000 and loop 0x100, a
        // voice reaching 0x2000 goes on at 0x1F00. Subtracting keeps the fraction, so the pitch
        // stays even over the jump.
        if ((p >> 12) >= v.end) p -= v.loop * 4096;
        if (p < kPositionMin) p = kPositionMin;
        if (p > kPositionMax) p = kPositionMax;
        v.address = static_cast<int16_t>(p >> 12);
        v.phase = static_cast<uint16_t>(static_cast<uint32_t>(p) << 4);

        // 0x110 is fully left, 0x120 the middle and 0x130 fully right; values outside are held at
        // the nearer side.
        int k = pans[i] - 0x110;
        k = k < 0 ? 0 : (k > 32 ? 32 : k);
        left += static_cast<uint32_t>(o * kPan[k]);
        right += static_cast<uint32_t>(o * kPan[32 - k]);
    }

    int32_t echoOut = 0;
    if (d > 0) {
        int pos = echoPosition;
        // If the echo was just shortened, the position may lie past the new length. It is used
        // once more and then returns to 0.
        if (pos < 0 || pos >= kEchoSize) pos = 0;
        const int16_t x = echoLine[pos];
        // Averaging two neighbouring samples softens the echo, more with each pass through the
        // feedback.
        const int32_t avg = (x + echoLast) >> 1;
        echoLast = x;
        const uint32_t fed = echoIn + static_cast<uint32_t>(echoFeedback * avg) * 4u;
        echoLine[pos] = static_cast<int16_t>(static_cast<int32_t>(fed) >> 16);
        ++pos;
        if (pos >= echoLength) pos = 0;
        echoPosition = static_cast<int16_t>(pos);
        echoOut = avg * 16384;
    }
    left += static_cast<uint32_t>(echoOut);
    right += static_cast<uint32_t>(echoOut);

    const uint32_t sums[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        int32_t m = static_cast<int32_t>(sums[c]);
        // Limiting before the rounding constant is added keeps that sum from overflowing. The
        // second limit sets the output range: 0x10000000 shifts down to 32768 and comes out as
        // 32767.
        m = m < -kMixLimit ? -kMixLimit : (m > kMixLimit ? kMixLimit : m);
        m = (m + 0x1000) >> 13;
        // -32768 is never produced: the range is symmetric.
        m = m < -32767 ? -32767 : (m > 32767 ? 32767 : m);
        out[c] = static_cast<int16_t>(m);
    }

    // The state register is looked at on every sixth step that makes sound. Initialise clears it,
    // so one request restarts the chip once.
    if (++stepCount > 5) {
        stepCount = 0;
        if (state == 0x288)
            Initialise(false);
        else if (state == 0x61A)
            Initialise(true);
    }
}

}  // namespace arcrun
