#pragma once
// The one WAVE writer: a 44-byte RIFF header (format block of 16 bytes, then
// the data) with little-endian fields, for the game program's sound dumps,
// the headless runner and the test files. Files go in place only once
// complete, so a failed or cut-short run never leaves a half-written one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/file_writer.h"

namespace recomp {

// What the samples are: the format tag, the channel count, the rate and the
// bits a sample (whole bytes).
struct WavFormat {
    uint16_t tag = 1;  // 1 PCM, 3 IEEE float
    uint16_t channels = 2;
    uint32_t rate = 0;
    uint16_t bits = 16;
};

constexpr size_t kWavHeaderSize = 44;
// The RIFF sizes are 32-bit: the data may not pass 4 GB less the header.
constexpr uint64_t kWavMaxData = 0xFFFFFFFFull - (kWavHeaderSize - 8);

// The header of a file of `format` with `dataBytes` bytes of samples.
void WavHeader(uint8_t (&header)[kWavHeaderSize], const WavFormat& format, uint64_t dataBytes);

// Writes a file while a run goes on, the samples to the temporary file as
// they come; the sizes are filled in at the end.
class WavWriter {
public:
    // `bound` is the most bytes of samples the file takes, the format's own
    // unless lower (whole sample frames of it).
    bool Open(const std::string& path, const WavFormat& format, std::string& error, uint64_t bound = kWavMaxData);
    // 16-bit stereo PCM at `rate`.
    bool Open(const std::string& path, uint32_t rate, std::string& error) {
        return Open(path, WavFormat{1, 2, rate, 16}, error);
    }

    // Appends `count` values, interleaved by channel, as little-endian
    // 16-bit integers or 32-bit floats as the format says. Values past the
    // bound are left out: the sample frames that fit are kept, Full() is
    // then true, and `error` says that the file is full; Finish still puts
    // what came before in place.
    bool Append(const int16_t* values, size_t count, std::string& error);
    bool Append(const float* values, size_t count, std::string& error);

    bool Full() const { return full_; }

    // Fills in the sizes and puts the file in its place.
    bool Finish(std::string& error);

    // Drops an unfinished file.
    void Abandon() { out_.Discard(); }

private:
    bool AppendBytes(const uint8_t* bytes, size_t size, std::string& error);
    template <typename T>
    bool AppendValues(const T* values, size_t count, std::string& error);

    FileWriter out_;
    WavFormat format_;
    uint64_t bytes_ = 0;
    uint64_t bound_ = kWavMaxData;
    bool full_ = false;
};

// A whole file at once.
bool WriteWav(const std::string& path, const WavFormat& format, const int16_t* values, size_t count,
              std::string& error);
bool WriteWav(const std::string& path, const WavFormat& format, const float* values, size_t count,
              std::string& error);

}  // namespace recomp
