// FLAC through libFLAC's stream decoder. Decoded blocks land in one buffer
// sized at open from the largest block the stream declares, so reading
// allocates nothing; Read hands out what is left of the last block first.
// The decoder reads the file through callbacks of its own, which hold each
// library call to its allowance: libFLAC reads unwanted metadata through
// and looks for a frame's sync code byte by byte, to the end of the file.
#include <FLAC/stream_decoder.h>
#include <sys/types.h>

#include <cstring>
#include <vector>

#include "port/soundtrack/decoders_formats.h"
#include "port/soundtrack/decoders_reads.h"
#include "shared/file_reader.h"

namespace port {

namespace {

// Metadata blocks a file may have: a real one has a handful (stream info,
// seek table, comments, padding, a picture or a few).
constexpr int kMostBlocks = 1024;

// The metadata blocks walked by their headers alone, before libFLAC reads
// them through: the stream info first, each block within the file, and the
// last one marked within kLargestHeaders. A damaged chain would otherwise
// be read block by block to the end of the file. Leaves the file at its
// start.
bool MetadataFits(std::FILE* file) {
    uint64_t size = 0;
    if (!recomp::StreamSize(file, size)) return false;
    uint64_t at = 4;  // past "fLaC"
    for (int block = 0; block < kMostBlocks; ++block) {
        unsigned char head[4];
        if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head, 1, 4, file) != 4) return false;
        const int type = head[0] & 0x7F;
        const uint64_t length = uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        if (block == 0 ? type != FLAC__METADATA_TYPE_STREAMINFO || length != 34 : type == 127) return false;
        at += 4 + length;
        if (at > size || at > kLargestHeaders) return false;
        if (head[0] & 0x80) return fseeko(file, 0, SEEK_SET) == 0;
    }
    return false;
}

class Flac final : public Decoder {
public:
    ~Flac() override {
        if (handle_) {
            FLAC__stream_decoder_finish(handle_);
            FLAC__stream_decoder_delete(handle_);
        }
        if (file_) std::fclose(file_);
    }

    bool Open(const std::string& path) {
        handle_ = FLAC__stream_decoder_new();
        if (!handle_) return false;
        FLAC__stream_decoder_set_md5_checking(handle_, false);
        FLAC__stream_decoder_set_metadata_respond(handle_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        file_ = OpenRead(path);
        if (!file_ || !MetadataFits(file_)) return false;
        if (FLAC__stream_decoder_init_stream(handle_, &ReadFile, &SeekFile, &TellFile, &FileLength, &AtEnd,
                                             &WriteBlock, &Metadata, &Error, this) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return false;
        }
        allowance_.Grant(kFlacReads.open);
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
        allowance_.Grant(kFlacReads.seek);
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
        allowance_.GrantRead(kFlacReads, frames, channels);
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
    static FLAC__StreamDecoderReadStatus ReadFile(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                  void* data) {
        auto* self = static_cast<Flac*>(data);
        const size_t want = self->allowance_.Cap(*bytes);
        *bytes = want ? std::fread(buffer, 1, want, self->file_) : 0;
        self->allowance_.Spend(*bytes);
        if (*bytes > 0) return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        // The end of the file, or of the allowance: either way no more.
        return std::ferror(self->file_) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                        : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus SeekFile(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
        auto* self = static_cast<Flac*>(data);
        if (offset > static_cast<FLAC__uint64>(INT64_MAX) ||
            fseeko(self->file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus TellFile(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
        const off_t at = ftello(static_cast<Flac*>(data)->file_);
        if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(at);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus FileLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                      void* data) {
        uint64_t size = 0;
        if (!recomp::StreamSize(static_cast<Flac*>(data)->file_, size)) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
        *length = static_cast<FLAC__uint64>(size);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool AtEnd(const FLAC__StreamDecoder*, void* data) {
        auto* self = static_cast<Flac*>(data);
        return std::feof(self->file_) || self->allowance_.Left() == 0;
    }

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

    std::FILE* file_ = nullptr;  // closed after the library is done with it
    ReadAllowance allowance_;    // of the library call under way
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
