#include <gtest/gtest.h>

#include <memory>

#include "board/machine.h"

namespace arcrun {
namespace {

// A set whose program only spins at 0x100; enough to build a board.
RomSet SpinSet() {
    RomSet set;
    set.program.assign(0x1000, 0);
    auto put = [&](uint32_t at, uint16_t w) {
        set.program[at] = uint8_t(w >> 8);
        set.program[at + 1] = uint8_t(w);
    };
    put(0, 0x0100);  // stack pointer 0x01000000
    put(2, 0x0000);
    put(4, 0x0000);  // PC 0x000100
    put(6, 0x0100);
    put(0x100, 0x60FE);  // BRA.S to itself
    put(0x200, 0x1234);
    set.programFetch = set.program;
    put(0x200, 0xABCD);  // the instruction view differs from the data view here
    set.programFetch[0x200] = 0xAB;
    set.programFetch[0x201] = 0xCD;
    set.program[0x200] = 0x12;
    set.program[0x201] = 0x34;
    return set;
}

class MachineMap : public ::testing::Test {
protected:
    RomSet set = SpinSet();
    std::unique_ptr<Machine> m = std::make_unique<Machine>(set);
};

TEST_F(MachineMap, ResetLoadsVectorsAndDefaults) {
    EXPECT_EQ(m->m68k.A[7], 0x01000000u);
    EXPECT_EQ(m->m68k.PC, 0x100u);
    EXPECT_EQ(m->videoRegisters[0], 0x9200);
    EXPECT_EQ(m->videoRegisters[4], 0x9100);
    EXPECT_EQ(m->videoRegisters[5], 0);
    EXPECT_EQ(m->rasterReloads[0], 0x1FF);
    EXPECT_EQ(m->nextSample, 332u);
    EXPECT_EQ(m->pitch, 384);
    EXPECT_EQ(m->workRam.size(), 0x10000u);
    EXPECT_EQ(m->videoRam.size(), 0x30000u);
    EXPECT_EQ(m->objectRam.size(), 0x4000u);
    EXPECT_EQ(m->extraRam.size(), 0x4000u);
}

// Word written at one address, read back at another (mirrors and windows).
TEST_F(MachineMap, ReadWriteRows) {
    struct Case {
        const char* name;
        uint32_t write;
        uint16_t value;
        uint32_t read;
        uint16_t expect;
    };
    const Case cases[] = {
        {"work RAM", 0xFF1234, 0xBEEF, 0xFF1234, 0xBEEF},
        {"work RAM top", 0xFFFFFE, 0x1357, 0xFFFFFE, 0x1357},
        {"address bits above 24 ignored", 0x01FF0010, 0x2468, 0xFF0010, 0x2468},
        {"video RAM", 0x900000, 0x1111, 0x900000, 0x1111},
        {"video RAM end", 0x92FFFE, 0x2222, 0x92FFFE, 0x2222},
        {"object register", 0x40000A, 0x3333, 0x40000A, 0x3333},
        {"extra RAM", 0x663FFE, 0x4444, 0x663FFE, 0x4444},
        {"shared RAM keeps odd byte", 0x618000, 0x1234, 0x618000, 0xFF34},
        {"shared RAM end", 0x619FFE, 0xAA55, 0x619FFE, 0xFF55},
        {"object RAM bank 0 read through the other-bank window", 0x700010, 0x5555, 0x708010, 0x0000},
        {"object RAM other bank repeats", 0x708010, 0x6666, 0x70E010, 0x6666},
        {"control register mirror", 0x804150, 0x8123, 0x800150, 0x0123},
        {"video register is write-only", 0x800100, 0x7777, 0x800100, 0xFFFF},
        {"object RAM write window is write-only", 0x700000, 0x7777, 0x700000, 0xFFFF},
        {"program window is read-only", 0x000100, 0x0000, 0x000100, 0x60FE},
        {"unmapped", 0x500000, 0x1234, 0x500000, 0xFFFF},
        {"constant", 0x804030, 0x0000, 0x804030, 0xE021},
        {"quiet reads", 0x8040B2, 0x0000, 0x8040B0, 0xFFFF},
        {"control register without a read", 0x800140, 0x1234, 0x800140, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->Reset();
        m->Write16(c.write, c.value);
        EXPECT_EQ(m->Read16(c.read & 0xFFFFFF), c.expect);
    }
}

TEST_F(MachineMap, ProgramViews) {
    EXPECT_EQ(m->Read16(0x200), 0x1234);
    EXPECT_EQ(m->Fetch16(0x200), 0xABCD);
    EXPECT_EQ(m->Read8(0x201), 0x34);
    // Beyond the image: no read outside it.
    EXPECT_EQ(m->Read16(0x3FFFFE), 0xFFFF);
    EXPECT_EQ(m->Fetch16(0x3FFFFE), 0xFFFF);
    EXPECT_EQ(m->Read8(0x1000), 0xFF);
}

TEST_F(MachineMap, ByteLanes) {
    m->Write8(0xFF0001, 0x42);
    EXPECT_EQ(m->Read16(0xFF0000), 0x0042);
    m->Write8(0x660000, 0x12);
    m->Write8(0x660001, 0x34);
    EXPECT_EQ(m->Read16(0x660000), 0x1234);
    EXPECT_EQ(m->Read8(0x660000), 0x12);
    EXPECT_EQ(m->Read8(0x660001), 0x34);
    // Shared RAM: only the odd lane writes; even bytes read 0xFF.
    m->Write8(0x618001, 0x77);
    m->Write8(0x618000, 0x11);
    EXPECT_EQ(m->sharedRam[0], 0x77);
    EXPECT_EQ(m->Read8(0x618000), 0xFF);
    EXPECT_EQ(m->Read8(0x618001), 0x77);
    // Registers merge under the byte mask.
    m->Write16(0x400004, 0x1234);
    m->Write8(0x400005, 0xAB);
    EXPECT_EQ(m->objectRegisters[2], 0x12AB);
    m->Write8(0x400004, 0xCD);
    EXPECT_EQ(m->objectRegisters[2], 0xCDAB);
}

TEST_F(MachineMap, ObjectBankSwitch) {
    m->Write16(0x8040E0, 1);
    EXPECT_EQ(m->objectBank, 1);
    m->Write16(0x700010, 0xCAFE);  // into bank 1
    EXPECT_EQ(m->Read16(0x708010), 0x0000);  // shows bank 0
    m->Write8(0x8040E0, 0);  // high byte alone does nothing
    EXPECT_EQ(m->objectBank, 1);
    m->Write8(0x8040E1, 0);
    EXPECT_EQ(m->objectBank, 0);
    EXPECT_EQ(m->Read16(0x708010), 0xCAFE);
    EXPECT_EQ(m->objectRam[0x2010], 0xCA);
}

TEST_F(MachineMap, ControlRegisterReads) {
    m->Write16(0x800140, 0xFFFF);
    m->Write16(0x800142, 0xFFFF);
    EXPECT_EQ(m->Read16(0x800144), 0x0001);
    EXPECT_EQ(m->Read16(0x800146), 0xFFFE);
    EXPECT_EQ(m->Read16(0x804146), 0xFFFE);  // the mirror
    EXPECT_EQ(m->Read8(0x800147), 0xFE);
    EXPECT_EQ(m->Read8(0x800148), 0xFF);  // an index without a read
    EXPECT_EQ(m->Read8(0x8040B3), 0xFF);
}

TEST_F(MachineMap, RasterRegisterWrites) {
    m->Write16(0x800150, 0x8123);
    EXPECT_EQ(m->rasterReloads[0], 0x123);
    EXPECT_EQ(m->rasterCounters[0], 0x123);
    EXPECT_EQ(m->Read16(0x800150), 0x123);
    m->Write16(0x800152, 0x0045);
    EXPECT_EQ(m->rasterReloads[1], 0x045);
    EXPECT_EQ(m->rasterCounters[1], 0);
    m->Write16(0x80414E, 0x01FF);  // position register, through the mirror
    EXPECT_EQ(m->rasterPosition, 0xFF);
}

TEST_F(MachineMap, RasterPositionRead) {
    m->rasterLatch = 0x40;
    m->lineEnd = 1024;
    m->m68k.cycles = 0;
    m->controlRegisters[7] = 1;
    EXPECT_EQ(m->Read16(0x80014E), 0x81);
    m->m68k.cycles = 40;  // 10 units into the line
    EXPECT_EQ(m->Read16(0x80014E), ((0x40 - 10) * 2) | 1);
    m->m68k.cycles = 1024;  // past the latch: wraps in 9 bits
    EXPECT_EQ(m->Read16(0x80014E), ((0x40 - 256) * 2 & 0x1FE) | 1);
}

TEST_F(MachineMap, PaletteRegisterWrites) {
    for (uint32_t address : {0x80010Au, 0x80010Bu, 0x80410Au}) {
        SCOPED_TRACE(address);
        m->arcadeTiming = 1;
        m->paletteDmaPending = 0;
        m->Write8(address, 0x00);
        EXPECT_EQ(m->paletteDmaPending, 1);
    }
    m->arcadeTiming = 0;
    m->Write16(0x80010A, 0x1234);
    EXPECT_EQ(m->paletteDmaPending, 0);
    EXPECT_EQ(m->videoRegisters[5], 0x1234);
    // Another video register does not copy the palette.
    m->arcadeTiming = 1;
    m->Write16(0x80010C, 0x1234);
    EXPECT_EQ(m->paletteDmaPending, 0);
}

TEST_F(MachineMap, PaletteCopyRunsOnEachWrite) {
    // Palette page 0 enabled, base at video RAM 0; colour 0 bright white.
    m->Write16(0x800170, 0x0001);
    m->Write16(0x900000, 0xFFFF);
    m->Write8(0x80010A, 0x90);
    const uint32_t white = m->video.palette[0];
    EXPECT_NE(white, 0u);
    m->Write16(0x900000, 0x0000);
    m->Write8(0x80010B, 0x00);  // the low byte alone copies again
    EXPECT_NE(m->video.palette[0], white);
}

TEST_F(MachineMap, Inputs) {
    struct Case {
        uint16_t p1, p2;
        uint8_t test, service;
        uint16_t port0, port1, port2;  // port 2 without the EEPROM bit
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFE},
        {0x0801, 0, 0, 0, 0xFFFE, 0xFFFF, 0xEFFE},  // right and coin
        {0x007F, 0x007F, 0, 0, 0x8080, 0xFFFF, 0xFFFE},
        {0x0380, 0, 0, 0, 0xFFFF, 0xFFF8, 0xFFFE},
        {0, 0x0380, 0, 0, 0xFFFF, 0xFFCF, 0xBFFE},  // P2 heavy kick on port 2 bit 14
        {0x0400, 0x0C00, 1, 1, 0xFFFF, 0xFFFF, 0xDCF8},
        {0xF000, 0xF000, 0, 0, 0xFFFF, 0xFFFF, 0xFFFE},  // unused bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.p1 << " " << c.p2);
        m->inputs[0] = c.p1;
        m->inputs[1] = c.p2;
        m->testSwitch = c.test;
        m->service = c.service;
        EXPECT_EQ(m->Read16(0x804000), c.port0);
        EXPECT_EQ(m->Read16(0x804010), c.port1);
        EXPECT_EQ(m->Read16(0x804020), c.port2 | m->eeprom.dataOut);
        EXPECT_EQ(m->Input(2), c.port2 | m->eeprom.dataOut);
    }
}

TEST_F(MachineMap, SoundControlDrivesEepromAndRunBit) {
    // Word write: EEPROM lines from bits 14-12, run bit from bit 3.
    m->Write16(0x804040, 0x4008);
    EXPECT_EQ(m->eeprom.chipSelect, 1);
    EXPECT_EQ(m->soundRunning, 1);
    // Clock in a read of word 0 through byte writes of the high byte.
    auto clock = [&](int bit) {
        m->Write8(0x804040, uint8_t(0x40 | bit << 4));
        m->Write8(0x804040, uint8_t(0x60 | bit << 4));
    };
    for (int bit : {1, 1, 0, 0, 0, 0, 0, 0, 0}) clock(bit);
    EXPECT_EQ(m->Read16(0x804020) & 1, 0);  // the dummy bit
    clock(0);
    EXPECT_EQ(m->Read16(0x804020) & 1, 1);  // erased word
    EXPECT_EQ(m->soundRunning, 1);          // high-byte writes leave the run bit
    m->Write8(0x804041, 0x00);
    EXPECT_EQ(m->soundRunning, 0);
    EXPECT_EQ(m->eeprom.chipSelect, 1);  // low-byte writes leave the EEPROM
}

TEST_F(MachineMap, CommandBlockReachesTracker) {
    // Music code 0x0001, replaced by a custom file: each hand-over counts.
    m->soundtrack.isMusic.assign(4, true);
    m->soundtrack.replacedMusic.assign(4, true);
    auto command = [&](uint8_t last) {
        m->Write8(0x618001, 0x00);
        m->Write8(0x618003, 0x01);
        m->Write8(0x61801F, last);
    };
    command(0xFF);  // 0xFF in the last byte hands nothing over
    EXPECT_EQ(m->soundtrack.state.requests, 0u);
    command(0x00);
    EXPECT_EQ(m->soundtrack.state.requests, 1u);
    EXPECT_EQ(m->soundtrack.state.song, 1);
    command(0x00);  // the byte already held 0x00: still a hand-over
    EXPECT_EQ(m->soundtrack.state.requests, 2u);
    m->Write8(0x61801E, 0x00);  // the even lane of the last byte does nothing
    EXPECT_EQ(m->soundtrack.state.requests, 2u);
}

TEST_F(MachineMap, ResetKeepsEepromAndPortFields) {
    m->eeprom.words[3] = 0x1234;
    m->eeprom.dirty = 1;
    m->inputs[0] = 5;
    m->arcadeTiming = 1;
    m->cpuSpeed = 2;
    m->workRam[10] = 1;
    m->Write16(0x800150, 0x8005);
    m->Reset();
    EXPECT_EQ(m->eeprom.words[3], 0x1234);
    EXPECT_EQ(m->eeprom.dirty, 1);
    EXPECT_EQ(m->inputs[0], 5);
    EXPECT_EQ(m->arcadeTiming, 1);
    EXPECT_EQ(m->cpuSpeed, 2u);
    EXPECT_EQ(m->workRam[10], 0);
    EXPECT_EQ(m->rasterReloads[0], 0x1FF);
    EXPECT_EQ(m->rasterCounters[0], 0);
}

TEST_F(MachineMap, InterruptAckClearsBoth) {
    m->vblankPending = 1;
    m->rasterPending = 1;
    m->UpdateInterruptLevel();
    EXPECT_EQ(m->m68k.pendingLevel, 6);
    m->InterruptAck(6);
    EXPECT_EQ(m->vblankPending, 0);
    EXPECT_EQ(m->rasterPending, 0);
    EXPECT_EQ(m->m68k.pendingLevel, 0);
    m->rasterPending = 1;
    m->UpdateInterruptLevel();
    EXPECT_EQ(m->m68k.pendingLevel, 4);
    m->InterruptAck(2);  // whatever the level
    EXPECT_EQ(m->m68k.pendingLevel, 0);
}

TEST_F(MachineMap, UnmappedWritesAreDropped) {
    const std::vector<uint8_t> before(m->workRam);
    m->Write16(0x000100, 0x0000);
    m->Write16(0x500000, 0x1234);
    m->Write16(0x804000, 0x1234);  // input port
    m->Write16(0x8040A0, 0x1234);
    m->Write16(0x664000, 0x1234);
    EXPECT_EQ(m->Read16(0x100), 0x60FE);
    EXPECT_EQ(m->Read16(0x804000), 0xFFFF);
    EXPECT_EQ(m->workRam, before);
}

}  // namespace
}  // namespace arcrun
