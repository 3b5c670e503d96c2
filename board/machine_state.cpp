// The board's saved state: its own fields and, in a fixed order, the
// sections of the processors, chips, EEPROM and music request tracker.
// Loading never trusts the body: memories keep their sizes, and every value
// that indexes a memory or drives a loop is brought back into the range the
// board itself keeps it in (a body with such a value is refused).
#include <algorithm>

#include "board/machine.h"

namespace arcrun {

namespace {

// Bodies before these versions lack the tracker section and the pending
// palette copy. Version 0 is the current layout.
constexpr uint32_t kTrackerVersion = 6;
constexpr uint32_t kPaletteDmaVersion = 7;

bool Has(const Archive& ar, uint32_t since) { return ar.version == 0 || ar.version >= since; }

// A RAM image as a sized vector whose size never changes: the processors and
// translated code reach these memories by fixed offsets. A stored size that
// differs refuses the body and leaves the memory as it was.
void FixedVector(Archive& ar, std::vector<uint8_t>& v) {
    uint64_t size = v.size();
    if (ar.saving) {
        ar.Value(size);
        ar.Bytes(v.data(), size);
        return;
    }
    const uint64_t before = ar.pos;
    ar.Value(size);
    if (ar.pos == before) return;  // the short read has cleared ok
    if (size != v.size()) {
        ar.ok = false;
        return;
    }
    ar.Bytes(v.data(), size);
}

// Keeps a loaded value within [0, limit]; a value beyond it refuses the body.
template <typename T>
void Bound(Archive& ar, T& v, T limit) {
    if (v > limit) {
        v = limit;
        ar.ok = false;
    }
}

void BoundMask(Archive& ar, uint16_t& v, uint16_t mask) {
    if (v & ~mask) {
        v &= mask;
        ar.ok = false;
    }
}

// Clocks beyond these are never reached by a running board (centuries of
// 68000 time; years of Z80 time, where the sample formula stays exact), and
// keeping them below means no sum or product of them can wrap.
constexpr uint64_t kMaxCpuClock = uint64_t(1) << 56;
constexpr uint64_t kMaxSoundClock = uint64_t(1) << 49;

// How far the sound side's clocks may stand apart in a body the board wrote:
// a generous frame of Z80 cycles (a slice may overrun its end by a block).
constexpr uint64_t kSoundSlack = uint64_t(Machine::kLines) * Machine::kLineZ80Cycles;

// Samples due before kMaxSoundClock; SampleTime of these cannot wrap.
constexpr uint64_t kMaxSamples =
    kMaxSoundClock / Machine::kZ80Clock * Machine::kSampleRate + Machine::kSampleRate;

// Room for the processors, the sound chip and driver, the tracker, the
// board's own fields and the game's part after the board: all small.
constexpr size_t kSmallPartsBytes = 32 * 1024;

size_t SavedBytesBound(const Machine& m) {
    return m.workRam.size() + m.videoRam.size() + m.objectRam.size() + m.extraRam.size() + sizeof m.sharedRam +
           sizeof m.z80Ram + sizeof m.video.palette + sizeof m.video.objects +
           m.driverQueue.size() * sizeof(ChipWrite) + kSmallPartsBytes;
}

}  // namespace

void Machine::Serialize(Archive& ar) {
    // A save appends some 330 KB, mostly the memories: room for all of it,
    // and for the game's part that follows, is made at once, so a save into
    // an empty vector copies the stream once instead of at every doubling.
    if (ar.saving && ar.data) ar.data->reserve(ar.data->size() + SavedBytesBound(*this));
    ar.Tag(kTagMachine);
    m68k.Serialize(ar);
    z80.Serialize(ar);
    // A board with a sound driver saves it, and can only load bodies that
    // hold one: the tags tell the two kinds of body apart.
    if (driver) driver->Serialize(ar);
    qsound.Serialize(ar);
    video.Serialize(ar);
    eeprom.Serialize(ar);
    FixedVector(ar, workRam);
    FixedVector(ar, videoRam);
    FixedVector(ar, objectRam);
    FixedVector(ar, extraRam);
    ar.Bytes(sharedRam, sizeof sharedRam);
    ar.Bytes(z80Ram, sizeof z80Ram);
    ar.Bytes(videoRegisters, sizeof videoRegisters);
    ar.Bytes(controlRegisters, sizeof controlRegisters);
    ar.Bytes(objectRegisters, sizeof objectRegisters);
    ar.Value(frame);
    ar.Value(line);
    ar.Value(lineEnd);
    ar.Value(vblankPending);
    ar.Value(rasterPending);
    ar.Value(rasterCounters[0]);
    ar.Value(rasterCounters[1]);
    ar.Value(rasterLatch);
    ar.Value(rasterReloads[0]);
    ar.Value(rasterReloads[1]);
    ar.Value(rasterPosition);
    ar.Value(objectBank);
    ar.Value(soundRunning);
    ar.Value(z80Bank);
    ar.Value(soundTarget);
    ar.Value(nextTimer);
    ar.Value(sampleCount);
    ar.Value(nextSample);
    ar.Value(driverTimerPending);
    ar.Records(driverQueue);
    ar.Value(queueTime);
    ar.Value(lastQueued);
    if (Has(ar, kTrackerVersion)) {
        soundtrack.Serialize(ar);
    } else if (!ar.saving) {
        soundtrack.state = Soundtrack::State{};
    }
    if (Has(ar, kPaletteDmaVersion)) {
        ar.Value(paletteDmaPending);
    } else if (!ar.saving) {
        paletteDmaPending = 0;
    }
    if (!ar.saving) BoundLoadedState(ar);
}

void Machine::BoundLoadedState(Archive& ar) {
    if (line < 0 || line >= kLines) {
        line = 0;
        ar.ok = false;
    }
    Bound(ar, objectBank, uint8_t(1));
    Bound(ar, z80Bank, uint8_t(15));
    Bound(ar, vblankPending, uint8_t(1));
    Bound(ar, rasterPending, uint8_t(1));
    Bound(ar, soundRunning, uint8_t(1));
    Bound(ar, driverTimerPending, uint8_t(1));
    for (int j = 0; j < 2; j++) {
        BoundMask(ar, rasterCounters[j], 0x1FF);
        BoundMask(ar, rasterReloads[j], 0x1FF);
    }
    BoundMask(ar, rasterLatch, 0xFF);
    BoundMask(ar, rasterPosition, 0xFF);
    // Reserved bytes of the queued writes mean nothing.
    for (ChipWrite& w : driverQueue) w.reserved0 = 0, w.reserved1 = 0;

    // The 68000 runs each line up to lineEnd: a line end far from the
    // processor's clock would run it for ages, or never again.
    const uint64_t frameCycles = uint64_t(kLines) * kLineCycles * std::max<uint32_t>(cpuSpeed, 1);
    if (m68k.cycles >= kMaxCpuClock || lineEnd >= kMaxCpuClock) {
        m68k.cycles = 0;
        lineEnd = 0;
        ar.ok = false;
    } else if (lineEnd > m68k.cycles + frameCycles || m68k.cycles > lineEnd + frameCycles) {
        lineEnd = m68k.cycles;
        ar.ok = false;
    }
    BoundSoundClock(ar);
}

void Machine::BoundSoundClock(Archive& ar) {
    uint64_t& clock = z80.cycles;  // the sound side's clock
    // The sound side runs until the clock reaches its target, producing a
    // sample and a timer tick at each of their times on the way: a clock far
    // from the others would run it for ages, or never give a sample again.
    const bool sane = clock < kMaxSoundClock && soundTarget < kMaxSoundClock &&
                      soundTarget <= clock + kSoundSlack && clock <= soundTarget + kSoundSlack &&
                      nextTimer + kSoundSlack > clock && nextTimer <= clock + kTimerPeriod + kSoundSlack &&
                      nextSample + kSoundSlack > clock && nextSample <= clock + kSoundSlack &&
                      sampleCount < kMaxSamples && SampleTime(sampleCount) + kSoundSlack > clock &&
                      SampleTime(sampleCount) <= clock + kSoundSlack && lastQueued <= clock + kSoundSlack &&
                      queueTime <= clock + kSoundSlack + uint64_t(UINT32_MAX);
    if (sane) return;
    ar.ok = false;
    // Restart the clocks from where the sound side stands.
    if (clock >= kMaxSoundClock) clock = 0;
    soundTarget = clock;
    nextTimer = (clock / kTimerPeriod + 1) * kTimerPeriod;
    uint64_t count = clock * kSampleRate / kZ80Clock;
    while (count > 0 && SampleTime(count - 1) > clock) count--;
    while (SampleTime(count) <= clock) count++;
    sampleCount = count;
    nextSample = SampleTime(count);
    lastQueued = std::min(lastQueued, clock);
    queueTime = std::min(queueTime, nextSample);
}

}  // namespace arcrun
