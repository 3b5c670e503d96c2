#pragma once
// The whole emulated board: both processors' buses, every RAM and register,
// the players' inputs, the interrupts and the line and frame timing.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "board/archive.h"
#include "board/chip_write.h"
#include "board/driver/driver.h"
#include "board/eeprom.h"
#include "board/m68k/m68k.h"
#include "board/qsound/qsound.h"
#include "board/romset/romset.h"
#include "board/soundtrack.h"
#include "board/video/video.h"
#include "board/z80/z80.h"

namespace arcrun {

class Machine : public M68KBus, public Z80Bus {
public:
    static constexpr uint32_t kWorkRamSize = 0x10000;
    static constexpr uint32_t kVideoRamSize = 0x30000;
    static constexpr uint32_t kObjectBankSize = 0x2000;
    static constexpr uint32_t kObjectRamSize = 2 * kObjectBankSize;
    static constexpr uint32_t kExtraRamSize = 0x4000;
    static constexpr uint32_t kSharedRamSize = 0x1000;
    static constexpr uint32_t kZ80RamSize = 0x1000;
    static constexpr int kLines = 262;
    static constexpr int kVblankLine = 240;
    static constexpr int kFirstVisibleLine = 16;
    static constexpr int kLastVisibleLine = 239;
    static constexpr uint32_t kLineCycles = 1024;  // times cpuSpeed
    static constexpr int32_t kLineZ80Cycles = 512;
    static constexpr int kPictureStride = 512;    // room for the widest picture
    static constexpr int kPictureLines = 224;
    // The sound side's clock and rates, in Z80 cycles at 8 MHz.
    static constexpr uint64_t kZ80Clock = 8000000;
    static constexpr uint64_t kSampleRate = 24038;   // stereo pairs a second
    static constexpr uint64_t kTimerPeriod = 32000;  // the 250 Hz timer interrupt
    // Z80 cycle at which output sample `count` (from 0) is due.
    static constexpr uint64_t SampleTime(uint64_t count) { return (count + 1) * kZ80Clock / kSampleRate; }
    // soundMode values: what makes the chip writes.
    static constexpr int32_t kSoundZ80Program = 0;
    static constexpr int32_t kSoundDriver = 1;
    static constexpr int32_t kSoundCheck = 2;  // both, compared write by write

    uint32_t cpuSpeed = 1;
    std::vector<int16_t> sound;  // left, right pairs at kSampleRate
    M68K::Mode cpuMode = M68K::Mode::Interp;
    Z80::Mode z80Mode = Z80::Mode::Interp;  // the sound side's run mode
    int32_t soundMode = kSoundZ80Program;
    std::unique_ptr<SoundDriver> driver;  // when the sound program is one it knows
    uint64_t compared = 0;
    uint8_t forceMono = 0;
    uint64_t dmaCycles = 0;
    Soundtrack soundtrack;
    uint16_t inputs[2] = {0, 0};
    uint8_t service = 0;
    uint8_t testSwitch = 0;
    M68K m68k;
    Z80 z80;  // the sound processor
    QSound qsound;
    Video video;
    Eeprom eeprom;
    std::vector<uint8_t> workRam;
    std::vector<uint8_t> videoRam;
    std::vector<uint8_t> objectRam;
    std::vector<uint8_t> extraRam;
    uint8_t sharedRam[kSharedRamSize] = {};
    uint8_t z80Ram[kZ80RamSize] = {};
    uint16_t videoRegisters[32] = {};
    uint16_t controlRegisters[32] = {};
    uint16_t objectRegisters[6] = {};
    uint64_t frame = 0;
    const RomSet* romSet = nullptr;
    std::vector<uint32_t> picture;
    int32_t pitch = 384;
    int32_t line = 0;
    uint64_t lineEnd = 0;
    uint8_t vblankPending = 0;
    uint8_t rasterPending = 0;
    uint16_t rasterCounters[2] = {0, 0};
    uint16_t rasterLatch = 0;
    uint16_t rasterReloads[2] = {0x1FF, 0x1FF};
    uint16_t rasterPosition = 0;
    uint8_t objectBank = 0;
    uint8_t soundRunning = 0;
    uint8_t z80Bank = 0;
    uint64_t soundTarget = 0;
    uint64_t nextTimer = kTimerPeriod;
    uint64_t sampleCount = 0;
    uint64_t nextSample = SampleTime(0);
    uint8_t arcadeTiming = 0;
    uint8_t paletteDmaPending = 0;
    std::vector<ChipWrite> driverQueue;  // driver chip writes waiting for their time
    uint64_t queueTime = 0;
    uint64_t lastQueued = 0;
    uint64_t lastZ80Write = 0;
    // The sound check mode's records.
    std::vector<ChipWrite> z80Writes;
    std::vector<ChipWrite> driverWrites;
    std::vector<ChipWrite> history;
    uint16_t chipData = 0;
    uint8_t driverTimerPending = 0;
    // The sound check mode's timing statistics per Z80 address, when
    // ARCRUN_SOUND_GAPS was set at construction.
    struct GapStat {
        uint64_t count = 0;
        uint64_t z80Cycles = 0;
        uint64_t driverCycles = 0;
    };
    std::unique_ptr<std::map<uint16_t, GapStat>> gaps;

