#pragma once
// Music files of the custom soundtrack: one decoder per open file, chosen by
// the file's first bytes, reading interleaved float frames at the file's own
// rate, with the loop points its tags give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace port {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Positions the next Read at `frame`; false when the library refuses.
    virtual bool Seek(uint64_t frame) = 0;
    // Up to `frames` frames into `out` (room for frames x channels floats).
    // Fewer than asked: the end of the file, or a decoding failure.
    virtual uint64_t Read(float* out, uint64_t frames) = 0;

    int32_t rate = 0;        // frames a second; above 0 once opened
    int32_t channels = 0;    // samples a frame; above 0 once opened
    uint64_t length = 0;     // frames in the file, 0 when not given
    int64_t loopStart = -1;  // LOOPSTART tag, -1 none
    // LOOPEND, or LOOPSTART + LOOPLENGTH; -1 none. While tags are read a
    // pending LOOPLENGTH of L is held here as -(L + 2).
    int64_t loopEnd = -1;
};

// A header claiming more than this is not a music file; it would only make
// the player reserve absurd buffers.
constexpr int32_t kMaxRate = 768000;

// None when the file cannot be opened, is no format read here, or reports
// no usable rate or channel count. Prints nothing; when the file could not
// be opened at all (missing, a folder, a pipe), `error` says why, naming it.
std::unique_ptr<Decoder> OpenDecoder(const std::string& path);
std::unique_ptr<Decoder> OpenDecoder(const std::string& path, std::string& error);

// One "KEY=value" comment into the decoder's loop fields.
void LoopTag(Decoder& decoder, const char* text, size_t length);

// Paths are UTF-8 bytes here, so the conversion is the identity.
std::filesystem::path PathOf(const std::string& path);
// A music file for reading: a regular file only (`error` says why not).
std::FILE* OpenRead(const std::string& path);
std::FILE* OpenRead(const std::string& path, std::string& error);

}  // namespace port
