// The audio output's rate correction, and its streams on SDL's dummy driver.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "port/audio_out.h"

namespace {

TEST(AudioRate, CorrectionFollowsTheQueue) {
    struct Case {
        double seconds;  // queued, at normal speed
        int slow;
        float ratio;
        bool cleared;
    };
    const Case cases[] = {
        {0.028, 1, 1.0f, false},     // on target
        {0.068, 1, 1.02f, false},    // limited to 2 % fast
        {0.0, 1, 0.986f, false},     // empty: slow down
        {0.038, 1, 1.005f, false},   // in between: half the distance
        {0.12, 1, 0.986f, true},     // too long: thrown away
        {0.12, 2, 0.493f, true},     // thrown away in slow motion
        {0.0, 4, 0.2465f, false},    // slow motion by 4, empty
        {0.03, 4, 0.2465f, true},     // 30 ms at slow 4 counts as 120 ms
    };
    for (const Case& c : cases) {
        const int64_t bytes = int64_t(c.seconds * port::kBoardSoundBytes + 0.5);
        const port::RateStep step = port::CorrectRate(bytes, port::kBoardSoundBytes, c.slow);
        EXPECT_NEAR(step.ratio, c.ratio, 1e-4) << c.seconds << " s at slow " << c.slow;
        EXPECT_EQ(step.cleared, c.cleared) << c.seconds << " s at slow " << c.slow;
        if (c.cleared) EXPECT_EQ(step.queued, 0.0);
    }
}

class AudioStreams : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    }
    void TearDown() override {
        audio_.Close();
        SDL_Quit();
    }
    port::AudioOutput audio_;
};

TEST_F(AudioStreams, MusicOpensOnItsFirstFrameAndFollowsTheRate) {
    const std::vector<float> none, frame(2 * 800, 0.25f);
    audio_.Music(none, 48000, 1, false);
    EXPECT_EQ(audio_.music, nullptr);

    const struct {
        int rate;
    } rates[] = {{48000}, {48000}, {44100}, {32000}};
    for (const auto& r : rates) {
        audio_.Music(frame, r.rate, 1, false);
        ASSERT_NE(audio_.music, nullptr);
        SDL_AudioSpec in{};
        ASSERT_TRUE(SDL_GetAudioStreamFormat(audio_.music, &in, nullptr));
        EXPECT_EQ(in.freq, r.rate);
        EXPECT_EQ(in.format, SDL_AUDIO_F32LE);
    }
}

TEST_F(AudioStreams, MuteChangesTheGainOnlyAndTheQueueIsStillFed) {
    audio_.Open(false);
    ASSERT_NE(audio_.game, nullptr);
    SDL_PauseAudioStreamDevice(audio_.game);  // nothing drains, so the queue can be read
    std::vector<int16_t> sound;
    const struct {
        bool muted;
        float gain;
    } steps[] = {{false, 1.0f}, {true, 0.0f}, {true, 0.0f}, {false, 1.0f}};
    int queued = 0;
    uint64_t frame = 0;
    for (const auto& s : steps) {
        sound.assign(2 * 403, 1000);
        audio_.GameSound(sound, ++frame, true, 1, s.muted);
        EXPECT_TRUE(sound.empty());
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(audio_.game), s.gain);
        EXPECT_GT(SDL_GetAudioStreamQueued(audio_.game), queued);
        queued = SDL_GetAudioStreamQueued(audio_.game);
    }
    // A pass without a frame queues nothing but still empties the board's buffer.
    sound.assign(64, 1);
    audio_.GameSound(sound, frame, false, 1, false);
    EXPECT_TRUE(sound.empty());
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio_.game), queued);
}

TEST_F(AudioStreams, ALongQueueIsThrownAwayAndCounted) {
    audio_.Open(false);
    ASSERT_NE(audio_.game, nullptr);
    SDL_PauseAudioStreamDevice(audio_.game);
    std::vector<int16_t> sound;
    uint64_t frame = 0;
    // 403 sample frames a board frame: the queue passes 0.11 s after 7.
    while (audio_.thrown == 0 && frame < 20) {
        sound.assign(2 * 403, 1000);
        audio_.GameSound(sound, ++frame, true, 1, false);
    }
    EXPECT_EQ(audio_.thrown, 1);
    EXPECT_EQ(frame, 8u);
    EXPECT_EQ(audio_.last.queued, 0.0);
    EXPECT_EQ(audio_.least, 0.0);
    EXPECT_NEAR(audio_.last.ratio, 0.986f, 1e-5);
    // Only this frame's samples are left.
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio_.game), int(2 * 403 * sizeof(int16_t)));
}

}  // namespace

namespace {

// Without SDL's audio the music stream cannot open: each frame with music
// tries again, and the report of it stops after a few lines.
TEST(AudioMusic, AStreamThatCannotOpenIsReportedAFewTimesOnly) {
    port::AudioOutput audio;
    const std::vector<float> frame(2 * 800, 0.5f);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) audio.Music(frame, 48000, 1, false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio.music, nullptr);
    size_t lines = 0, reports = 0;
    for (size_t at = 0; (at = err.find('\n', at)) != std::string::npos; ++at) ++lines;
    for (size_t at = 0; (at = err.find("Audio (soundtrack): ", at)) != std::string::npos; ++at) ++reports;
    EXPECT_EQ(reports, lines);
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 6u) << err;
    EXPECT_NE(err.find("no further reports"), std::string::npos) << err;
}

}  // namespace
