/*
 * Streams samples into a WAV file. Open writes a header with a data size of zero, each Append adds
 * samples behind it and counts their bytes, and Finish writes the header again with the real size
 * before committing. An opened writer ends with Finish or Abandon; the WriteWav functions run the
 * whole sequence in one call.
 */
#include "shared/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace recomp {

namespace {

// The cursor is taken by reference and moves on, so successive calls lay fields end to end: 0x1234
// in two bytes becomes 34 12.
void PutLe(uint8_t*& at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = uint8_t(value >> (8 * i));
}

// Copies exactly four bytes and no NUL, hence the space in "fmt ".
void PutText(uint8_t*& at, const char* text) {
    std::memcpy(at, text, 4);
    at += 4;
}

// The first step that fails ends the chain with its error. Values past the bound make Append fail,
// so Finish is not reached here.
template <typename T>
bool WriteWhole(const std::string& path, const WavFormat& format, const T* values, size_t count,
                std::string& error) {
    WavWriter w;
    return w.Open(path, format, error) && w.Append(values, count, error) && w.Finish(error);
}

}  // namespace

void WavHeader(uint8_t (&header)[kWavHeaderSize], const WavFormat& format, uint64_t dataBytes) {
    const uint32_t block = uint32_t(format.channels) * (format.bits / 8u);
    uint8_t* at = header;
    PutText(at, "RIFF");
    // This size leaves out the first 8 bytes of the file: 100 bytes of samples give 136.
    PutLe(at, kWavHeaderSize - 8 + dataBytes, 4);
    PutText(at, "WAVE");
    PutText(at, "fmt ");
    PutLe(at, 16, 4);  // format block size
    PutLe(at, format.tag, 2);
    PutLe(at, format.channels, 2);
    PutLe(at, format.rate, 4);
    PutLe(at, uint64_t(format.rate) * block, 4);  // bytes a second
    PutLe(at, block, 2);                          // bytes a frame
    PutLe(at, format.bits, 2);
    PutText(at, "data");
    PutLe(at, dataBytes, 4);
}

bool WavWriter::Open(const std::string& path, const WavFormat& format, std::string& error, uint64_t bound) {
    format_ = format;
    bytes_ = 0;
    full_ = false;
    // At least 1, so that a format with no channels or under 8 bits does not divide by zero. The
    // bound is rounded down to whole frames: 10 bytes with 4-byte frames become 8.
    const uint64_t block = std::max<uint64_t>(uint64_t(format.channels) * (format.bits / 8u), 1);
    bound_ = std::min(bound, kWavMaxData) / block * block;
    if (!out_.Open(path, error)) return false;
    uint8_t h[kWavHeaderSize];
    WavHeader(h, format_, 0);
    if (!out_.Write(h, sizeof h)) return out_.Commit(error);  // the writer's message, the temporary removed
    return true;
}

bool WavWriter::AppendBytes(const uint8_t* bytes, size_t size, std::string& error) {
    if (!out_.Write(bytes, size)) return out_.Commit(error);
    // Counted only after a successful write, since the final header and the room left both rest on
    // this number.
    bytes_ += size;
    return true;
}

template <typename T>
bool WavWriter::AppendValues(const T* values, size_t count, std::string& error) {
    if (!out_.IsOpen()) {
        error = "no open sound file";
        return false;
    }
    // Room in values, not bytes. bytes_ stays at or below bound_, so the subtraction cannot wrap.
    const uint64_t room = (bound_ - bytes_) / sizeof(T);
    const bool fits = count <= room;
    if (!fits) {
        // Whole sample frames only, so that the channels stay in step.
        const uint64_t channels = std::max<uint64_t>(format_.channels, 1);
        count = size_t(room / channels * channels);
    }
    // Little-endian whatever the machine's order, a buffer at a time.
    uint8_t buffer[4096];
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        // The bits are copied into an unsigned integer of the same size, because a float cannot be
        // shifted. Both sizes divide 4096, so the buffer fills exactly and the equality test below
        // is met.
        std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t> v;
        std::memcpy(&v, &values[i], sizeof v);
        for (size_t b = 0; b < sizeof v; ++b) buffer[used++] = uint8_t(v >> (8 * b));
        if (used == sizeof buffer && !AppendBytes(buffer, used, error)) return false;
        if (used == sizeof buffer) used = 0;
    }
    if (used != 0 && !AppendBytes(buffer, used, error)) return false;
    if (fits) return true;
    // Reached only after the values that fit were written. A failed write returns earlier and
    // leaves full_ alone, which lets a caller tell the two apart.
    full_ = true;
    error = ShownPath(out_.Path()) + " is full: a WAV file holds " + std::to_string(bound_) + " bytes of sound";
    return false;
}

// The value type alone sets the bytes a sample takes, so the format given to Open must agree: 16
// bits here, 32 for floats.
bool WavWriter::Append(const int16_t* values, size_t count, std::string& error) {
    return AppendValues(values, count, error);
}

bool WavWriter::Append(const float* values, size_t count, std::string& error) {
    return AppendValues(values, count, error);
}

bool WavWriter::Finish(std::string& error) {
    if (!out_.IsOpen()) {
        error = "no open sound file";
        return false;
    }
    uint8_t h[kWavHeaderSize];
    WavHeader(h, format_, bytes_);
    // Same length as the placeholder, so the samples stay where they are. It has to come before
    // Commit, which ends the writing.
    out_.WriteAt(0, h, sizeof h);
    return out_.Commit(error);  // reports any failed write before it
}

bool WriteWav(const std::string& path, const WavFormat& format, const int16_t* values, size_t count,
              std::string& error) {
    return WriteWhole(path, format, values, count, error);
}

bool WriteWav(const std::string& path, const WavFormat& format, const float* values, size_t count,
              std::string& error) {
    return WriteWhole(path, format, values, count, error);
}

}  // namespace recomp
