/*
 * Walks the chunks of a RIFF or RF64 file to find the sample format and the sample bytes, then
 * turns those samples into interleaved floats. Open must succeed before Seek or Read, since it
 * sets the frame size, the start of the samples and the buffer they rely on. The file position and
 * frame_ move together: Open leaves both at the first sample, Seek sets both and Read advances
 * both.
 */
#include "port/soundtrack/decoders_wav.h"

#include <cstring>

#include "port/soundtrack/decoders_formats.h"
#include "shared/file_reader.h"

namespace port {

namespace {

// Values are put together byte by byte, low byte first, so neither the host's byte order nor the
// alignment of p matters.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// The tail every extensible sub-format GUID shares after its 2-byte tag.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
constexpr size_t kRawBytes = 64 * 1024;
// Chunks looked at before the samples. A real file has a handful (format,
// fact, a list of texts, broadcast data, markers, padding); a walk that has
// not met "data" after this many is not in a WAVE file.
constexpr int kMaxChunks = 256;

// A chunk's name is four printable ASCII characters; anything else (zeros,
// say) means the walk has left the chunks.
bool IsChunkName(const unsigned char* id) {
    // A space must pass, since "fmt " ends in one.
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

bool SeekTo(std::FILE* file, uint64_t offset) {
    // A larger offset would turn negative in the cast to off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

Wav::~Wav() {
    if (file_) std::fclose(file_);
}

bool Wav::Open(std::FILE* file) {
    // Stored before the first check, so the destructor closes it whichever return is taken below.
    file_ = file;
    if (!file_) return false;
    unsigned char head[12];
    // The RIFF size in bytes 4 to 7 is not used; the walk is bounded by the real file size.
    if (std::fread(head, 1, 12, file_) != 12 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return false;

    uint64_t fileBytes = 0;
    if (!recomp::StreamSize(file_, fileBytes) || fileBytes < 12) return false;

    uint64_t ds64Data = 0;  // the data size an RF64 file keeps in its ds64 chunk
    bool haveDs64 = false, haveFormat = false;
    uint64_t at = 12;
    // The test on at + 8 keeps body within the file, so fileBytes - body below cannot wrap. Each
    // pass seeks first, so it does not matter how much of a chunk the last one read.
    for (int chunks = 0; chunks < kMaxChunks && at + 8 <= fileBytes; ++chunks) {
        unsigned char chunk[8];
        if (!SeekTo(file_, at) || std::fread(chunk, 1, 8, file_) != 8 || !IsChunkName(chunk)) return false;
        uint64_t size = Le32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "ds64", 4) == 0) {
            unsigned char ds[24];
            if (!rf64 || size < 24 || std::fread(ds, 1, 24, file_) != 24) return false;
            // The first 8 bytes are the size of the whole RIFF form, the next 8 that of the data
            // chunk.
            ds64Data = Le64(ds + 8);
            haveDs64 = true;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {};
            if (size < 16) return false;
            // A plain format chunk may have only 16 bytes; past 40 the rest is left unread.
            size_t want = size < sizeof fmt ? static_cast<size_t>(size) : sizeof fmt;
            if (std::fread(fmt, 1, want, file_) != want) return false;
            uint16_t tag = Le16(fmt);
            const uint16_t fileChannels = Le16(fmt + 2);
            const uint32_t fileRate = Le32(fmt + 4);
            const uint16_t align = Le16(fmt + 12);
            bits_ = Le16(fmt + 14);
            if (tag == kExtensible) {
                // The sub-format GUID fills bytes 24 to 39: the real tag in the first two, the
                // shared tail after it.
                if (want < 40 || std::memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
                tag = Le16(fmt + 24);
            }
            if (tag == kPcm) {
                if (bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) return false;
                float_ = false;
            } else if (tag == kFloat) {
                if (bits_ != 32 && bits_ != 64) return false;
                float_ = true;
            } else {
                return false;  // ADPCM, A-law, mu-law and the rest are not read
            }
            if (fileChannels == 0 || fileRate == 0 || fileRate > static_cast<uint32_t>(kMaxRate)) return false;
            frameBytes_ = static_cast<uint32_t>(fileChannels) * (bits_ / 8u);
            // Samples must be packed without padding: 24-bit stereo needs an align of 6, so 24
            // bits kept in 4-byte slots (align 8) are refused.
            if (align != frameBytes_) return false;
            channels = fileChannels;
            rate = static_cast<int32_t>(fileRate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;  // samples before their format
            // In RF64 this size is a marker that the real one is in ds64; a smaller size is used
            // as it stands.
            if (rf64 && size == 0xFFFFFFFFu) {
                if (!haveDs64) return false;
                size = ds64Data;
            }
            // A streamed or damaged header may claim more than is there.
            const uint64_t available = fileBytes - body;
            if (size > available || (!rf64 && size == 0xFFFFFFFFu)) size = available;
            dataStart_ = body;
            // Rounds down, dropping a cut-off last frame: 10 bytes of 4-byte frames give 2.
            length = size / frameBytes_;
            frame_ = 0;
            // Must hold at least one frame, or Read would ask for zero frames and loop forever.
            // 65535 channels of 64 bits take 524280 bytes a frame, well over kRawBytes.
            raw_.assign(frameBytes_ > kRawBytes ? frameBytes_ : kRawBytes, 0);
            return SeekTo(file_, dataStart_);
        }
        // Chunks are padded to an even size. One running past the end of
        // the file leaves no room for the samples.
        if (size > fileBytes - body) break;
        // A 5-byte chunk at 12 has its body at 20 and the next chunk at 26.
        at = body + size + (size & 1);
    }
    return false;
}

bool Wav::Seek(uint64_t frame) {
    // Seeking to length itself is allowed; Read then returns 0.
    if (frame > length) return false;
    if (!SeekTo(file_, dataStart_ + frame * frameBytes_)) return false;
    frame_ = frame;
    return true;
}

uint64_t Wav::Read(float* out, uint64_t frames) {
    if (frame_ >= length) return 0;
    // Stops at the last sample, so chunks after the data are not played as sound.
    if (frames > length - frame_) frames = length - frame_;
    // For 16-bit stereo, 65536 / 4 = 16384 frames per pass.
    const uint64_t perChunk = raw_.size() / frameBytes_;
    const size_t bytesPer = bits_ / 8u;
    uint64_t done = 0;
    while (done < frames) {
        uint64_t want = frames - done < perChunk ? frames - done : perChunk;
        size_t got = std::fread(raw_.data(), frameBytes_, static_cast<size_t>(want), file_);
        const unsigned char* p = raw_.data();
        const size_t samples = got * static_cast<size_t>(channels);
        for (size_t i = 0; i < samples; ++i, p += bytesPer) {
            float v;
            // Float samples are passed on unclamped, so they may lie outside -1 to 1.
            if (float_) {
                if (bits_ == 32) {
                    uint32_t u = Le32(p);
                    std::memcpy(&v, &u, 4);
                } else {
                    uint64_t u = Le64(p);
                    double d;
                    std::memcpy(&d, &u, 8);
                    v = static_cast<float>(d);
                }
            } else if (bits_ == 8) {
                // 8-bit samples are unsigned with silence at 128: 0 gives -1, 255 about 0.992.
                v = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
            } else if (bits_ == 16) {
                v = static_cast<float>(static_cast<int16_t>(Le16(p))) / 32768.0f;
            } else if (bits_ == 24) {
                // The three bytes go to the top of the word so that the shift back carries the
                // sign: FF FF FF becomes -1.
                int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                                 static_cast<uint32_t>(p[2]) << 24) >> 8;
                v = static_cast<float>(s) / 8388608.0f;
            } else {
                // A double holds all 32 bits, so only the final cast rounds; 2147483647 comes out
                // as 1.0.
                v = static_cast<float>(static_cast<double>(static_cast<int32_t>(Le32(p))) / 2147483648.0);
            }
            out[done * static_cast<uint64_t>(channels) + i] = v;
        }
        done += got;
        frame_ += got;
        // A short read means the end of the file or an error; the whole frames already converted
        // still count.
        if (got < want) break;
    }
    return done;
}

std::unique_ptr<Decoder> OpenWav(const std::string& path) {
    auto decoder = std::make_unique<Wav>();
    // When OpenRead gives null, Open refuses it.
    if (!decoder->Open(OpenRead(path))) return nullptr;
    return decoder;
}

}  // namespace port
