// Ogg Vorbis through stb_vorbis, whose implementation is compiled here once.
//
// Three guards around the library, all for damaged files:
// - every block it allocates is tracked per decoder and freed with it,
//   since it loses some blocks when it refuses a damaged setup header;
// - the comment header is checked before the library reads it, since it
//   sizes the comment list with an int multiplication that can wrap and
//   then writes past the block; and its codebooks are checked, since
//   damaged ones claiming millions of entries keep it busy for seconds;
// - every byte it reads is taken from the allowance of the call under way,
//   since it looks for a page byte by byte, to the end of the file.
#include <alloca.h>
#include <assert.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "port/soundtrack/decoders_formats.h"
#include "port/soundtrack/decoders_reads.h"

namespace {

// A block's header links it into its decoder's list.
struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
    struct Owner* owner;
};

struct Owner {
    Block* first = nullptr;
    ~Owner() {
        while (first) {
            Block* next = first->next;
            std::free(first);
            first = next;
        }
    }
};

thread_local Owner* g_owner = nullptr;  // the decoder now calling the library
thread_local port::ReadAllowance* g_allowance = nullptr;  // what that call may still read

// Makes `owner` the one that receives the library's blocks for a scope, and
// `bytes` what the library may read in it.
struct Calling {
    Owner* saved;
    port::ReadAllowance* savedAllowance;
    port::ReadAllowance allowance;
    explicit Calling(Owner* owner, uint64_t bytes = port::kUnbounded) : saved(g_owner), savedAllowance(g_allowance) {
        g_owner = owner;
        allowance.Grant(bytes);
        g_allowance = &allowance;
    }
    ~Calling() {
        g_owner = saved;
        g_allowance = savedAllowance;
    }
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;
};

// The library's two ways of reading its file, held to the allowance. Once it
// is spent the library meets the end of the file.
int AllowedGetc(std::FILE* file) {
    if (g_allowance && g_allowance->Left() == 0) return EOF;
    const int c = std::fgetc(file);
    if (c != EOF && g_allowance) g_allowance->Spend(1);
    return c;
}

size_t AllowedRead(void* data, size_t size, size_t count, std::FILE* file) {
    // The library reads whole items; a part of one it would not use.
    if (g_allowance && size > 0 && g_allowance->Left() / size < count) {
        count = static_cast<size_t>(g_allowance->Left() / size);
    }
    const size_t got = std::fread(data, size, count, file);
    if (g_allowance) g_allowance->Spend(uint64_t(got) * size);
    return got;
}

void* Take(size_t size) {
    if (size > SIZE_MAX - sizeof(Block)) return nullptr;
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block) return nullptr;
    block->owner = g_owner;
    block->prev = nullptr;
    block->next = g_owner ? g_owner->first : nullptr;
    if (block->next) block->next->prev = block;
    if (g_owner) g_owner->first = block;
    return block + 1;
}

