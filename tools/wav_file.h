#pragma once
// Writes 16-bit stereo PCM as a RIFF/WAVE file while a run goes on. The file
// takes FILE's place only once it is complete, so a failed or cut-short run
// never leaves a half-written FILE behind.
#include <cstdint>
#include <string>

#include "shared/file_writer.h"

namespace arcrun {

class WavWriter {
public:
    // Starts the file with a header whose sizes Finish fills in.
    bool Open(const std::string& path, uint32_t rate, std::string& error) {
        rate_ = rate;
        bytes_ = 0;
        if (!out_.Open(path, error)) return false;
        uint8_t h[kHeaderSize];
        Header(h);
        if (!out_.Write(h, sizeof h)) return Fail(error);
        return true;
    }

    // Appends interleaved left, right values (count values, an even number).
    bool Append(const int16_t* values, size_t count, std::string& error) {
        if (!out_.IsOpen()) {
            error = "no open sound file";
            return false;
        }
        // The RIFF sizes are 32-bit: the data may not pass 4 GB less the header.
        if (count > (kMaxData - bytes_) / 2) {
            error = "sound too long for a WAV file: " + out_.Path();
            out_.Discard();
            return false;
        }
        uint8_t buffer[4096];
        size_t used = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = static_cast<uint16_t>(values[i]);
            buffer[used++] = static_cast<uint8_t>(v);
            buffer[used++] = static_cast<uint8_t>(v >> 8);
            if (used == sizeof buffer || i + 1 == count) {
                if (!out_.Write(buffer, used)) return Fail(error);
                used = 0;
            }
        }
        bytes_ += uint64_t(count) * 2;
        return true;
    }

    // Fills in the sizes and puts the file in FILE's place.
    bool Finish(std::string& error) {
        if (!out_.IsOpen()) {
            error = "no open sound file";
            return false;
        }
        uint8_t h[kHeaderSize];
        Header(h);
        out_.WriteAt(0, h, sizeof h);
        return out_.Commit(error);  // reports any failed write before it
    }

    // Drops an unfinished file.
    void Abandon() { out_.Discard(); }

private:
    static constexpr uint64_t kHeaderSize = 44;
    static constexpr uint64_t kMaxData = 0xFFFFFFFFull - (kHeaderSize - 8);

    void Header(uint8_t (&h)[kHeaderSize]) const {
        size_t at = 0;
        const auto text = [&](const char* s) {
            for (int i = 0; i < 4; ++i) h[at++] = static_cast<uint8_t>(s[i]);
        };
        const auto le = [&](uint64_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) h[at++] = static_cast<uint8_t>(v >> (8 * i));
        };
        text("RIFF");
        le(kHeaderSize - 8 + bytes_, 4);
        text("WAVE");
        text("fmt ");
        le(16, 4);         // format block size
        le(1, 2);          // PCM
        le(2, 2);          // channels
        le(rate_, 4);
        le(uint64_t(rate_) * 4, 4);  // bytes a second
        le(4, 2);          // bytes a sample pair
        le(16, 2);         // bits a value
        text("data");
        le(bytes_, 4);
    }

    // The writer keeps the first failure; Commit turns it into the message
    // and removes the temporary file.
    bool Fail(std::string& error) { return out_.Commit(error); }

    recomp::FileWriter out_;
    uint32_t rate_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace arcrun
