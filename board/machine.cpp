/*
 * Builds the board, resets it and answers the 68000's bus accesses. The bus methods try the large
 * memories first; what is left goes to ReadRegister or WriteRegister, which decode the small RAM
 * windows and the device registers, a byte write arriving as a word with a lane mask. Register
 * writes can also act at once: they copy the palette, load raster counters, switch the object
 * bank, hand over a sound command or release the Z80 from hold.
 */
#include "board/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace arcrun {

namespace {

// Unmapped-access reports: budget granted once, at the first such access.
int g_unmappedBudget = -1;

inline uint16_t BigWord(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The mask picks byte lanes: 0xFF00 stores only p[0] and 0x00FF only p[1], so a byte write leaves
// its neighbour alone.
inline void PutBigWord(uint8_t* p, uint16_t value, uint16_t mask) {
    if (mask & 0xFF00) p[0] = uint8_t(value >> 8);
    if (mask & 0x00FF) p[1] = uint8_t(value);
}

inline void Merge(uint16_t& reg, uint16_t value, uint16_t mask) {
    reg = uint16_t((value & mask) | (reg & ~mask));
}

// The register blocks that repeat at +0x4000.
constexpr uint32_t kMirrorBit = 0x4000;

}  // namespace

// The ROM set is kept by pointer, here and in the processors and chips, so it must outlive the
// machine. Other pointers aim into the RAM vectors, which must not be resized afterwards.
Machine::Machine(const RomSet& set) {
    workRam.assign(kWorkRamSize, 0);
    videoRam.assign(kVideoRamSize, 0);
    objectRam.assign(kObjectRamSize, 0);
    extraRam.assign(kExtraRamSize, 0);
    romSet = &set;
    picture.assign(size_t(kPictureStride) * kPictureLines, 0);
    pitch = 384;

    video.layerMask = LayerMaskSetting();
    video.wide = 0;
    video.graphics = set.graphics.data();
    video.graphicsSize = set.graphics.size();
    video.videoRam = videoRam.data();
    video.videoRegisters = videoRegisters;
    video.controlRegisters = controlRegisters;
    video.objectRegisters = objectRegisters;

    m68k.ram = workRam.data();
    m68k.video = videoRam.data();
    m68k.videoSize = uint32_t(videoRam.size());
    m68k.program = set.program.data();
    m68k.programFetch = set.programFetch.data();
    m68k.programSize = uint32_t(set.program.size());
    m68k.bus = this;
    fetchSize = uint32_t(set.programFetch.size());
    // The Z80's bus is this board; the optional sound driver and the check
    // mode's statistics are set up here as well.
    z80.bus = this;
    qsound.samples = set.samples.data();
    qsound.sampleSize = set.samples.size();
    qsound.Reset();
    SetUpDriver(set);

    Reset();
}

// The RAM vectors are refilled in place, not reallocated, so the pointers taken by the constructor
// stay valid.
void Machine::Reset() {
    std::fill(workRam.begin(), workRam.end(), 0);
    std::fill(videoRam.begin(), videoRam.end(), 0);
    std::fill(objectRam.begin(), objectRam.end(), 0);
    std::fill(extraRam.begin(), extraRam.end(), 0);
    std::fill(std::begin(sharedRam), std::end(sharedRam), 0);
    std::fill(std::begin(z80Ram), std::end(z80Ram), 0);
    soundtrack.state = Soundtrack::State{};

    static constexpr uint16_t kVideoDefaults[5] = {0x9200, 0x9000, 0x9040, 0x9080, 0x9100};
    for (int i = 0; i < 32; i++) {
        videoRegisters[i] = i < 5 ? kVideoDefaults[i] : 0;
        controlRegisters[i] = 0;
    }
    for (uint16_t& r : objectRegisters) r = 0;

    soundTarget = 0;
    // The sound schedule restarts together with the Z80 cycle count: first timer at cycle 32000,
    // first sample at 8000000 / 24038 = 332.
    nextTimer = kTimerPeriod;
    sampleCount = 0;
    nextSample = SampleTime(0);
    m68k.cycles = 0;
    line = 0;
    lineEnd = 0;
    vblankPending = 0;
    rasterPending = 0;
    rasterCounters[0] = rasterCounters[1] = 0;
    rasterLatch = 0;
    rasterReloads[0] = rasterReloads[1] = 0x1FF;
    rasterPosition = 0;
    objectBank = 0;
    soundRunning = 0;
    z80Bank = 0;
    z80.cycles = 0;
    ResetDriverQueue();
    frame = 0;
    sound.clear();

    video.Reset();
    qsound.Reset();
    z80.Reset();
    m68k.Reset(true);
}

// ---- the 68000 bus: common regions first ----

uint8_t Machine::Read8(uint32_t address) {
    address &= 0xFFFFFF;
    if (address >= 0xFF0000) return workRam[address & 0xFFFF];
    if (address < 0x400000) return address < m68k.programSize ? m68k.program[address] : 0xFF;
    // The subtraction is unsigned, so an address below 0x900000 wraps to a huge number and one
    // comparison checks both ends. The other window tests work the same way.
    if (address - 0x900000 < kVideoRamSize) return videoRam[address - 0x900000];
    const uint16_t word = ReadRegister(address & ~1u);
    return uint8_t(address & 1 ? word : word >> 8);
}

uint16_t Machine::Read16(uint32_t address) {
    address &= 0xFFFFFE;
    if (address >= 0xFF0000) return BigWord(&workRam[address & 0xFFFE]);
    if (address < 0x400000)
        return address + 2 <= m68k.programSize ? BigWord(m68k.program + address) : 0xFFFF;
    if (address - 0x900000 < kVideoRamSize) return BigWord(&videoRam[address - 0x900000]);
    return ReadRegister(address);
}

// Instructions come from their own view of the program, separate from the data view. Addresses
// past its end, such as code in work RAM, use Read16.
uint16_t Machine::Fetch16(uint32_t address) {
    address &= 0xFFFFFE;
    if (address + 2 <= fetchSize) return BigWord(m68k.programFetch + address);
    return Read16(address);
}

void Machine::Write8(uint32_t address, uint8_t value) {
    address &= 0xFFFFFF;
    if (address >= 0xFF0000) {
        workRam[address & 0xFFFF] = value;
        return;
    }
    if (address - 0x900000 < kVideoRamSize) {
        videoRam[address - 0x900000] = value;
        return;
    }
    if (address & 1)
        WriteRegister(address & ~1u, value, 0x00FF);
    else
        WriteRegister(address, uint16_t(value << 8), 0xFF00);
}

void Machine::Write16(uint32_t address, uint16_t value) {
    address &= 0xFFFFFE;
    if (address >= 0xFF0000) {
        PutBigWord(&workRam[address & 0xFFFE], value, 0xFFFF);
        return;
    }
    if (address - 0x900000 < kVideoRamSize) {
        PutBigWord(&videoRam[address - 0x900000], value, 0xFFFF);
        return;
    }
    WriteRegister(address, value, 0xFFFF);
}

// Both requests are dropped whatever the level, so when both are pending (4 | 2 = level 6) one
// acknowledge clears the two.
void Machine::InterruptAck(uint32_t) {
    vblankPending = 0;
    rasterPending = 0;
    m68k.pendingLevel = 0;
}

// ---- register and small-RAM windows ----

uint16_t Machine::ReadRegister(uint32_t address) {
    address &= 0xFFFFFE;
    if (address < 0x400000) return Read16(address);
    if (address - 0x900000 < kVideoRamSize) return Read16(address);
    if (address >= 0xFF0000) return Read16(address);
    if (address - 0x400000 < 12) return objectRegisters[(address - 0x400000) / 2];
    if (address - 0x618000 < 0x2000) return uint16_t(0xFF00 | sharedRam[(address - 0x618000) / 2]);
    if (address - 0x660000 < kExtraRamSize) return BigWord(&extraRam[address - 0x660000]);
    // This window shows the bank that objectBank does not select, and the address mask repeats its
    // 0x2000 bytes four times.
    if (address - 0x708000 < 0x8000)
        return BigWord(&objectRam[(objectBank ^ 1u) * kObjectBankSize + (address & 0x1FFE)]);
    const uint32_t block = address & ~kMirrorBit;
    if (block - 0x800140 < 0x40) {
        const uint32_t index = (address / 2) & 31;
        switch (index) {
        // Registers 0 and 1 are multiplied on reading: 0x1234 * 0x0100 = 0x123400 gives 0x3400
        // here and 0x0012 at index 3. The unsigned cast avoids signed overflow with large factors.
        case 2:
            return uint16_t(uint32_t(controlRegisters[0]) * controlRegisters[1]);
        case 3:
            return uint16_t((uint32_t(controlRegisters[0]) * controlRegisters[1]) >> 16);
        case 7: {
            // The position falls from the latch by one every four 68000 cycles: latch 256 after
            // 400 cycles is 156, returned doubled as 312 plus bit 0 of register 7. A negative
            // position wraps in the mask.
            const int64_t position = int64_t(rasterLatch) - LineCycles() / 4;
            return uint16_t(((position * 2) & 0x1FE) | (controlRegisters[7] & 1));
        }
        case 8:
            return rasterCounters[0] & 0x1FF;
        case 9:
            return rasterCounters[1] & 0x1FF;
        default:
            return 0xFFFF;
        }
    }
    switch (address) {
    case 0x804000:
        return Input(0);
    case 0x804010:
        return Input(1);
    case 0x804020:
        return Input(2);
    case 0x804030:
        return 0xE021;
    case 0x8040B0:
    case 0x8040B2:
        return 0xFFFF;
    default:
        break;
    }
    Unmapped("read", address);
    return 0xFFFF;
}

void Machine::WriteRegister(uint32_t address, uint16_t value, uint16_t mask) {
    address &= 0xFFFFFE;
    if (address >= 0xFF0000) {
        PutBigWord(&workRam[address & 0xFFFE], value, mask);
        return;
    }
    if (address - 0x900000 < kVideoRamSize) {
        PutBigWord(&videoRam[address - 0x900000], value, mask);
        return;
    }
    if (address < 0x400000) {
        Unmapped("write", address);
        return;
    }
    if (address - 0x400000 < 12) {
        Merge(objectRegisters[(address - 0x400000) / 2], value, mask);
        return;
    }
    if (address - 0x618000 < 0x2000) {
        // Only the odd byte lane reaches the shared RAM.
        if (!(mask & 0x00FF)) return;
        const uint32_t index = (address - 0x618000) / 2;
        // The byte is stored before the test below, so Request receives a complete block; 0xFF as
        // the last byte requests nothing.
        sharedRam[index] = uint8_t(value);
        // The last byte of the command block hands the block over.
        if (index == 15 && uint8_t(value) != 0xFF) soundtrack.Request(sharedRam, frame);
        return;
    }
    if (address - 0x660000 < kExtraRamSize) {
        PutBigWord(&extraRam[address - 0x660000], value, mask);
        return;
    }
    if (address - 0x700000 < 0x2000) {
        PutBigWord(&objectRam[objectBank * kObjectBankSize + (address & 0x1FFE)], value, mask);
        return;
    }
    if (address - 0x708000 < 0x8000) {
        PutBigWord(&objectRam[(objectBank ^ 1u) * kObjectBankSize + (address & 0x1FFE)], value, mask);
        return;
    }
    const uint32_t block = address & ~kMirrorBit;
    if (block - 0x800100 < 0x40) {
        const uint32_t index = (address / 2) & 31;
        Merge(videoRegisters[index], value, mask);
        // Writing register 5 copies the palette whatever the value or mask; even rewriting the
        // same number triggers it.
        if (index == 5) {
            video.CopyPalette();
            paletteDmaPending = arcadeTiming;
        }
        return;
    }
    if (block - 0x800140 < 0x40) {
        const uint32_t index = (address / 2) & 31;
        Merge(controlRegisters[index], value, mask);
        // The merged register is used, not the incoming value, so a byte write still acts on all
        // sixteen bits.
        const uint16_t w = controlRegisters[index];
        if (index == 7) {
            rasterPosition = (w >> 1) & 0xFF;
        } else if (index == 8 || index == 9) {
            const int j = int(index - 8);
            rasterReloads[j] = w & 0x1FF;
            // Bit 15 loads the counter now: 0x8010 sets reload and counter to 0x10, while 0x0010
            // changes only the reload.
            if (w & 0x8000) rasterCounters[j] = w & 0x1FF;
        }
        return;
    }
    switch (address) {
    case 0x804040:
        SoundControl(value, mask);
        return;
    case 0x8040A0:
    case 0x664000:
        return;
    case 0x8040E0:
        if (mask & 0x00FF) objectBank = value & 1;
        return;
    default:
        break;
    }
    Unmapped("write", address);
}

// The high byte drives the EEPROM lines and the low byte the sound hold. The mask tests keep a
// byte write to one from feeding zeros to the other.
void Machine::SoundControl(uint16_t value, uint16_t mask) {
    if (mask & 0xFF00) eeprom.SetLines((value >> 14) & 1, (value >> 13) & 1, (value >> 12) & 1);
    if (mask & 0x00FF) {
        const uint8_t run = (value >> 3) & 1;
        // Only the change from held to running resets the Z80; repeating the run bit does not
        // restart it.
        if (run && !soundRunning) {
            // Released from hold: the sound side starts afresh (the Z80, and
            // the sound driver when it stands in).
            z80.Reset();
            StartDriver();
        }
        soundRunning = run;
    }
}

uint16_t Machine::Input(int port) const {
    const uint32_t p1 = inputs[0];
    const uint32_t p2 = inputs[1];
    switch (port) {
    case 0:
        // Player 1 fills the low byte and player 2 the high byte before the inversion: p1 = 1 and
        // p2 = 2 give ~0x0201 = 0xFDFE.
        return uint16_t(~((p1 & 0x7F) | (p2 & 0x7F) << 8));
    case 1:
        return uint16_t(~((p1 >> 7 & 7) | (p2 >> 7 & 3) << 4));
    case 2: {
        const uint32_t pressed = (testSwitch & 1u) << 1 | (service & 1u) << 2 | (p1 >> 10 & 1) << 8 |
                                 (p2 >> 10 & 1) << 9 | (p1 >> 11 & 1) << 12 | (p2 >> 11 & 1) << 13 |
                                 (p2 >> 9 & 1) << 14;
        // Bit 0 carries the EEPROM's data line uninverted, so the mask clears that place first.
        return uint16_t((~pressed & 0xFFFE) | (eeprom.dataOut & 1));
    }
    default:
        return 0xFFFF;
    }
}

void Machine::Unmapped(const char* what, uint32_t address) {
    // -1 means the environment has not been looked at yet. Setting ARCRUN_UNMAPPED to any value
    // grants 200 reports, shared by all machines in the process.
    if (g_unmappedBudget < 0) g_unmappedBudget = std::getenv("ARCRUN_UNMAPPED") ? 200 : 0;
    if (g_unmappedBudget == 0) return;
    g_unmappedBudget--;
    std::fprintf(stderr, "%s of %06X (pc %06X): nothing there\n", what, address & 0xFFFFFE,
                 m68k.PC & 0xFFFFFF);
}

}  // namespace arcrun
