#pragma once
// How much of its file a decoding library may read in one call. A library
// that meets bytes it cannot make sense of keeps looking for the next sync
// pattern or header, a byte at a time, to the end of the file: on a damaged
// file of hundreds of megabytes that stalls the frame loop for seconds. So
// each call gets an allowance, the most a real file needs for it with room
// to spare; past it the library is told the file has ended and gives up.
#include <cstddef>
#include <cstdint>

namespace port {

struct ReadBounds {
    uint64_t open;  // learning the format: headers, metadata, the first frames
    uint64_t seek;  // one seek
    // One read: this much beside 8 bytes for each sample asked (no coded
    // sample takes more), for the frame or page the samples are in and
    // the headers around it.
    uint64_t readSlack;
};

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kUnbounded = ~uint64_t{0};

// Headers and metadata before the sound: a few kilobytes, or some
// megabytes with cover pictures (a FLAC block holds at most 16 MB). A file
// claiming more is not read for them.
constexpr uint64_t kLargestHeaders = 32 * kMiB;

// Ogg Vorbis: the three headers; the length is read from the last page,
// within the last 64 KB. A page holds at most 65307 bytes, and a seek
// bisects the file by pages: some thirty of them for a file of gigabytes.
inline constexpr ReadBounds kVorbisReads = {kLargestHeaders + kMiB, 16 * kMiB, kMiB};
// FLAC: the metadata blocks. A frame holds at most 65535 samples of 8
// channels of 32 bits, 2 MB; a seek bisects the file by frames.
inline constexpr ReadBounds kFlacReads = {kLargestHeaders + kMiB, 64 * kMiB, 5 * kMiB};
// MP3: ID3v2 tags are skipped by seeking, not read; the library looks at
// most 64 KB past them for the first frame, whose headers it checks
// against the next few. A frame holds at most 2881 bytes. A seek into a
// part of the file not yet indexed reads every frame header up to the
// target, which in a real file is the file; junk there ends the walk after
// the library's own resync limit.
inline constexpr ReadBounds kMp3Reads = {kMiB, kUnbounded, kMiB};

// What is left of one call's allowance.
class ReadAllowance {
public:
    void Grant(uint64_t bytes) { left_ = bytes; }
    void GrantRead(const ReadBounds& bounds, uint64_t frames, int channels) {
        const uint64_t samples = frames * static_cast<uint64_t>(channels > 0 ? channels : 1);
        left_ = samples > (kUnbounded - bounds.readSlack) / 8 ? kUnbounded : samples * 8 + bounds.readSlack;
    }
    // How many of `wanted` bytes may be read now.
    size_t Cap(size_t wanted) const { return wanted < left_ ? wanted : static_cast<size_t>(left_); }
    void Spend(uint64_t bytes) { left_ = bytes < left_ ? left_ - bytes : 0; }
    uint64_t Left() const { return left_; }

private:
    uint64_t left_ = kUnbounded;
};

}  // namespace port
