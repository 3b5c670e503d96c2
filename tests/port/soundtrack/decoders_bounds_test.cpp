// Damaged music files cost a decoder bounded work: each call reads no more
// of the file than its allowance, however large the file and wherever the
// damage. The work is counted by the kernel (bytes this process read), so
// every read of every library is in it. The files are sparse: hundreds of
// megabytes of zeros that cost no disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "port/soundtrack/decoders.h"
#include "port/soundtrack/decoders_reads.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace {

using namespace soundtrack_test;
using port::kMiB;

constexpr uint64_t kLarge = 256 * kMiB;
// Beside the library's own reads: the sniffing read and stdio's buffers.
constexpr uint64_t kAround = kMiB;

// Bytes this process has read from files so far.
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// `head`, then zeros up to `size` bytes, then `tail` (without making the
// zeros take room on disk).
void Sparse(const std::string& path, const std::vector<uint8_t>& head, uint64_t size,
            const std::vector<uint8_t>& tail = {}) {
    Save(path, head);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    if (!tail.empty()) {
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size)),
                  static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
}

// Bytes `path` holds at `at` (a sparse file's pieces written one by one).
void Patch(const std::string& path, uint64_t at, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, size_t times) {
    std::vector<uint8_t> all;
    all.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An ID3v2.4 tag header claiming `size` bytes of tag after it.
std::vector<uint8_t> Id3(uint32_t size) {
    return {'I', 'D', '3', 4, 0, 0, uint8_t(size >> 21 & 0x7F), uint8_t(size >> 14 & 0x7F), uint8_t(size >> 7 & 0x7F),
            uint8_t(size & 0x7F)};
}

// An Ogg page header of stream `serial` with no segments.
std::vector<uint8_t> EmptyPage(uint32_t serial) {
    std::vector<uint8_t> page = Bytes("OggS");
    page.resize(27, 0);
    for (int i = 0; i < 4; ++i) page[14 + i] = uint8_t(serial >> (8 * i));
    return page;
}

// The pages of an Ogg file, each from its "OggS" to the next.
std::vector<std::vector<uint8_t>> Pages(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (at + 27 <= file.size()) {
        const size_t segments = file[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += file[at + 27 + i];
        pages.emplace_back(file.begin() + long(at), file.begin() + long(at + length));
        at += length;
    }
    return pages;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class DecoderBounds : public ::testing::Test {
protected:
    void SetUp() override {
        Save(dir_ / "src.wav", MakeTone(20000));
        ASSERT_TRUE(Shell("flac -s -f -o " + Quote(dir_ / "tone.flac") + " " + Quote(dir_ / "src.wav")));
        ASSERT_TRUE(Shell("oggenc -Q -o " + Quote(dir_ / "tone.ogg") + " " + Quote(dir_ / "src.wav")));
        ASSERT_TRUE(Shell("lame --quiet " + Quote(dir_ / "src.wav") + " " + Quote(dir_ / "tone.mp3")));
    }

    // The FLAC file up to its first frame: its metadata, the last block
    // marked so.
    std::vector<uint8_t> FlacMetadata() {
        const std::vector<uint8_t> flac = Load(dir_ / "tone.flac");
        size_t at = 4;
        while (at + 4 <= flac.size()) {
            const bool last = flac[at] & 0x80;
            at += 4 + (size_t(flac[at + 1]) << 16 | size_t(flac[at + 2]) << 8 | flac[at + 3]);
            if (last) break;
        }
        return {flac.begin(), flac.begin() + long(at)};
    }

    // Runs `call` and checks what it read.
    void Within(const char* what, uint64_t allowance, const std::function<void()>& call) {
        const uint64_t before = BytesRead();
        call();
        const uint64_t read = BytesRead() - before;
        EXPECT_LE(read, allowance + kAround) << what << " read " << read << " bytes";
    }

    // Opens `path`, and when it opens reads it to the end and seeks into it,
    // each call within its allowance. Whether it opens is `opens`.
    void Check(const std::string& path, const port::ReadBounds& bounds, bool opens) {
        std::unique_ptr<port::Decoder> d;
        Within("open", bounds.open, [&] { d = port::OpenDecoder(path); });
        ASSERT_EQ(static_cast<bool>(d), opens);
        if (!d) return;
        std::vector<float> out(1024 * size_t(d->channels));
        uint64_t total = 0;
        for (int i = 0; i < 1000; ++i) {
            uint64_t got = 0;
            Within("read", 1024 * 8 * uint64_t(d->channels) + bounds.readSlack,
                   [&] { got = d->Read(out.data(), 1024); });
            total += got;
            if (got < 1024) break;
        }
        EXPECT_LT(total, 1000u * 1024u) << "a read reached the junk";
        for (uint64_t at : {total / 2, d->length / 2, d->length ? d->length - 1 : total + 5000}) {
            if (bounds.seek == port::kUnbounded) break;
            Within("seek", bounds.seek, [&] { d->Seek(at); });
            Within("read after a seek", 1024 * 8 * uint64_t(d->channels) + bounds.readSlack,
                   [&] { d->Read(out.data(), 1024); });
        }
    }

    Folder dir_;
};

TEST_F(DecoderBounds, DamagedStructuresAreGivenUpWithinTheirAllowance) {
    // WAVE: a walk of 8-byte steps through zeros; chunks without end.
    Sparse(dir_ / "zeros.wav", Bytes("RIFF") + std::vector<uint8_t>{0xF0, 0xFF, 0xFF, 0xFF} + Bytes("WAVE"), kLarge);
    Check(dir_ / "zeros.wav", {kMiB, 0, 0}, false);
    const std::vector<uint8_t> wav = MakeWav(ToneSpec(10));
    Save(dir_ / "chunks.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 36) +
                                  Repeat(Bytes("abcd") + std::vector<uint8_t>(4, 0), 2 << 20));
    Check(dir_ / "chunks.wav", {kMiB, 0, 0}, false);

    // MP3: a tag claiming 256 MB, a chain of empty tags, and "RIFF" after a
    // tag (the library then hunts for "data" byte by byte).
    Sparse(dir_ / "tag.mp3", Id3(0x0FFFFFFF), kLarge);
    Check(dir_ / "tag.mp3", port::kMp3Reads, false);
    Save(dir_ / "tags.mp3", Repeat(Id3(0), 2 << 20));
    Check(dir_ / "tags.mp3", port::kMp3Reads, false);
    Sparse(dir_ / "riff.mp3", Id3(0) + Bytes("RIFF"), kLarge);
    Check(dir_ / "riff.mp3", port::kMp3Reads, false);

    // FLAC: metadata blocks of 16 MB each, none marked last (refused from
    // their headers alone, before the library reads them through); real
    // metadata, then junk for frames.
    std::vector<uint8_t> info = FlacMetadata();
    info[4] &= 0x7F;  // STREAMINFO, not the last block
    info.resize(4 + 4 + 34);
    Sparse(dir_ / "padding.flac", info, kLarge);
    for (uint64_t at = info.size(); at + 4 < kLarge; at += 4 + 0xFFFFFF) {
        Patch(dir_ / "padding.flac", at, {1, 0xFF, 0xFF, 0xFF});
    }
    Check(dir_ / "padding.flac", {kMiB, 0, 0}, false);
    Sparse(dir_ / "junk.flac", FlacMetadata(), kLarge);
    Check(dir_ / "junk.flac", port::kFlacReads, true);

    // Ogg Vorbis: the first page, then pages of another stream without end
    // (refused after a few pages, before the library reads anything); the
    // first half of a song's pages, zeros, then the second half, where a
    // seek bisects the zeros looking for a page.
    Save(dir_ / "ten.wav", MakeTone(441000));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Quote(dir_ / "ten.ogg") + " " + Quote(dir_ / "ten.wav")));
    const std::vector<std::vector<uint8_t>> pages = Pages(Load(dir_ / "ten.ogg"));
    ASSERT_GE(pages.size(), 6u);
    Save(dir_ / "streams.ogg", pages[0] + Repeat(EmptyPage(0x5EC0), 1 << 20));
    Check(dir_ / "streams.ogg", {kMiB, 0, 0}, false);
    std::vector<uint8_t> first, second;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<uint8_t>& half = i < pages.size() / 2 ? first : second;
        half = half + pages[i];
    }
    Sparse(dir_ / "split.ogg", first, kLarge, second);
    Check(dir_ / "split.ogg", port::kVorbisReads, true);
}

