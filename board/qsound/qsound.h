#pragma once
// The QSound chip as the sound program sees it: 16 sample voices with pan
// and echo, mixed to 16-bit stereo at 24038 samples a second.
#include <array>
#include <cstddef>
#include <cstdint>

namespace arcrun {

struct Archive;

// Pan gains: entry i is sqrt((32 - i) / 32) x 16384, rounded.
extern const std::array<uint16_t, 33> kPan;

class QSound {
public:
    struct Voice {
        uint16_t bank;     // bits 0-14: bits 16-30 of the sample address
        int16_t address;   // integer part of the play position
        uint16_t phase;    // fraction of the play position, top 12 bits
        uint16_t pitch;    // added every sample, in 1/4096 of a sample
        int16_t loop;      // taken off the position at the end
        int16_t end;
        int16_t volume;
        int16_t echo;      // share of the voice fed to the echo
    };

    static constexpr int kVoices = 16;
    static constexpr int kEchoSize = 1024;

    // Set by the board; owned by the ROM set; neither reset nor saved.
    const uint8_t* samples = nullptr;
    size_t sampleSize = 0;

    Voice voices[kVoices];
    uint16_t pans[kVoices];
    uint16_t echoDelay;
    int16_t echoFeedback;
    int16_t echoLength;
    int16_t echoLast;
    int16_t echoLine[kEchoSize];
    int16_t echoPosition;
    uint16_t data;
    uint16_t state;
    uint8_t status;       // 0x80 ready for a register write, 0 busy
    int32_t startDelay;   // silent samples still to come after an init
    int32_t stepCount;
    bool altEchoBase;

    QSound() { Reset(); }

    void Reset();
    void Init(bool alternative);
    // Ports: 0 data high byte, 1 data low byte, 2 register number (writes).
    void Write(unsigned port, uint8_t value);
    void WriteRegister(uint8_t reg, uint16_t value);
    // One stereo sample: out[0] left, out[1] right.
    void Step(int16_t out[2]);
    void Serialize(Archive& ar);

private:
    void Initialise(bool alternative);
};

}  // namespace arcrun
