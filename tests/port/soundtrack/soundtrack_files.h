#pragma once
// Music files made at test time: WAVE and RF64 written here (the plain
// layout by the project's WAV writer, the odd ones by hand), the other
// formats encoded from them with the command-line encoders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/file_writer.h"
#include "shared/wav_writer.h"

namespace soundtrack_test {

namespace fs = std::filesystem;

// A fresh folder removed with everything in it.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "brmark-music-XXXXXX").string();
        if (!mkdtemp(pattern.data())) pattern.clear();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path, bytes.data(), bytes.size(), error)) << error;
}

inline void Save(const std::string& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path, text, error)) << error;
}

inline std::vector<uint8_t> Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

// Runs a shell command quietly; true when it exited with 0.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Put64(std::vector<uint8_t>& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
inline void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// What a WAVE file holds, and how it is laid out.
struct WavSpec {
    int channels = 2;
    uint32_t rate = 44100;
    int bits = 16;
    bool isFloat = false;
    bool extensible = false;
    bool rf64 = false;
    uint64_t frames = 1000;
    uint16_t formatTag = 0;      // non-zero: written as the format (or sub-format) tag as is
    bool junkFirst = false;      // an odd-sized chunk before "fmt ", so padding matters
    bool dataFirst = false;      // "data" before "fmt "
    bool loopMarkers = false;    // a "smpl" chunk with a loop
    uint64_t claimExtra = 0;     // bytes the data chunk claims beyond what is written
};

// Sample `i` of the file as an integer of the spec's width (or a float in
// -1..1 for float files): a pattern that uses the whole range and differs
// per channel, so a swapped channel or a shifted frame shows.
inline int64_t PcmSample(const WavSpec& s, uint64_t frame, int channel) {
    const uint64_t x = frame * 7919u + static_cast<uint64_t>(channel) * 104729u + 12345u;
    const uint64_t span = uint64_t{1} << s.bits;
    const int64_t v = static_cast<int64_t>((x * 2654435761u) % span);
    return s.bits == 8 ? v : v - static_cast<int64_t>(span / 2);
}
inline double FloatSample(uint64_t frame, int channel) {
    return std::sin(static_cast<double>(frame) * 0.01 * (channel + 1)) * 0.9 + channel * 0.001;
}

