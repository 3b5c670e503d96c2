// The windowed run's audio streams: opening, the silence rule, the rate
// correction and the per-frame feeding.
#include <algorithm>
#include <cstdio>

#include "game/game.h"
#include "port/audio_out.h"
#include "port/native_port.h"

namespace port {

namespace {

// The queue aimed for, in seconds of sound. Each second away from it changes the playing speed by
// kGain, held within kLimit: 0.048 s waiting gives (0.048 - 0.028) * 0.5 = 0.01, so the stream
// plays 1% faster until the queue shrinks back.
constexpr double kTargetQueue = 0.028;
constexpr double kGain = 0.5;
constexpr double kLimit = 0.02;
constexpr double kThrowAway = 0.11;
// The same value the formula gives for an empty queue, (0 - 0.028) * 0.5, since the queue has just
// been cleared.
constexpr double kAfterThrowAway = -0.014;
// Music that keeps failing to open would print a line every frame.
constexpr int kMaxMusicReports = 5;

SDL_AudioStream* OpenStream(SDL_AudioFormat format, int rate) {
    const SDL_AudioSpec spec{format, 2, rate};
    SDL_AudioStream* s = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    // SDL opens the device of such a stream paused; without this call nothing would be heard.
    if (s) SDL_ResumeAudioStreamDevice(s);
    return s;
}

// Sets the ratio from the stream's queue; clears the queue when it is too long.
RateStep Correct(SDL_AudioStream* stream, double bytesPerSecond, int slow) {
    // Callers run this before adding the frame's samples, so the measure is of what is still
    // waiting, and a clear never drops the new sound.
    const RateStep step = CorrectRate(SDL_GetAudioStreamQueued(stream), bytesPerSecond, slow);
    if (step.cleared) SDL_ClearAudioStream(stream);
    SDL_SetAudioStreamFrequencyRatio(stream, step.ratio);
    return step;
}

}  // namespace

// Pure arithmetic, apart from any stream. At a slowdown of s the sound plays s times longer, so
// the queue counts s times its length and the ratio is divided by s: at slow 2, 0.014 s of bytes
// count as 0.028 s, the adjustment is 0 and the ratio 0.5. A negative byte count, which SDL
// returns on failure, is taken as empty. bytesPerSecond must not be zero.
RateStep CorrectRate(int64_t queuedBytes, double bytesPerSecond, int slow) {
    const double s = slow < 1 ? 1.0 : double(slow);
    RateStep step;
    step.queued = double(std::max<int64_t>(queuedBytes, 0)) / bytesPerSecond * s;
    double adjust;
    if (step.queued > kThrowAway) {
        step.cleared = true;
        step.queued = 0;
        adjust = kAfterThrowAway;
    } else {
        adjust = std::clamp((step.queued - kTargetQueue) * kGain, -kLimit, kLimit);
    }
    step.ratio = float((1.0 + adjust) / s);
    return step;
}

// Opens only the board's stream; Music opens its own with its first samples, when their rate is
// known. After a failure `game` stays null and GameSound drops what it is given.
void AudioOutput::Open(bool logging) {
    log = logging;
    game = OpenStream(SDL_AUDIO_S16LE, kBoardSoundRate);
    if (!game) {
        std::fprintf(stderr, "Audio: %s\n", SDL_GetError());
        return;
    }
    if (log) {
        SDL_AudioSpec spec{};
        int frames = 0;
        SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(game), &spec, &frames);
        const char* driver = SDL_GetCurrentAudioDriver();
        std::fprintf(stderr, "audio: device %d Hz, %d channels, %d frames a buffer (%s)\n", spec.freq, spec.channels,
                     frames, driver ? driver : "");
    }
}

// `silenced` mirrors the gain last set on this stream, so each stream needs its own flag. Logging
// silences the sound as muting does.
void AudioOutput::Silence(SDL_AudioStream* stream, bool& silenced, bool muted) {
    // Silent streams are still fed, so the queue and its correction behave
    // the same either way; only the gain changes, and only on a change.
    const bool silent = muted || log;
    if (silent && !silenced) {
        silenced = true;
        SDL_SetAudioStreamGain(stream, 0.0f);
    } else if (!silent && silenced) {
        silenced = false;
        SDL_SetAudioStreamGain(stream, 1.0f);
    }
}

