#include "port/soundtrack/decoders.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "port/soundtrack/decoders_formats.h"
#include "shared/file_reader.h"

namespace port {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Like atoll (leading white space, a sign, decimal digits, anything else
// ends the number) but saturating instead of overflowing.
int64_t TagNumber(const char* p, const char* end) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        if (negative) {
            value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
        } else {
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
    }
    return value;
}

}  // namespace

std::filesystem::path PathOf(const std::string& path) { return std::filesystem::path(path); }

std::FILE* OpenRead(const std::string& path, std::string& error) {
    // Only a regular file, and never waiting on a pipe named like music; the
    // reader closes it on exec, so a child process started later does not
    // inherit the music file.
    std::FILE* file = nullptr;
    recomp::OpenForReading(path, file, error, recomp::FileKind::Music);
    return file;
}

std::FILE* OpenRead(const std::string& path) {
    std::string error;
    return OpenRead(path, error);
}

void LoopTag(Decoder& decoder, const char* text, size_t length) {
    const char* end = text + length;
    const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
    if (!equals || equals == text) return;
    std::string key(text, equals);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int64_t value = TagNumber(equals + 1, end);
    if (key == "LOOPSTART") {
        decoder.loopStart = value;
    } else if (key == "LOOPEND") {
        // A negative end means none; it must not read as a pending length.
        decoder.loopEnd = value < 0 ? -1 : value;
    } else if (key == "LOOPLENGTH") {
        if (value < 0) return;  // no such length
        if (value > kMax - 2) value = kMax - 2;
        decoder.loopEnd = -2 - value;
    }
}

std::unique_ptr<Decoder> OpenDecoder(const std::string& path) {
    std::string error;
    return OpenDecoder(path, error);
}

std::unique_ptr<Decoder> OpenDecoder(const std::string& path, std::string& error) {
    unsigned char head[12];
    size_t got = 0;
    {
        std::FILE* file = OpenRead(path, error);
        if (!file) return nullptr;
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    if (got < 4) return nullptr;

    std::unique_ptr<Decoder> decoder;
    if (std::memcmp(head, "OggS", 4) == 0) {
        decoder = OpenVorbis(path);
    } else if (std::memcmp(head, "fLaC", 4) == 0) {
        decoder = OpenFlac(path);
    } else if (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) {
        decoder = OpenWav(path);
    } else {
        decoder = OpenMp3(path);
    }
    if (!decoder) return nullptr;

    if (decoder->loopEnd < -1) {
        if (decoder->loopStart < 0) {
            decoder->loopEnd = -1;
        } else {
            int64_t loopLength = -decoder->loopEnd - 2;
            decoder->loopEnd = decoder->loopStart > kMax - loopLength ? kMax
                                                                      : decoder->loopStart + loopLength;
        }
    }
    if (decoder->rate <= 0 || decoder->rate > kMaxRate || decoder->channels <= 0) return nullptr;
    return decoder;
}

}  // namespace port
