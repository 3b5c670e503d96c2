// The board's side of the sound driver: its queue of chip writes and their
// timing, and the check mode that compares the driver with the Z80 program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/machine.h"

namespace arcrun {

namespace {

// Matched chip writes kept from earlier calls. The report adds those matched in its own batch, so
// its "before" list can be longer than this.
constexpr size_t kHistory = 24;

// Z80 work RAM the check mode looks at in the Z80 program.
constexpr uint16_t kCommandPoint = 0xF016;
// The check mode takes a write that lowers either counter by one as the start of that counter's
// work.
constexpr uint16_t kSequenceCounter = 0xF002;
constexpr uint16_t kAdpcmCounter = 0xF003;
constexpr uint16_t kStereoCopy = 0xF008;
constexpr uint16_t kEffectTracks = 0xF200;
constexpr uint16_t kMusicTracks = 0xF880;
// Both the spacing of the track records and the number of bytes printed for each. Sixteen records
// fill 0x680 bytes, so the effect tracks end exactly at 0xF880 and the music tracks at 0xFF00,
// where the ADPCM records begin.
constexpr uint16_t kTrackBytes = 104;
constexpr uint16_t kAdpcmRecords = 0xFF00;
constexpr uint16_t kAdpcmBytes = 24;

}  // namespace

void Machine::SetUpDriver(const RomSet& set) {
    if (std::getenv("ARCRUN_SOUND_GAPS")) gaps = std::make_unique<std::map<uint16_t, GapStat>>();
    if (!SoundDriver::Knows(set.audio)) return;
    // The callback holds this Machine's address, so the board must not move while the driver
    // exists.
    driver = std::make_unique<SoundDriver>(set.audio, sharedRam,
                                           [this](uint8_t reg, uint16_t data, uint32_t delay) {
                                               DriverWrite(reg, data, delay);
                                           });
}

void Machine::StartDriver() {
    if (!driver || soundMode == kSoundZ80Program) return;
    driver->checking = soundMode == kSoundCheck;
    driver->Reset();
}

// The queue's times are Z80 clock values: when the clock goes back to 0 they
// go with it, or the first write after a reset would wait as long as the
// board had run. Writes still queued were meant for the chip just reset.
void Machine::ResetDriverQueue() {
    driverQueue.clear();
    queueTime = 0;
    lastQueued = 0;
    driverTimerPending = 0;
}

// In check mode the Z80 program's own writes drive the chip, so the driver's are only listed for
// CompareSound. In driver mode they wait in the queue until RunSound reaches their time.
void Machine::DriverWrite(uint8_t reg, uint16_t data, uint32_t delay) {
    const ChipWrite w{reg, 0, data, 0, 0, delay};
    if (soundMode == kSoundCheck) {
        driverWrites.push_back(w);
        return;
    }
    // Only a write that enters an empty queue gets its time here; the others get theirs when the
    // write ahead of them is applied. The delay counts from the last applied write or from now,
    // whichever is later: with 1000, 1200 and a delay of 50 the write is due at 1250.
    if (driverQueue.empty()) queueTime = std::max(lastQueued, z80.cycles) + delay;
    driverQueue.push_back(w);
}

// RunSound calls this just before each chip step, while nextSample is still the time of the sample
// being made, so at most one queued write reaches the chip per sample. The register number goes
// last because that port stores the latched data.
void Machine::ApplyDriverWrite() {
    if (driverQueue.empty() || nextSample < queueTime) return;
    const ChipWrite w = driverQueue.front();
    driverQueue.erase(driverQueue.begin());
    qsound.Write(0, static_cast<uint8_t>(w.data >> 8));
    qsound.Write(1, static_cast<uint8_t>(w.data));
    qsound.Write(2, w.reg);
    // Delays run from the sample that took the write, not from when it was due: a write due at
    // 1010 but taken at 1040 puts a follower with delay 100 at 1140.
    lastQueued = nextSample;
    if (!driverQueue.empty()) queueTime = nextSample + driverQueue.front().delay;
}

// Makes the driver do each piece of work at the moment the Z80 program starts it, recognised by
// the program's writes to RAM. It must run before the byte is stored, since it compares the new
// value with the old one still in z80Ram.
void Machine::CheckBeforeZ80Write(uint16_t address, uint8_t value) {
    if (soundMode != kSoundCheck || !driver) return;
    // The command is taken before 0xFF lands in shared RAM.
    if (address == 0xC00F && value == 0xFF) driver->TakeCommand();
    SoundDriver::Work work{};
    if (address == kCommandPoint) {
        work = SoundDriver::CommandWork;
    } else if (address == kSequenceCounter || address == kAdpcmCounter) {
        const uint8_t old = z80Ram[address - 0xF000];
        // Only a step down by one counts, so a reload starts no work: 5 to 4 does, 0 to 6 does
        // not. The cast lets 0 to 0xFF count as a step too.
        if (value == static_cast<uint8_t>(old - 1))
            work = address == kSequenceCounter ? SoundDriver::SequenceWork : SoundDriver::AdpcmWork;
    }
    if (work != SoundDriver::Work{}) {
        // The first chip write of this work is timed from here, not from the last write of the
        // work before.
        lastZ80Write = z80.cycles;
        driver->Do(work);
    }
    // The driver takes over the Z80's stereo value, so both sides go on from the same setting.
    if (address == kStereoCopy) driver->state.stereo = value;
}

// Rebuilds the chip's 16-bit data latch from the two byte ports and records a write when the
// register port is hit. Bytes 0x12 and 0x34 followed by 0x8E give register 8E with data 1234; a
// byte not sent again keeps its former value.
void Machine::CheckAfterChipWrite(uint16_t address, uint8_t value) {
    if (soundMode != kSoundCheck) return;
    switch (address) {
        case 0xD000: chipData = static_cast<uint16_t>((chipData & 0x00FF) | (value << 8)); break;
        case 0xD001: chipData = static_cast<uint16_t>((chipData & 0xFF00) | value); break;
        case 0xD002:
            z80Writes.push_back(ChipWrite{value, 0, chipData, z80.PC, 0, uint32_t(z80.cycles - lastZ80Write)});
            lastZ80Write = z80.cycles;
            break;
        default: break;
    }
}

namespace {

// Z80 RAM bytes as the report shows them: a wider gap every eight.
void PrintBytes(const uint8_t* ram, unsigned count) {
    for (unsigned k = 0; k < count; ++k) std::fprintf(stderr, "%s%02X", k % 8 == 0 ? "  " : " ", ram[k]);
    std::fprintf(stderr, "\n");
}

}  // namespace

// Pairs the two lists in order, as far as the shorter one reaches. The first pair that differs
// prints a report and ends the process with status 3.
void Machine::CompareSound() {
    const size_t n = std::min(z80Writes.size(), driverWrites.size());
    for (size_t i = 0; i < n; ++i) {
        const ChipWrite& z = z80Writes[i];
        const ChipWrite& d = driverWrites[i];
        // Timing never makes a pair differ; it is only summed per Z80 address when gaps were asked
        // for.
        if (z.reg == d.reg && z.data == d.data) {
            if (gaps) {
                GapStat& g = (*gaps)[z.pc];
                g.count += 1;
                g.z80Cycles += z.delay;
                g.driverCycles += d.delay;
            }
            continue;
        }
        history.insert(history.end(), z80Writes.begin(), z80Writes.begin() + static_cast<ptrdiff_t>(i));
        std::fprintf(stderr, "sound driver differs from the Z80 at chip write %llu (frame %llu)\n",
                     static_cast<unsigned long long>(compared + i), static_cast<unsigned long long>(frame));
        std::fprintf(stderr, "  before:");
        for (const ChipWrite& h : history) std::fprintf(stderr, " %02X=%04X@%04X", h.reg, h.data, h.pc);
        std::fprintf(stderr, "\n");
        // Shows up to six writes before the differing one and nine after it: for i = 10, writes 4
        // to 19. Testing i first keeps the unsigned subtraction from wrapping.
        const size_t from = i > 6 ? i - 6 : 0;
        std::fprintf(stderr, "  %-7s", "Z80:");
        for (size_t k = from; k < z80Writes.size() && k < i + 10; ++k)
            std::fprintf(stderr, "%s%02X=%04X@%04X", k == i ? " >" : " ", z80Writes[k].reg, z80Writes[k].data,
                         z80Writes[k].pc);
        std::fprintf(stderr, "\n");
        std::fprintf(stderr, "  %-7s", "driver:");
        for (size_t k = from; k < driverWrites.size() && k < i + 10; ++k)
            std::fprintf(stderr, "%s%02X=%04X", k == i ? " >" : " ", driverWrites[k].reg, driverWrites[k].data);
        std::fprintf(stderr, "\n");
        // Picks the tracks to print from the register number: 0x2E gives 5, 0x8A gives 10. The
        // result is at most 15, which keeps the dumps inside the track areas.
        const unsigned v = z.reg >= 0x80 ? (z.reg & 15u) : (z.reg >> 3u);
        if (driver) driver->Describe(v);
        std::fprintf(stderr, "  Z80 %s %u:", "effect", v);
        PrintBytes(&z80Ram[kEffectTracks - 0xF000 + kTrackBytes * v], kTrackBytes);
        std::fprintf(stderr, "  Z80 %s %u:", "music", v);
        PrintBytes(&z80Ram[kMusicTracks - 0xF000 + kTrackBytes * v], kTrackBytes);
        for (unsigned g = 0; g < 3; ++g) {
            std::fprintf(stderr, "  Z80 ADPCM %u:", g);
            PrintBytes(&z80Ram[kAdpcmRecords - 0xF000 + kAdpcmBytes * g], kAdpcmBytes);
        }
        std::fprintf(stderr, "  Z80 stereo %02X\n", z80Ram[kStereoCopy - 0xF000]);
        std::fflush(stderr);
        std::exit(3);
    }
    history.insert(history.end(), z80Writes.begin(), z80Writes.begin() + static_cast<ptrdiff_t>(n));
    if (history.size() > kHistory) history.erase(history.begin(), history.end() - kHistory);
    compared += n;
    // Only compared pairs are dropped. The tail of the longer list stays for the next call,
    // because one side may be ahead when a slice ends.
    z80Writes.erase(z80Writes.begin(), z80Writes.begin() + static_cast<ptrdiff_t>(n));
    driverWrites.erase(driverWrites.begin(), driverWrites.begin() + static_cast<ptrdiff_t>(n));
}

// An entry appears only together with its first match, so no count here is 0. The closing
// percentage is the driver's share of the Z80's cycles: 900 against 1000 prints 90.0%.
void Machine::ReportSoundTimes() const {
    if (!gaps) return;
    uint64_t z80Sum = 0;
    uint64_t driverSum = 0;
    for (const auto& [address, g] : *gaps) {
        std::fprintf(stderr, "  write at %04X: %8llu times, Z80 %6llu cycles on average, driver %6llu\n", address,
                     static_cast<unsigned long long>(g.count), static_cast<unsigned long long>(g.z80Cycles / g.count),
                     static_cast<unsigned long long>(g.driverCycles / g.count));
        z80Sum += g.z80Cycles;
        driverSum += g.driverCycles;
    }
    std::fprintf(stderr, "  in all: Z80 %llu cycles, driver %llu (%.1f%%)\n", static_cast<unsigned long long>(z80Sum),
                 static_cast<unsigned long long>(driverSum),
                 double(driverSum) * 100.0 / double(z80Sum == 0 ? 1 : z80Sum));
}

}  // namespace arcrun
