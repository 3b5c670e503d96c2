// The sound side of the board: the Z80's memory map and RunSound, which
// advances the Z80 (or the sound driver), the timer interrupt and the
// chip's output samples in Z80 cycles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/machine.h"

namespace arcrun {

namespace {

constexpr uint16_t kCommandPoint = 0xF016;
constexpr uint16_t kCommandRing = 0xF100;

}  // namespace

uint8_t Machine::Read(uint16_t address) {
    const std::vector<uint8_t>& image = romSet->audio;
    if (address < 0x8000) return address < image.size() ? image[address] : 0xFF;
    if (address < 0xC000) {
        const size_t at = size_t(address) + size_t(z80Bank) * 0x4000;
        return at < image.size() ? image[at] : 0xFF;
    }
    if (address < 0xD000) {
        if (address == 0xCFFE && forceMono) return 0;
        return sharedRam[address - 0xC000];
    }
    if (address >= 0xF000) return z80Ram[address - 0xF000];
    if (address == 0xD007) return qsound.status;
    return 0xFF;
}

void Machine::Write(uint16_t address, uint8_t value) {
    if (address < 0xC000) return;
    if (address < 0xD000) {
        CheckBeforeZ80Write(address, value);
        sharedRam[address - 0xC000] = value;
        return;
    }
    if (address >= 0xF000) {
        CheckBeforeZ80Write(address, value);
        if (address == kCommandPoint && std::getenv("ARCRUN_SOUND_COMMANDS")) {
            // Looked up at every write, so it can be switched on mid-run.
            std::fprintf(stderr, "z80   command");
            const unsigned at = kCommandRing - 0xF000 + z80Ram[kCommandPoint - 0xF000];
            for (unsigned k = 0; k < 13; ++k) std::fprintf(stderr, " %02X", z80Ram[(at + k) & (kZ80RamSize - 1)]);
            std::fprintf(stderr, " (frame %llu)\n", (unsigned long long)frame);
        }
        z80Ram[address - 0xF000] = value;
        return;
    }
    switch (address) {
    case 0xD000:
    case 0xD001:
    case 0xD002:
        qsound.Write(address - 0xD000u, value);
        CheckAfterChipWrite(address, value);
        return;
    case 0xD003:
        z80Bank = value & 15;
        return;
    default:
        return;
    }
}

bool Machine::ChangesMapping(uint16_t address) { return address == 0xD003; }
uint32_t Machine::Mapping() { return z80Bank; }
void Machine::SetMapping(uint32_t mapping) { z80Bank = uint8_t(mapping); }

void Machine::RunSound(int32_t cycles) {
    soundTarget += uint64_t(int64_t(cycles));
    while (z80.cycles < soundTarget) {
        const uint64_t t = std::min({soundTarget, nextSample, nextTimer});
        if (soundRunning && soundMode != kSoundDriver) {
            z80.Run(t, z80Mode);
        } else if (driverTimerPending) {
            driverTimerPending = 0;
            if (driver) driver->Interrupt();
        }
        // A held Z80, or the idle one of driver mode, jumps to t.
        const uint64_t c = std::max(z80.cycles, t);
        z80.cycles = c;
        while (c >= nextTimer) {
            nextTimer += kTimerPeriod;
            if (!soundRunning) continue;  // a tick while held is lost
            if (soundMode == kSoundDriver) {
                driverTimerPending = 1;
            } else {
                z80.irq = 1;
                if (soundMode == kSoundCheck && driver) driver->Interrupt();
            }
        }
        while (c >= nextSample) {
            ApplyDriverWrite();
            int16_t pair[2];
            qsound.Step(pair);
            sound.push_back(pair[0]);
            sound.push_back(pair[1]);
            ++sampleCount;
            nextSample = SampleTime(sampleCount);
        }
    }
    if (soundMode == kSoundCheck) CompareSound();
}

}  // namespace arcrun
