// MP3 through libmpg123, as 32-bit float at whatever rate the file has.
// The length stays unknown: finding it would mean scanning the whole file
// at open; the player finds the end when a read comes back short. ID3v2
// tags are skipped unread: no tag is used, and a damaged one may claim
// hundreds of megabytes.
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "port/soundtrack/decoders_formats.h"
#include "port/soundtrack/decoders_reads.h"

namespace port {

namespace {

class Mp3 final : public Decoder {
public:
    ~Mp3() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
        CloseFile(&stream_);
    }

    bool Open(const std::string& path) {
        static const bool ready = mpg123_init() == MPG123_OK;
        if (!ready) return false;
        handle_ = mpg123_new(nullptr, nullptr);
        if (!handle_) return false;
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2, 0.0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        // Through a buffer of our own: a jump into a file not yet indexed
        // walks every frame header up to the target, a read and a seek per
        // frame, and through stdio (locks, a call per seek) that walk cost
        // a tenth of a video frame for four minutes.
        // The reader's stream fills every read through its own buffer (a
        // byte at a time when unbuffered): one of the window's size makes
        // each fill of the window a single read of the file. Given, since
        // stdio takes only its default size for a buffer of its own.
        stream_.file = OpenRead(path);
        if (!stream_.file) return false;
        stream_.stdio.resize(kStreamBuffer);
        std::setvbuf(stream_.file, stream_.stdio.data(), _IOFBF, stream_.stdio.size());
        stream_.buffer.resize(kStreamBuffer);
        // A chain of tags, or junk where the library looks for a header
        // byte by byte, would otherwise be read to the end of the file.
        stream_.allowance.Grant(kMp3Reads.open);
        if (mpg123_replace_reader_handle(handle_, &ReadFile, &SeekFile, &CloseFile) != MPG123_OK ||
            mpg123_open_handle(handle_, &stream_) != MPG123_OK) {
            return false;  // the destructor closes what the library did not
        }
        // Reads up to the first frame: text or a picture has none.
        long fileRate = 0;
        int fileChannels = 0, encoding = 0;
        if (mpg123_getformat(handle_, &fileRate, &fileChannels, &encoding) != MPG123_OK) return false;
        if (encoding != MPG123_ENC_FLOAT_32 || fileRate <= 0 || fileRate > kMaxRate) return false;
        rate = static_cast<int32_t>(fileRate);
        channels = fileChannels;
        return true;
    }

    bool Seek(uint64_t frame) override {
        if (frame > static_cast<uint64_t>(INT64_MAX)) return false;
        stream_.allowance.Grant(kMp3Reads.seek);
        if (mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
        changed_ = false;
        return true;
    }

    uint64_t Read(float* out, uint64_t frames) override {
        uint64_t done = 0;
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
        stream_.allowance.GrantRead(kMp3Reads, frames, channels);
        while (done < frames && !changed_) {
            size_t got = 0;
            unsigned char* at = reinterpret_cast<unsigned char*>(out + done * static_cast<uint64_t>(channels));
            uint64_t want = frames - done;
            if (want > (1u << 20)) want = 1u << 20;
            int result = mpg123_read(handle_, at, want * frameBytes, &got);
            done += got / frameBytes;
            if (result == MPG123_NEW_FORMAT) {
                long newRate = 0;
                int newChannels = 0, encoding = 0;
                mpg123_getformat(handle_, &newRate, &newChannels, &encoding);
                // The player's stream runs at one rate and channel count;
                // a stream that changes them mid-file ends here.
                if (newRate != rate || newChannels != channels || encoding != MPG123_ENC_FLOAT_32) {
                    changed_ = true;
                }
                continue;
            }
            if (result != MPG123_OK) break;
            if (got == 0) break;
        }
        return done;
    }

private:
    static constexpr size_t kStreamBuffer = 64 * 1024;

    // The library's I/O handle: the file and a window of it (`buffer` holds
    // the file's bytes from `base`, `end` of them, the next read at `at`).
    // Whoever closes the file clears it, so it is closed once whether or
    // not the library took it.
    struct Stream {
        std::FILE* file = nullptr;
        std::vector<char> stdio;  // the stream's buffer: outlives it
        std::vector<unsigned char> buffer;
        off_t base = 0;
        size_t at = 0;
        size_t end = 0;
        ReadAllowance allowance;  // of the library call under way
    };

    static ssize_t ReadFile(void* handle, void* out, size_t bytes) {
        auto* s = static_cast<Stream*>(handle);
        auto* to = static_cast<unsigned char*>(out);
        size_t done = 0;
        while (done < bytes) {
            if (s->at == s->end) {
                s->base += static_cast<off_t>(s->end);
                s->at = s->end = 0;
                s->end = std::fread(s->buffer.data(), 1, s->allowance.Cap(s->buffer.size()), s->file);
                s->allowance.Spend(s->end);
                if (s->end == 0) {
                    if (std::ferror(s->file) && done == 0) return -1;
                    break;
                }
            }
            const size_t n = std::min(bytes - done, s->end - s->at);
            std::memcpy(to + done, s->buffer.data() + s->at, n);
            s->at += n;
            done += n;
        }
        return static_cast<ssize_t>(done);
    }
    static off_t SeekFile(void* handle, off_t offset, int whence) {
        auto* s = static_cast<Stream*>(handle);
        off_t target = offset;
        if (whence == SEEK_CUR) {
            target = s->base + static_cast<off_t>(s->at) + offset;
        } else if (whence != SEEK_SET) {
            if (fseeko(s->file, offset, whence) != 0) return -1;
            target = ftello(s->file);
            if (target < 0) return -1;
            s->base = target;
            s->at = s->end = 0;
            return target;
        }
        if (target < 0) return -1;
        // Within the window: no call at all.
        if (target >= s->base && target <= s->base + static_cast<off_t>(s->end)) {
            s->at = static_cast<size_t>(target - s->base);
            return target;
        }
        if (fseeko(s->file, target, SEEK_SET) != 0) return -1;
        s->base = target;
        s->at = s->end = 0;
        return target;
    }
    static void CloseFile(void* handle) {
        auto* stream = static_cast<Stream*>(handle);
        if (stream->file) std::fclose(stream->file);
        stream->file = nullptr;
    }

    Stream stream_;
    mpg123_handle* handle_ = nullptr;
    bool changed_ = false;  // the format changed: nothing more until a seek
};

}  // namespace

std::unique_ptr<Decoder> OpenMp3(const std::string& path) {
    auto decoder = std::make_unique<Mp3>();
    if (!decoder->Open(path)) return nullptr;
    return decoder;
}

}  // namespace port