// The float each sample must decode to.
inline float Expected(const WavSpec& s, uint64_t frame, int channel) {
    if (s.isFloat) return static_cast<float>(FloatSample(frame, channel));
    const int64_t v = PcmSample(s, frame, channel);
    switch (s.bits) {
        case 8: return static_cast<float>(v - 128) / 128.0f;
        case 16: return static_cast<float>(v) / 32768.0f;
        case 24: return static_cast<float>(v) / 8388608.0f;
        default: return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
}

inline std::vector<uint8_t> MakeWav(const WavSpec& s) {
    const uint32_t bytesPer = static_cast<uint32_t>(s.bits / 8);
    const uint32_t align = bytesPer * static_cast<uint32_t>(s.channels);
    std::vector<uint8_t> data;
    for (uint64_t f = 0; f < s.frames; ++f) {
        for (int c = 0; c < s.channels; ++c) {
            if (s.isFloat && s.bits == 32) {
                float v = static_cast<float>(FloatSample(f, c));
                uint32_t u;
                std::memcpy(&u, &v, 4);
                Put32(data, u);
            } else if (s.isFloat) {
                double v = FloatSample(f, c);
                uint64_t u;
                std::memcpy(&u, &v, 8);
                Put64(data, u);
            } else {
                uint64_t v = static_cast<uint64_t>(PcmSample(s, f, c));
                for (uint32_t b = 0; b < bytesPer; ++b) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
            }
        }
    }
    const uint16_t tag = s.formatTag ? s.formatTag : (s.isFloat ? 3 : 1);
    const bool plain = !s.extensible && !s.rf64 && !s.junkFirst && !s.dataFirst && !s.loopMarkers &&
                       s.claimExtra == 0 && data.size() % 2 == 0;
    if (plain) {
        uint8_t header[recomp::kWavHeaderSize];
        recomp::WavHeader(header,
                          {tag, static_cast<uint16_t>(s.channels), s.rate, static_cast<uint16_t>(s.bits)},
                          data.size());
        std::vector<uint8_t> file(header, header + sizeof header);
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }
    std::vector<uint8_t> fmt;
    Put16(fmt, s.extensible ? 0xFFFE : tag);
    Put16(fmt, static_cast<uint32_t>(s.channels));
    Put32(fmt, s.rate);
    Put32(fmt, s.rate * align);
    Put16(fmt, align);
    Put16(fmt, static_cast<uint32_t>(s.bits));
    if (s.extensible) {
        Put16(fmt, 22);
        Put16(fmt, static_cast<uint32_t>(s.bits));
        Put32(fmt, 0);
        Put16(fmt, tag);
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
    }

    std::vector<uint8_t> body;
    auto chunk = [&](const char* id, const std::vector<uint8_t>& bytes, uint64_t claimed) {
        PutId(body, id);
        Put32(body, claimed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(claimed));
        body.insert(body.end(), bytes.begin(), bytes.end());
        if (bytes.size() & 1) body.push_back(0);
    };
    const uint64_t dataClaim = data.size() + s.claimExtra;
    if (s.rf64) {
        std::vector<uint8_t> ds;
        Put64(ds, 0);  // the RIFF size; not read
        Put64(ds, dataClaim);
        Put64(ds, s.frames);
        Put32(ds, 0);
        chunk("ds64", ds, ds.size());
    }
    if (s.junkFirst) chunk("junk", std::vector<uint8_t>(7, 0xEE), 7);
    if (s.dataFirst) chunk("data", data, dataClaim);
    chunk("fmt ", fmt, fmt.size());
    if (s.loopMarkers) {
        std::vector<uint8_t> smpl(36, 0);
        Put32(smpl, 1);  // one loop
        Put32(smpl, 0);
        std::vector<uint8_t> loop(8, 0);
        Put32(loop, 100);  // start
        Put32(loop, 200);  // end
        Put32(loop, 0);
        Put32(loop, 0);
        smpl.insert(smpl.end(), loop.begin(), loop.end());
        chunk("smpl", smpl, smpl.size());
    }
    if (s.junkFirst) chunk("LIST", std::vector<uint8_t>(3, 0x41), 3);
    if (!s.dataFirst) chunk("data", data, s.rf64 ? 0xFFFFFFFFu : dataClaim);

    std::vector<uint8_t> file;
    PutId(file, s.rf64 ? "RF64" : "RIFF");
    Put32(file, s.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(body.size() + 4));
    PutId(file, "WAVE");
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A 16-bit stereo WAVE of a tone, the source the encoders read.
inline WavSpec ToneSpec(uint64_t frames, int channels = 2, uint32_t rate = 44100) {
    WavSpec s;
    s.frames = frames;
    s.channels = channels;
    s.rate = rate;
    return s;
}
inline std::vector<uint8_t> MakeTone(uint64_t frames, int channels = 2, uint32_t rate = 44100) {
    WavSpec s = ToneSpec(frames, channels, rate);
    std::vector<uint8_t> file = MakeWav(s);
    // Replace the noise pattern by a tone the lossy codecs keep.
    const size_t start = file.size() - frames * static_cast<size_t>(channels) * 2;
    for (uint64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            int v = static_cast<int>(std::lround(std::sin(f * 2 * M_PI * (440.0 + 110 * c) / rate) * 16000));
            size_t at = start + (f * channels + c) * 2;
            file[at] = static_cast<uint8_t>(v);
            file[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return file;
}
inline float ToneSample(uint64_t frame, int channel, uint32_t rate = 44100) {
    int v = static_cast<int>(std::lround(std::sin(frame * 2 * M_PI * (440.0 + 110 * channel) / rate) * 16000));
    return static_cast<float>(v) / 32768.0f;
}

// Number of open file descriptors of this process.
inline size_t OpenDescriptors() {
    size_t n = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/fd", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        ++n;
    }
    return n;
}

}  // namespace soundtrack_test