    explicit Machine(const RomSet& set);
    ~Machine() override = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void Reset();
    // Saves or loads the whole board (machine_state.cpp).
    void Serialize(Archive& archive);

    // ---- the 68000 bus ----
    uint8_t Read8(uint32_t address) override;
    uint16_t Read16(uint32_t address) override;
    void Write8(uint32_t address, uint8_t value) override;
    void Write16(uint32_t address, uint16_t value) override;
    uint16_t Fetch16(uint32_t address) override;
    void InterruptAck(uint32_t level) override;

    // Word read of the register and small-RAM windows (everything but the
    // program, video RAM and work RAM).
    uint16_t ReadRegister(uint32_t address);
    // Word write with a byte mask (0xFFFF, 0xFF00 or 0x00FF) to everything
    // but video RAM and work RAM.
    void WriteRegister(uint32_t address, uint16_t value, uint16_t mask);
    // Input port 0, 1 or 2 as the 68000 reads it: active low.
    uint16_t Input(int port) const;

    // ---- timing ----
    // ---- the Z80 bus and the sound side (machine_sound.cpp) ----
    uint8_t Read(uint16_t address) override;
    void Write(uint16_t address, uint8_t value) override;
    bool ChangesMapping(uint16_t address) override;
    uint32_t Mapping() override;
    void SetMapping(uint32_t mapping) override;
    // Advances the sound side by that many Z80 cycles.
    void RunSound(int32_t cycles);

    void RunFrame();
    void RunLine();
    // 68000 cycles elapsed in the current line, in 32 bits.
    int32_t LineCycles() const {
        return int32_t(uint32_t(m68k.cycles) - uint32_t(lineEnd - uint64_t(kLineCycles) * cpuSpeed));
    }
    void UpdateInterruptLevel() { m68k.pendingLevel = uint8_t(rasterPending * 4 | vblankPending * 2); }
    uint32_t LineDma();

    // ---- the sound driver's queue and the sound check mode ----
    // The driver's chip-write function: queued, or recorded in check mode.
    void DriverWrite(uint8_t reg, uint16_t data, uint32_t delay);
    // At an output sample, before the chip steps: the next queued write
    // when it is due (one per sample at most).
    void ApplyDriverWrite();
    // Check mode: compares the two sides' writes; a difference ends the
    // program with status 3 after a report.
    void CompareSound();
    void ReportSoundTimes() const;
    // Check mode hooks of a Z80 write: before the store (the mailbox, the
    // work points, the stereo copy) and after the chip has received it.
    void CheckBeforeZ80Write(uint16_t address, uint8_t value);
    void CheckAfterChipWrite(uint16_t address, uint8_t value);

private:
    void Unmapped(const char* what, uint32_t address);
    void SoundControl(uint16_t value, uint16_t mask);
    void SetUpDriver(const RomSet& set);
    void StartDriver();
    void ResetDriverQueue();
    void StartFrame();
    void EndFrame();
    void BoundLoadedState(Archive& archive);
    void BoundSoundClock(Archive& archive);

    uint32_t fetchSize = 0;  // bytes of the instruction view
};

// Closes the ARCRUN_BUS_LOG file at the end of the run; false when it could
// not be opened or written whole (which was told on standard error).
bool CloseBusLog();

}  // namespace arcrun
