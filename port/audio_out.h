#pragma once
// The windowed run's sound: the board's 16-bit stereo through one SDL audio
// stream and the custom soundtrack's float stereo through another, each kept
// near a short queue by nudging its playback rate.
#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

namespace port {

class Port;

// The board's sound: 24038 frames of two 16-bit channels a second.
inline constexpr int kBoardSoundRate = 24038;
inline constexpr double kBoardSoundBytes = 96152.0;

// What the rate correction decided for one stream.
struct RateStep {
    double queued = 0;   // seconds waiting, scaled by the slow divisor; 0 after a clear
    float ratio = 1.0f;  // the stream's new frequency ratio
    bool cleared = false;
};

// A queue of `queuedBytes` at `bytesPerSecond`, in slow motion by `slow`:
// a queue above 28 ms plays up to 2 % fast, one below up to 2 % slow, and
// one past 0.11 s is to be thrown away whole rather than played late.
RateStep CorrectRate(int64_t queuedBytes, double bytesPerSecond, int slow);

class AudioOutput {
public:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { Close(); }

    // Opens the game-sound stream on the default device (SDL's audio part
    // must be up); `log` prints the statistics lines and silences both
    // streams. A stream that cannot be opened is reported and left out.
    void Open(bool log);
    // One game-mode pass of the board's sound: `sound` is emptied in every
    // case; queued when a frame ran.
    void GameSound(std::vector<int16_t>& sound, uint64_t frame, bool ran, int slow, bool muted);
    // One frame's music at `rate`; the music stream opens on the first and
    // follows the rate before the samples are queued.
    void Music(const std::vector<float>& samples, int rate, int slow, bool muted);
    void Close();

    bool log = false;
    SDL_AudioStream* game = nullptr;
    bool gameSilenced = false;
    double least = 1.0;
    int thrown = 0;
    RateStep last;  // the game stream's last correction
    SDL_AudioStream* music = nullptr;
    bool musicSilenced = false;
    int musicRate = 0;
    int musicFailures = 0;
    std::vector<float> musicBuffer;  // reused for the player's output

private:
    void Silence(SDL_AudioStream* stream, bool& silenced, bool muted);
};

// The audio step of one game-mode pass: the board's sound, then, when a
// frame ran and the custom soundtrack plays, the player's music.
void AudioStep(AudioOutput& audio, Port& port, bool ran, int slow);

}  // namespace port
