// MP3 through libmpg123, as 32-bit float at whatever rate the file has.
// The length stays unknown: finding it would mean scanning the whole file
// at open; the player finds the end when a read comes back short.
#include <mpg123.h>

#include <cstdio>
#include <cstring>

#include "port/decoders_formats.h"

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
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        // Through a buffered stream: a jump into a file not yet indexed walks
        // every frame header up to the target, and one system call per
        // header made a four-minute jump cost a third of a video frame.
        stream_.file = OpenRead(path);
        if (!stream_.file) return false;
        std::setvbuf(stream_.file, nullptr, _IOFBF, 64 * 1024);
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
        if (mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
        changed_ = false;
        return true;
    }

    uint64_t Read(float* out, uint64_t frames) override {
        uint64_t done = 0;
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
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
    // The library's I/O handle; whoever closes the file clears it, so it is
    // closed once whether or not the library took it.
    struct Stream {
        std::FILE* file = nullptr;
    };

    static ssize_t ReadFile(void* handle, void* buffer, size_t bytes) {
        std::FILE* file = static_cast<Stream*>(handle)->file;
        const size_t got = std::fread(buffer, 1, bytes, file);
        return got == 0 && std::ferror(file) ? -1 : static_cast<ssize_t>(got);
    }
    static off_t SeekFile(void* handle, off_t offset, int whence) {
        std::FILE* file = static_cast<Stream*>(handle)->file;
        if (fseeko(file, offset, whence) != 0) return -1;
        return ftello(file);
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
