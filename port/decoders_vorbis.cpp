// Ogg Vorbis through stb_vorbis, whose implementation is compiled here once.
#include <climits>
#include <cstdio>
#include <cstring>

#include "port/decoders_formats.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wshadow"
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

namespace port {

namespace {

// OpenVorbis hands out an object only after Open has succeeded, so Seek and Read use handle_ and
// divide by channels without checking either. Positions and counts are in frames, one sample for
// each channel.
class Vorbis final : public Decoder {
public:
    // The handle is still null when Open could not get a file or the library refused it. Closing
    // the handle also closes the file.
    ~Vorbis() override {
        if (handle_) stb_vorbis_close(handle_);
    }

    bool Open(const std::string& path) {
        std::FILE* file = OpenRead(path);
        if (!file) return false;
        int error = 0;
        // The library measures the stream from here to the end and, with
        // close-on-free, closes the file itself, also when it refuses it.
        handle_ = stb_vorbis_open_file(file, 1, &error, nullptr);
        if (!handle_) return false;
        stb_vorbis_info info = stb_vorbis_get_info(handle_);
        // The library's rate is unsigned; one beyond INT_MAX becomes 0 here instead of turning
        // negative in the cast.
        rate = static_cast<int32_t>(info.sample_rate > INT_MAX ? 0 : info.sample_rate);
        channels = info.channels;
        length = stb_vorbis_stream_length_in_samples(handle_);
        stb_vorbis_comment comments = stb_vorbis_get_comment(handle_);
        for (int i = 0; i < comments.comment_list_length; ++i) {
            const char* text = comments.comment_list[i];
            if (text) LoopTag(*this, text, std::strlen(text));
        }
        return true;
    }

    bool Seek(uint64_t frame) override {
        // The library takes a 32-bit position, so a larger frame would wrap: UINT_MAX + 1 would
        // land on frame 0.
        if (frame > UINT_MAX) return false;
        return stb_vorbis_seek(handle_, static_cast<unsigned int>(frame)) != 0;
    }

    uint64_t Read(float* out, uint64_t frames) override {
        uint64_t done = 0;
        // The library counts floats in an int, so each request is capped in frames. Stereo gives
        // 1073741823 / 2 = 536870911 frames a call.
        const uint64_t most = static_cast<uint64_t>(INT_MAX / 2) / static_cast<uint64_t>(channels);
        while (done < frames) {
            uint64_t ask = frames - done < most ? frames - done : most;
            // The size passed in counts floats over all channels, but the result counts frames, so
            // done grows by got unscaled.
            int got = stb_vorbis_get_samples_float_interleaved(
                handle_, channels, out + done * static_cast<uint64_t>(channels),
                static_cast<int>(ask * static_cast<uint64_t>(channels)));
            if (got <= 0) break;
            done += static_cast<uint64_t>(got);
            // The library fills the whole request unless the stream ends, so a short answer saves
            // another call.
            if (static_cast<uint64_t>(got) < ask) break;
        }
        return done;
    }

private:
    stb_vorbis* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> OpenVorbis(const std::string& path) {
    auto decoder = std::make_unique<Vorbis>();
    // Dropping the decoder here runs its destructor, which releases whatever Open had acquired.
    if (!decoder->Open(path)) return nullptr;
    return decoder;
}

}  // namespace port
