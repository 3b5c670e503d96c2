// FLAC through libFLAC's stream decoder. Decoded blocks land in one buffer
// sized at open from the largest block the stream declares, so reading
// allocates nothing; Read hands out what is left of the last block first.
#include <FLAC/stream_decoder.h>

#include <cstring>
#include <vector>

#include "port/soundtrack/decoders_formats.h"

namespace port {

namespace {

class Flac final : public Decoder {
public:
    ~Flac() override {
        if (handle_) {
            FLAC__stream_decoder_finish(handle_);  // closes the file
            FLAC__stream_decoder_delete(handle_);
        }
    }

    bool Open(const std::string& path) {
        handle_ = FLAC__stream_decoder_new();
        if (!handle_) return false;
        FLAC__stream_decoder_set_md5_checking(handle_, false);
        FLAC__stream_decoder_set_metadata_respond(handle_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        std::FILE* file = OpenRead(path);
        if (!file) return false;
        // From here the decoder owns the file and closes it in finish.
        if (FLAC__stream_decoder_init_FILE(handle_, file, &WriteBlock, &Metadata, &Error, this) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            // Refused at init, the decoder has not taken the file.
            std::fclose(file);
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(handle_) || !info_) return false;
        if (rate <= 0 || channels <= 0) return false;
        // A zero largest block means "not given"; 65535 is the format's limit.
        uint32_t largest = maxBlock_ ? maxBlock_ : 65535;
        block_.assign(static_cast<size_t>(largest) * static_cast<size_t>(channels), 0.0f);
        return true;
    }

    bool Seek(uint64_t frame) override {
        left_ = 0;
        used_ = 0;
        atEnd_ = false;
        if (length && frame > length) return false;
        if (length && frame == length) {
            // libFLAC refuses a seek to the very end; reading there gives nothing.
            atEnd_ = true;
            return true;
        }
        if (FLAC__stream_decoder_seek_absolute(handle_, frame)) return true;
        // A failed seek leaves libFLAC in a state that refuses the next one.
        left_ = 0;
        used_ = 0;
        FLAC__stream_decoder_flush(handle_);
        return false;
    }

    uint64_t Read(float* out, uint64_t frames) override {
        uint64_t done = 0;
        const size_t ch = static_cast<size_t>(channels);
        if (atEnd_) return 0;
        while (done < frames) {
            if (left_ == 0) {
                if (FLAC__stream_decoder_get_state(handle_) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
                if (!FLAC__stream_decoder_process_single(handle_)) break;
                if (left_ == 0) {
                    FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(handle_);
                    if (state == FLAC__STREAM_DECODER_END_OF_STREAM ||
                        state >= FLAC__STREAM_DECODER_OGG_ERROR) {
                        break;
                    }
                    continue;  // metadata or a lost sync: try the next frame
                }
            }
            uint64_t take = frames - done < left_ ? frames - done : left_;
            std::memcpy(out + done * ch, block_.data() + used_ * ch, take * ch * sizeof(float));
            done += take;
            used_ += take;
            left_ -= take;
        }
        return done;
    }

private:
    static FLAC__StreamDecoderWriteStatus WriteBlock(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* data) {
        auto* self = static_cast<Flac*>(data);
        const uint32_t frames = frame->header.blocksize;
        const uint32_t ch = frame->header.channels;
        const uint32_t bits = frame->header.bits_per_sample;
        // A block that does not fit what the header promised ends decoding
        // rather than growing the buffer mid-read.
        if (ch != static_cast<uint32_t>(self->channels) || bits == 0 || bits > 32 ||
            static_cast<size_t>(frames) * ch > self->block_.size()) {
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const float scale = 1.0f / static_cast<float>(1ull << (bits - 1));
        float* out = self->block_.data();
        for (uint32_t i = 0; i < frames; ++i) {
            for (uint32_t c = 0; c < ch; ++c) *out++ = static_cast<float>(buffer[c][i]) * scale;
        }
        self->used_ = 0;
        self->left_ = frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
        auto* self = static_cast<Flac*>(data);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const auto& info = block->data.stream_info;
            self->info_ = true;
            self->rate = info.sample_rate > static_cast<unsigned>(kMaxRate) ? 0
                                                                           : static_cast<int32_t>(info.sample_rate);
            self->channels = static_cast<int32_t>(info.channels);
            self->length = info.total_samples;
            self->maxBlock_ = info.max_blocksize;
        } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const auto& comments = block->data.vorbis_comment;
            for (uint32_t i = 0; i < comments.num_comments; ++i) {
                const auto& entry = comments.comments[i];
                if (entry.entry) {
                    LoopTag(*self, reinterpret_cast<const char*>(entry.entry), entry.length);
                }
            }
        }
    }

    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* handle_ = nullptr;
    std::vector<float> block_;  // one decoded block, interleaved
    uint64_t used_ = 0;         // frames of it already handed out
    uint64_t left_ = 0;         // frames of it still to hand out
    uint32_t maxBlock_ = 0;
    bool info_ = false;
    bool atEnd_ = false;  // sought to the last frame's end
};

}  // namespace

std::unique_ptr<Decoder> OpenFlac(const std::string& path) {
    auto decoder = std::make_unique<Flac>();
    if (!decoder->Open(path)) return nullptr;
    return decoder;
}

}  // namespace port