// FLAC metadata of many tiny blocks: as many as a file may have opens and
// plays within its allowances; one more, or a chain never marked last, is
// refused from the block headers alone.
TEST_F(DecoderBounds, FlacOfManyTinyMetadataBlocks) {
    const std::vector<uint8_t> flac = Load(dir_ / "tone.flac");
    const std::vector<uint8_t> metadata = FlacMetadata();
    const std::vector<uint8_t> frames(flac.begin() + long(metadata.size()), flac.end());
    std::vector<uint8_t> info(metadata.begin(), metadata.begin() + 4 + 4 + 34);
    info[4] &= 0x7F;  // STREAMINFO, not the last block
    const std::vector<uint8_t> rest(metadata.begin() + long(info.size()), metadata.end());
    size_t blocks = 1;
    for (size_t at = 0; at + 4 <= rest.size(); ++blocks)
        at += 4 + (size_t(rest[at + 1]) << 16 | size_t(rest[at + 2]) << 8 | rest[at + 3]);
    const std::vector<uint8_t> tiny = {1, 0, 0, 0};  // padding of no bytes, not the last block
    ASSERT_LT(blocks, 1024u);
    const size_t most = 1024 - blocks;

    Save(dir_ / "most.flac", info + Repeat(tiny, most) + rest + frames);
    Check(dir_ / "most.flac", port::kFlacReads, true);
    std::unique_ptr<port::Decoder> d = port::OpenDecoder(dir_ / "most.flac");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->length, 20000u);
    std::vector<float> out(2 * 20000);
    EXPECT_EQ(d->Read(out.data(), 20000), 20000u);

    Save(dir_ / "more.flac", info + Repeat(tiny, most + 1) + rest + frames);
    Check(dir_ / "more.flac", {kMiB, 0, 0}, false);
    Save(dir_ / "endless.flac", info + Repeat(tiny, 8 << 20));
    Check(dir_ / "endless.flac", {kMiB, 0, 0}, false);
}