// Leaves `sound` empty on every path, so samples that are not played cannot pile up into the next
// frame. Muting is handled before the test of `ran`, so it also takes effect while no frames run.
void AudioOutput::GameSound(std::vector<int16_t>& sound, uint64_t frame, bool ran, int slow, bool muted) {
    if (!game) {
        sound.clear();
        return;
    }
    Silence(game, gameSilenced, muted);
    if (!ran || sound.empty()) {
        sound.clear();
        return;
    }
    last = Correct(game, kBoardSoundBytes, slow);
    if (last.cleared) ++thrown;
    // The lowest queue since the last report. The report sets it back to 1.0, which is above any
    // value Correct returns, as a queue over kThrowAway comes back as 0.
    least = std::min(least, last.queued);
    if (log && frame % 60 == 0) {
        std::fprintf(stderr, "audio: frame %llu, %.0f ms waiting (least %.0f), ratio %.4f, thrown away %d times\n",
                     (unsigned long long)frame, last.queued * 1000.0, least * 1000.0, double(last.ratio), thrown);
        least = 1.0;
    }
    SDL_PutAudioStreamData(game, sound.data(), int(sound.size() * sizeof(int16_t)));
    sound.clear();
}

void AudioOutput::Music(const std::vector<float>& samples, int rate, int slow, bool muted) {
    if (samples.empty() || rate <= 0) return;
    if (!music) {
        music = OpenStream(SDL_AUDIO_F32LE, rate);
        if (!music) {
            // The next frame with music tries again; the report is capped.
            if (musicFailures < kMaxMusicReports)
                std::fprintf(stderr, "Audio (soundtrack): %s\n", SDL_GetError());
            else if (musicFailures == kMaxMusicReports)
                std::fprintf(stderr, "Audio (soundtrack): still failing; no further reports\n");
            // Stops at one past the limit: failures one to five print the error, the sixth says
            // that reports end, and later ones are silent.
            if (musicFailures <= kMaxMusicReports) ++musicFailures;
            return;
        }
        musicRate = rate;
    } else if (rate != musicRate) {
        // Before this frame's samples go in, so they play at their own rate.
        const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, rate};
        // If the change is refused, musicRate keeps the old value and the next frame with music
        // tries again.
        if (SDL_SetAudioStreamFormat(music, &spec, nullptr)) musicRate = rate;
    }
    Silence(music, musicSilenced, muted);
    // Two channels of four-byte floats make 8 bytes a sample pair, so 48000 Hz is 384000 bytes a
    // second.
    Correct(music, double(rate) * 8.0, slow);
    SDL_PutAudioStreamData(music, samples.data(), int(samples.size() * sizeof(float)));
}

// Destroying a stream opened this way closes its device too. The null pointers make a second call
// harmless and let GameSound and Music see that nothing is open.
void AudioOutput::Close() {
    if (game) SDL_DestroyAudioStream(game);
    if (music) SDL_DestroyAudioStream(music);
    game = music = nullptr;
}

void AudioStep(AudioOutput& audio, Port& port, bool ran, int slow) {
    arcrun::Machine& m = *port.machine;
    // Comes before the early returns, because the board's samples must be taken and cleared
    // whether or not a soundtrack plays.
    audio.GameSound(m.sound, port.frame, ran, slow, port.menu.muted);
    if (!ran || !port.soundtrackOn) return;
    SoundtrackPlayer& player = port.soundtrack;
    // An entry without a path has no file to play; with no such file and no playlist the player is
    // not run at all.
    const bool songs = std::any_of(player.entries.begin(), player.entries.end(),
                                   [](const SoundtrackPlayer::Entry& e) { return !e.path.empty(); });
    if (!songs && player.playlist.empty()) return;
    player.Make(m.soundtrack.state, !arcrun::FastForward(), audio.musicBuffer);
    audio.Music(audio.musicBuffer, player.rate, slow, port.menu.muted);
}

}  // namespace port
