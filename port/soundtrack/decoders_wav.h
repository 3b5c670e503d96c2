#pragma once
// The WAVE reader: RIFF and RF64 files of PCM (8, 16, 24, 32 bits) or float
// (32, 64 bits) samples, plain or in the extensible format. Other encodings
// are refused.
#include <cstdio>
#include <vector>

#include "port/soundtrack/decoders.h"

namespace port {

class Wav final : public Decoder {
public:
    Wav() = default;
    Wav(const Wav&) = delete;
    Wav& operator=(const Wav&) = delete;
    ~Wav() override;

    // Takes the file in every case and closes it when refused or destroyed.
    bool Open(std::FILE* file);

    bool Seek(uint64_t frame) override;
    uint64_t Read(float* out, uint64_t frames) override;

private:
    std::FILE* file_ = nullptr;
    uint64_t dataStart_ = 0;  // byte offset of the first sample
    uint64_t frame_ = 0;      // next frame to read
    uint32_t frameBytes_ = 0;
    uint16_t bits_ = 0;
    bool float_ = false;
    std::vector<unsigned char> raw_;  // sized at open: Read allocates nothing
};

}  // namespace port