// An Ogg Vorbis file whose headers are whole and right (the walk before the
// library passes it), then a first packet that is not audio and never
// ends: continued pages to the end of a large file. The library skips such
// a packet at open, reading on to its end; the open's allowance stops it.
TEST_F(DecoderBounds, VorbisReadingFarAtOpen) {
    const std::vector<std::vector<uint8_t>> pages = Pages(Load(dir_ / "tone.ogg"));
    std::vector<uint8_t> headers;
    int packets = 0;
    for (const std::vector<uint8_t>& page : pages) {
        headers = headers + page;
        for (size_t i = 0; i < page[26]; ++i) packets += page[27 + i] < 255;
        if (packets >= 3) break;
    }
    ASSERT_EQ(packets, 3) << "the headers end with a page of their own";
    const std::vector<uint8_t> serial(pages[0].begin() + 14, pages[0].begin() + 18);
    constexpr size_t kPage = 27 + 255 + 255 * 255;
    Sparse(dir_ / "endless.ogg", headers, kLarge);
    uint32_t sequence = 3;
    for (uint64_t at = headers.size(); at + kPage <= kLarge; at += kPage) {
        std::vector<uint8_t> head = Bytes("OggS");
        head.push_back(0);
        head.push_back(at == headers.size() ? 0 : 1);  // the first page starts the packet, the others continue it
        head.resize(14, 0xFF);                          // no packet ends here
        head = head + serial;
        for (int i = 0; i < 4; ++i) head.push_back(uint8_t(sequence >> (8 * i)));
        ++sequence;
        head.resize(26, 0);  // CRC (not checked when read in order)
        head.push_back(255);
        head.resize(27 + 255, 255);
        if (at == headers.size()) head.push_back(1);  // the packet's first bit: not audio
        Patch(dir_ / "endless.ogg", at, head);
    }
    // Its headers are right, so it opens; there is no sound to read, and
    // every call stops within its allowance.
    Check(dir_ / "endless.ogg", port::kVorbisReads, true);
}

// What real files carry still opens: a big ID3 tag (cover pictures) before
// an MP3's frames is skipped unread; FLAC metadata with the largest block
// there can be (16 MB of padding) is read through.
TEST_F(DecoderBounds, LargeTagsOfRealFilesStillOpen) {
    Save(dir_ / "tagged.mp3", Id3(20 << 20) + std::vector<uint8_t>(20 << 20, 0) + Load(dir_ / "tone.mp3"));
    std::unique_ptr<port::Decoder> mp3;
    Within("open", port::kMp3Reads.open, [&] { mp3 = port::OpenDecoder(dir_ / "tagged.mp3"); });
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->rate, 44100);
    std::vector<float> out(2 * 20000);
    EXPECT_GE(mp3->Read(out.data(), 20000), 19000u);

    ASSERT_TRUE(Shell("flac -s -f -P 16777000 -o " + Quote(dir_ / "padded.flac") + " " + Quote(dir_ / "src.wav")));
    auto flac = port::OpenDecoder(dir_ / "padded.flac");
    ASSERT_TRUE(flac);
    EXPECT_EQ(flac->length, 20000u);
    EXPECT_EQ(flac->Read(out.data(), 20000), 20000u);
    ASSERT_TRUE(flac->Seek(12345));
    EXPECT_EQ(flac->Read(out.data(), 100), 100u);
}

}  // namespace
