#pragma once
// Writes 16-bit stereo PCM as a RIFF/WAVE file while a run goes on. The data
// go to FILE.tmp, which replaces FILE only once it is complete, so a failed
// or cut-short run never leaves a half-written FILE behind.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace arcrun {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Abandon(); }

    // Starts FILE.tmp with a header whose sizes Finish fills in.
    bool Open(const std::string& path, uint32_t rate, std::string& error) {
        Abandon();
        path_ = path;
        temp_ = path + ".tmp";
        rate_ = rate;
        bytes_ = 0;
        file_ = std::fopen(temp_.c_str(), "wb");
        if (!file_) {
            error = "cannot write " + temp_;
            return false;
        }
        started_ = true;
        if (!WriteHeader()) return Fail(error);
        return true;
    }

    // Appends interleaved left, right values (count values, an even number).
    bool Append(const int16_t* values, size_t count, std::string& error) {
        if (!file_) {
            error = "no open sound file";
            return false;
        }
        // The RIFF sizes are 32-bit: the data may not pass 4 GB less the header.
        if (count > (kMaxData - bytes_) / 2) {
            error = "sound too long for a WAV file: " + path_;
            Abandon();
            return false;
        }
        uint8_t buffer[4096];
        size_t used = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = static_cast<uint16_t>(values[i]);
            buffer[used++] = static_cast<uint8_t>(v);
            buffer[used++] = static_cast<uint8_t>(v >> 8);
            if (used == sizeof buffer || i + 1 == count) {
                if (std::fwrite(buffer, 1, used, file_) != used) return Fail(error);
                used = 0;
            }
        }
        bytes_ += uint64_t(count) * 2;
        return true;
    }

    // Fills in the sizes, closes FILE.tmp and puts it in FILE's place.
    bool Finish(std::string& error) {
        if (!file_) {
            error = "no open sound file";
            return false;
        }
        if (std::fseek(file_, 0, SEEK_SET) != 0 || !WriteHeader()) return Fail(error);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed) return Fail(error);
        std::error_code ec;
        std::filesystem::rename(temp_, path_, ec);
        if (ec) {
            error = "cannot replace " + path_ + ": " + ec.message();
            Abandon();
            return false;
        }
        started_ = false;
        return true;
    }

    // Drops an unfinished file.
    void Abandon() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!started_) return;
        started_ = false;
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }

private:
    static constexpr uint64_t kHeaderSize = 44;
    static constexpr uint64_t kMaxData = 0xFFFFFFFFull - (kHeaderSize - 8);

    bool WriteHeader() {
        uint8_t h[kHeaderSize];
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
        return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    }

    bool Fail(std::string& error) {
        error = "cannot write " + temp_;
        Abandon();
        return false;
    }

    std::FILE* file_ = nullptr;
    bool started_ = false;  // FILE.tmp exists and is ours
    std::string path_;
    std::string temp_;
    uint32_t rate_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace arcrun
