// One video frame of custom soundtrack music at a time. In songs mode the
// song's place follows the board's frame count, so save states, pauses and
// fast forward land where the game's own music would be.
#include <algorithm>
#include <cstdio>
#include <random>

#include "port/soundtrack/soundtrack.h"
#include "shared/file_reader.h"

namespace port {

namespace {

// Make turns the board's music state into one video frame of interleaved stereo floats. In songs
// mode it maps state.frames to a sample place: Start opens the file for a new request, SeekTo
// jumps when the place is not a short step ahead, and Produce reads the samples in between. In
// playlist mode Playlist reads straight on through the files and NextTrack picks the next one.
// Both modes share the decoder, its rate and the read buffer, and open files through OpenFile,
// which skips those already in failed_.
constexpr double kVideoRate = 59.63740458015267;

// Mono goes to both sides; of more channels the first two are kept.
void PutFrames(const float* in, uint64_t frames, int channels, float gain, std::vector<float>& out) {
    // Input is interleaved too: 100 frames of a three-channel file step over 300 floats and add
    // 200.
    for (uint64_t i = 0; i < frames; ++i, in += channels) {
        out.push_back(in[0] * gain);
        out.push_back((channels == 1 ? in[0] : in[1]) * gain);
    }
}

}  // namespace

void SoundtrackPlayer::Fail(const std::string& path, const std::string& line) {
    // Remembered even when the report below is suppressed, so the file is not tried again until
    // Open clears the set.
    failed_.insert(path);
    if (reports_ < kMaxReports) {
        std::fprintf(stderr, "soundtrack: %s\n", line.c_str());
    } else if (reports_ == kMaxReports) {
        // The counter stops one past kMaxReports, so this closing line appears once.
        std::fprintf(stderr, "soundtrack: more files it cannot play; no further reports\n");
    } else {
        return;
    }
    ++reports_;
}

std::unique_ptr<Decoder> SoundtrackPlayer::OpenFile(const std::string& path) {
    if (failed_.count(path)) return nullptr;
    std::string refused;
    std::unique_ptr<Decoder> opened = OpenDecoder(path, refused);
    if (!opened) {
        Fail(path, refused.empty()
                       ? recomp::ShownPath(path) + " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)"
                       : "cannot read " + refused);
        return nullptr;
    }
    // Refused here, so callers see the same null as for a file that did not open.
    if (opened->channels > kMaxChannels) {
        Fail(path, recomp::ShownPath(path) + " has " + std::to_string(opened->channels) +
                       " channels; files of up to " + std::to_string(kMaxChannels) + " are played");
        return nullptr;
    }
    return opened;
}

void SoundtrackPlayer::Make(const arcrun::Soundtrack::State& state, bool playing, std::vector<float>& out) {
    out.clear();
    if (!playlist.empty()) {
        Playlist(state, playing, out);
        return;
    }
    if (state.song != code || state.requests != requestsSeen) {
        requestsSeen = state.requests;
        Start(state.song);  // a repeated request of the same song restarts it
    }
    if (!decoder) return;
    if (!playing) {
        // Forgetting the place makes the first frame after a pause seek to wherever the board's
        // count then stands.
        target = kUnset;
        return;
    }
    // Taken from the whole frame count, not summed, so rounding never builds up: at 44100 Hz
    // frames 1, 2 and 3 give 739, 1478 and 2218.
    const uint64_t t = static_cast<uint64_t>(static_cast<double>(state.frames) * (rate / kVideoRate));
    // A step back or a gap over a quarter second (11025 samples at 44100 Hz) seeks and gives no
    // samples this frame; the zero gain then fades the next one in. Smaller gaps are read through.
    if (target == kUnset || t < target || t - target > static_cast<uint64_t>(rate / 4)) {
        SeekTo(t);
        gain = 0;
        return;
    }
    const uint64_t n = t - target;
    target = t;
    // 100 and 65536 each count as one: volumes of 100 and 50 with 65536 and 32768 give 0.25.
    const float level = static_cast<float>(volume / 100.0 * entries[static_cast<size_t>(code)].volume / 100.0 *
                                           state.volume / 65536.0 * state.level / 65536.0);
    if (n == 0) {
        gain = level;
        return;
    }
    out.reserve(2 * n);
    Produce(n, level, out);
    // The next ramp starts where this one ended, so a volume change makes no step in the sound.
    gain = level;
}

void SoundtrackPlayer::Produce(uint64_t n, float level, std::vector<float>& out) {
    const int channels = decoder->channels;
    const float from = gain;
    const float step = level - from;
    const float frames = static_cast<float>(n);
    // Counts frames across reads and loop wraps, keeping one straight ramp: from 0 to 0.8 over 4
    // frames gives 0.2, 0.4, 0.6, 0.8.
    uint64_t k = 0;
    uint64_t left = n;
    while (!ended && left > 0) {
        const bool loops = !once;
        uint64_t ask = std::min<uint64_t>(left, kBufferFrames);
        // Never reads across the loop end, so the wrap below falls on the exact sample.
        if (loops && position < loopEnd) ask = std::min(ask, loopEnd - position);
        const uint64_t got = channels > kMaxChannels ? 0 : decoder->Read(buffer_.data(), ask);
        const float* in = buffer_.data();
        for (uint64_t i = 0; i < got; ++i, in += channels) {
            ++k;
            const float g = static_cast<float>(k) * step / frames + from;
            PutFrames(in, 1, channels, g, out);
        }
        position += got;
        left -= got;
        if (got == ask) {
            // A loopEnd of 0 means the end is not known yet, so there is nothing to wrap at.
            if (loops && loopEnd != 0 && position >= loopEnd) {
                position = loopStart;
                ended = !decoder->Seek(loopStart);
            }
            continue;
        }
        // Short: the file really ends here, whatever its header said.
        if (loopEnd == 0 || position < loopEnd) loopEnd = position;
        // The last test stops a loop that yields no samples from its start, which would otherwise
        // repeat here forever.
        if (once || loopStart >= loopEnd || (got == 0 && position == loopStart)) {
            ended = true;
            break;
        }
        position = loopStart;
        ended = !decoder->Seek(loopStart);
    }
}

void SoundtrackPlayer::Start(int32_t song) {
    // Stored even when the song has no file, so Make does not call Start again every frame.
    code = song;
    decoder.reset();
    ended = false;
    gain = 0;
    target = 0;
    position = 0;
    if (song < 0 || static_cast<size_t>(song) >= entries.size()) return;
    const Entry& entry = entries[static_cast<size_t>(song)];
    if (entry.path.empty()) return;
    decoder = OpenFile(entry.path);
    if (!decoder) return;
    loopStart = 0;
    loopEnd = 0;
    rate = decoder->rate;
    once = entry.once;
    const uint64_t length = decoder->length;
    // The entry's range comes first, then the file's own loop, then the whole file. At 44100 Hz,
    // 10 to 20 seconds gives 441000 to 882000, and a known length of 600000 cuts the end to that.
    if (entry.loopFrom >= 0 && entry.loopTo > entry.loopFrom) {
        loopStart = static_cast<uint64_t>(entry.loopFrom * rate);
        loopEnd = static_cast<uint64_t>(entry.loopTo * rate);
        if (length != 0 && (loopEnd == 0 || loopEnd > length)) loopEnd = length;
        if (length == 0 && loopEnd == 0) return;
    } else if (decoder->loopStart < 0) {
        loopEnd = length;
        return;
    } else {
        loopStart = static_cast<uint64_t>(decoder->loopStart);
        if (decoder->loopEnd > decoder->loopStart) {
            loopEnd = static_cast<uint64_t>(decoder->loopEnd);
            if (length != 0 && length < loopEnd) loopEnd = length;
        } else {
            loopEnd = length;
            if (length == 0) return;  // loops to the real end, found while playing
        }
    }
    // A range of 30 to 40 seconds in a 20 second file has its end cut to 20, before its start; the
    // whole file then loops.
    if (loopStart >= loopEnd) loopStart = 0;
}

uint64_t SoundtrackPlayer::Place(uint64_t pos) const {
    // An empty loop (an end found at or before the loop start) has nothing
    // to wrap into: the place stays, and reading there finds the end.
    if (once || loopEnd == 0 || pos < loopEnd || loopEnd <= loopStart) return pos;
    // With a loop from 100 to 300, place 750 becomes 100 + 650 % 200 = 150. Places before loopEnd
    // come back unchanged, so an intro plays once.
    return loopStart + (pos - loopStart) % (loopEnd - loopStart);
}

void SoundtrackPlayer::SeekTo(uint64_t pos) {
    // target keeps the unwrapped place that Make compares with the board's; position is the place
    // inside the file.
    target = pos;
    if (once) {
        position = pos;
        if (loopEnd != 0 && pos >= loopEnd) {
            ended = true;
        } else {
            ended = !decoder->Seek(pos);
        }
        return;
    }
    position = Place(pos);
    ended = !decoder->Seek(position);
}

void SoundtrackPlayer::Playlist(const arcrun::Soundtrack::State& state, bool playing, std::vector<float>& out) {
    if (!playing) return;  // the file keeps its place
    if (!decoder) {
        if (failed_.size() >= playlist.size()) return;  // none left to try
        NextTrack();
        if (!decoder) return;
    }
    // The fraction of a sample is carried over: at 44100 Hz the first three frames take 739, 739
    // and 740 samples.
    const double x = rate / kVideoRate + carry;
    const uint64_t n = static_cast<uint64_t>(x);
    carry = x - static_cast<double>(n);
    const float g = static_cast<float>(volume / 100.0 * state.level / 65536.0);
    out.reserve(2 * n);
    if (n == 0) return;
    const int channels = decoder->channels;
    uint64_t written = 0;
    while (written < n) {
        const uint64_t got = decoder->Read(buffer_.data(), std::min<uint64_t>(n - written, kBufferFrames));
        if (got == 0) {
            // A file that gave nothing since it was opened counts as failed, so later rounds pass
            // over it.
            if (!played_) {
                const std::string& path = playlist[order[orderIndex]];
                Fail(path, recomp::ShownPath(path) + " holds no sound this can read");
            }
            NextTrack();  // the next file starts with the next video frame
            return;
        }
        played_ = true;
        PutFrames(buffer_.data(), got, channels, g, out);
        written += got;
    }
}

void SoundtrackPlayer::NextTrack() {
    static std::mt19937 random(std::random_device{}());
    // Dropped first, so the decoder stays null if no file opens below.
    decoder.reset();
    const uint64_t m = playlist.size();
    if (m == 0) return;
    // At most one try per playlist entry, so the call ends even when none of them opens.
    for (uint64_t attempt = 0; attempt < m && !decoder; ++attempt) {
        // The first call and the end of a round both rebuild the order, with a fresh shuffle if
        // that is on.
        if (orderIndex == kUnset || orderIndex + 1 >= order.size()) {
            order.resize(m);
            for (uint64_t i = 0; i < m; ++i) order[i] = i;
            if (shuffle) {
                for (uint64_t i = m - 1; i > 0; --i) {
                    std::uniform_int_distribution<uint64_t> pick(0, i);
                    std::swap(order[i], order[pick(random)]);
                }
            }
            orderIndex = 0;
        } else {
            ++orderIndex;
        }
        decoder = OpenFile(playlist[order[orderIndex]]);
    }
    played_ = false;
    if (decoder) rate = decoder->rate;
}

}  // namespace port