void Give(void* p) {
    if (!p) return;
    Block* block = static_cast<Block*>(p) - 1;
    if (block->prev) block->prev->next = block->next;
    if (block->next) block->next->prev = block->prev;
    if (block->owner && block->owner->first == block) block->owner->first = block->next;
    std::free(block);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wshadow"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define malloc(size) Take(size)
#define free(p) Give(p)
#define fgetc(file) AllowedGetc(file)
#define fread(data, size, count, file) AllowedRead(data, size, count, file)
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
#undef malloc
#undef free
#undef fgetc
#undef fread
#pragma GCC diagnostic pop

namespace port {

namespace {

// Pages that may come before the headers are complete, other streams'
// included: headers fill a few pages, with cover pictures in the comments
// some hundreds (a page holds at most 65025 bytes).
constexpr int kMostHeaderPages = 1024;

// The three header packets of the file's first logical stream
// (identification, comments, setup). False when the file is too damaged.
bool ReadHeaders(std::FILE* file, std::vector<uint8_t> (&packets)[3]) {
    int done = 0;
    uint64_t total = 0;
    bool haveSerial = false;
    uint32_t serial = 0;
    for (int pages = 0; done < 3; ++pages) {
        if (pages == kMostHeaderPages) return false;
        uint8_t head[27];
        if (std::fread(head, 1, 27, file) != 27 || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0) return false;
        const uint32_t pageSerial = head[14] | head[15] << 8 | head[16] << 16 | static_cast<uint32_t>(head[17]) << 24;
        uint8_t lacing[255];
        const size_t segments = head[26];
        if (std::fread(lacing, 1, segments, file) != segments) return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += lacing[i];
        if (!haveSerial) {
            serial = pageSerial;
            haveSerial = true;
        }
        if (pageSerial != serial) {  // another stream's page: skip it
            if (std::fseek(file, static_cast<long>(body), SEEK_CUR) != 0) return false;
            continue;
        }
        for (size_t i = 0; i < segments && done < 3; ++i) {
            std::vector<uint8_t>& packet = packets[done];
            const size_t at = packet.size();
            packet.resize(at + lacing[i]);
            if (std::fread(packet.data() + at, 1, lacing[i], file) != lacing[i]) return false;
            total += lacing[i];
            if (total > port::kLargestHeaders) return false;
            if (lacing[i] < 255) ++done;
        }
    }
    return true;
}

// The library sizes its comment list with an int multiplication that can
// wrap and then writes past the list: every length must fit the packet.
bool CommentsFit(const std::vector<uint8_t>& packet) {
    const uint8_t* p = packet.data();
    uint64_t left = packet.size();
    auto take32 = [&](uint64_t& value) {
        if (left < 4) return false;
        value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint64_t>(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    };
    if (left < 7 || p[0] != 3 || std::memcmp(p + 1, "vorbis", 6) != 0) return false;
    p += 7;
    left -= 7;
    uint64_t vendor = 0, count = 0;
    if (!take32(vendor) || vendor > left) return false;
    p += vendor;
    left -= vendor;
    if (!take32(count) || count > left / 4) return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        if (!take32(length) || length > left) return false;
        p += length;
        left -= length;
    }
    return true;
}

// Vorbis packs bits from the low bit of each byte up.
class Bits {
public:
    explicit Bits(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // False when the packet ends first.
    bool Get(int count, uint64_t& value) {
        if (bytes_.size() * 8 - at_ < static_cast<uint64_t>(count)) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++at_) {
            value |= static_cast<uint64_t>(bytes_[at_ >> 3] >> (at_ & 7) & 1) << i;
        }
        return true;
    }
    bool Skip(uint64_t count) {
        if (bytes_.size() * 8 - at_ < count) return false;
        at_ += count;
        return true;
    }
    uint64_t Size() const { return bytes_.size() * 8; }

private:
    const std::vector<uint8_t>& bytes_;
    uint64_t at_ = 0;
};

int Ilog(uint64_t x) {
    int n = 0;
    while (x) {
        ++n;
        x >>= 1;
    }
    return n;
}

// Largest r with r^dimensions <= entries.
uint64_t Lookup1Values(uint64_t entries, uint64_t dimensions) {
    auto fits = [&](uint64_t r) {
        uint64_t product = 1;
        for (uint64_t i = 0; i < dimensions; ++i) {
            if (product > entries / r) return false;
            product *= r;
        }
        return true;
    };
    uint64_t r = 1;
    while (r < entries && fits(r + 1)) ++r;
    return r;
}

// A damaged setup header can claim codebooks of millions of entries that
// the library then builds for seconds before giving up. Each entry costs at
// least one bit in a well-formed header, so a codebook may not claim more
// entries than the header has bits, and everything it reads must be there.
bool CodebooksFit(const std::vector<uint8_t>& packet) {
    if (packet.size() < 7 || packet[0] != 5 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0) return false;
    Bits bits(packet);
    uint64_t skip = 0, books = 0;
    if (!bits.Get(8, skip) || !bits.Get(8, skip) || !bits.Get(8, skip) || !bits.Get(8, skip) ||
        !bits.Get(8, skip) || !bits.Get(8, skip) || !bits.Get(8, skip) || !bits.Get(8, books)) {
        return false;
    }
    for (uint64_t book = 0; book <= books; ++book) {
        uint64_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
        if (!bits.Get(24, sync) || sync != 0x564342 || !bits.Get(16, dimensions) || !bits.Get(24, entries) ||
            !bits.Get(1, ordered)) {
            return false;
        }
        if (entries > bits.Size() || (dimensions == 0 && entries != 0)) return false;
        if (ordered) {
            uint64_t length = 0;
            if (!bits.Get(5, length)) return false;
            for (uint64_t entry = 0; entry < entries;) {
                uint64_t run = 0;
                if (!bits.Get(Ilog(entries - entry), run) || run > entries - entry) return false;
                entry += run;
                if (++length > 32 && entry < entries) return false;
            }
        } else {
            uint64_t sparse = 0;
            if (!bits.Get(1, sparse)) return false;
            for (uint64_t entry = 0; entry < entries; ++entry) {
                uint64_t present = 1, length = 0;
                if (sparse && !bits.Get(1, present)) return false;
                if (present && !bits.Get(5, length)) return false;
            }
        }
        uint64_t lookup = 0;
        if (!bits.Get(4, lookup) || lookup > 2) return false;
        if (lookup == 0) continue;
        uint64_t valueBits = 0, sequence = 0;
        if (!bits.Skip(64) || !bits.Get(4, valueBits) || !bits.Get(1, sequence)) return false;
        const uint64_t values = lookup == 1 ? Lookup1Values(entries, dimensions) : entries * dimensions;
        if (values > bits.Size() || !bits.Skip(values * (valueBits + 1))) return false;
    }
    return true;
}

class Vorbis final : public Decoder {
public:
    ~Vorbis() override {
        Calling calling(&owner_);
        if (handle_) stb_vorbis_close(handle_);  // closes the file too
    }

    bool Open(const std::string& path) {
        {
            std::FILE* check = OpenRead(path);
            if (!check) return false;
            std::vector<uint8_t> headers[3];
            const bool fits = ReadHeaders(check, headers) && CommentsFit(headers[1]) && CodebooksFit(headers[2]);
            std::fclose(check);
            if (!fits) return false;
        }
        std::FILE* file = OpenRead(path);
        if (!file) return false;
        Calling calling(&owner_, port::kVorbisReads.open);
        int error = 0;
        // The library measures the stream from here to the end and, with
        // close-on-free, closes the file itself, also when it refuses it.
        handle_ = stb_vorbis_open_file(file, 1, &error, nullptr);
        if (!handle_) return false;
        stb_vorbis_info info = stb_vorbis_get_info(handle_);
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
        if (frame > UINT_MAX) return false;
        Calling calling(&owner_, port::kVorbisReads.seek);
        return stb_vorbis_seek(handle_, static_cast<unsigned int>(frame)) != 0;
    }

    uint64_t Read(float* out, uint64_t frames) override {
        Calling calling(&owner_);
        calling.allowance.GrantRead(port::kVorbisReads, frames, channels);
        uint64_t done = 0;
        const uint64_t most = static_cast<uint64_t>(INT_MAX / 2) / static_cast<uint64_t>(channels);
        while (done < frames) {
            uint64_t ask = frames - done < most ? frames - done : most;
            int got = stb_vorbis_get_samples_float_interleaved(
                handle_, channels, out + done * static_cast<uint64_t>(channels),
                static_cast<int>(ask * static_cast<uint64_t>(channels)));
            if (got <= 0) break;
            done += static_cast<uint64_t>(got);
            if (static_cast<uint64_t>(got) < ask) break;
        }
        return done;
    }

private:
    Owner owner_;  // declared first: freed after the library is closed
    stb_vorbis* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> OpenVorbis(const std::string& path) {
    auto decoder = std::make_unique<Vorbis>();
    if (!decoder->Open(path)) return nullptr;
    return decoder;
}

}  // namespace port
