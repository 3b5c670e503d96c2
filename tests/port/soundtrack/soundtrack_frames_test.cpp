#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "port/soundtrack/soundtrack.h"
#include "tests/port/soundtrack/soundtrack_files.h"
#include "tests/shared/not_a_file.h"

namespace {

using namespace soundtrack_test;
using port::SoundtrackPlayer;
using State = arcrun::Soundtrack::State;

constexpr double kFps = 59.63740458015267;
constexpr uint16_t kCode = 0x1A;

// A songs-mode player with one file for music code 0x1A, driven by a
// hand-made board record.
struct Song {
    Folder dir;
    arcrun::Soundtrack board;
    SoundtrackPlayer player;
    State state;
    std::vector<float> out;

    // `file` is already in the folder; `ini` goes into the song's section.
    void Open(const std::string& file, const std::string& ini = "") {
        Save(dir / "soundtrack.ini", "[1a]\nfile=" + file + "\n" + ini);
        board.musicCodes = {0x01, kCode};
        ASSERT_EQ(player.Open(dir.path(), board, false), 1u);
    }
    void Request() {
        state.song = kCode;
        state.requests += 1;
        state.frames = 0;
    }
    size_t Frame(uint32_t frames, bool playing = true) {
        state.frames = frames;
        player.Make(state, playing, out);
        return out.size() / 2;
    }
};

// 16-bit source samples, exact through WAVE and FLAC.
WavSpec Source(uint32_t rate, uint64_t frames, int channels = 2) {
    WavSpec s;
    s.rate = rate;
    s.frames = frames;
    s.channels = channels;
    return s;
}

std::string Flac(const Folder& dir, const std::string& name, const WavSpec& s, const std::string& tags = "") {
    Save(dir / "src.wav", MakeWav(s));
    EXPECT_TRUE(Shell("flac -s -f " + tags + " -o '" + (dir / name) + "' '" + (dir / "src.wav") + "'"));
    return name;
}

TEST(SoundtrackFrames, RampThenSteadyGain) {
    Song song;
    const WavSpec s = Source(44100, 44100);
    song.Open(Flac(song.dir, "a.flac", s), "volume=50\n");
    song.player.volume = 80;
    song.Request();
    song.state.volume = 0x8000;
    const float level = static_cast<float>(0.8 * 0.5 * 0.5 * 1.0);

    ASSERT_EQ(song.Frame(1), 739u);  // 739.4688 truncated
    EXPECT_EQ(song.player.rate, 44100);
    for (size_t k = 1; k <= 739; ++k) {
        const float g = static_cast<float>(k) * level / 739.0f;
        ASSERT_NEAR(song.out[(k - 1) * 2], Expected(s, k - 1, 0) * g, 1e-6f) << k;
        ASSERT_NEAR(song.out[(k - 1) * 2 + 1], Expected(s, k - 1, 1) * g, 1e-6f) << k;
    }
    EXPECT_EQ(song.out[738 * 2], Expected(s, 738, 0) * level);  // the ramp ends on l exactly

    ASSERT_EQ(song.Frame(2), 739u);  // t = 1478
    for (size_t i = 0; i < 739; ++i) ASSERT_EQ(song.out[i * 2 + 1], Expected(s, 739 + i, 1) * level) << i;

    // The same frame again: nothing new, nothing lost.
    EXPECT_EQ(song.Frame(2), 0u);
    EXPECT_EQ(song.Frame(3), static_cast<size_t>(3 * 44100 / kFps) - 1478);
    EXPECT_EQ(song.out[0], Expected(s, 1478, 0) * level);
}

TEST(SoundtrackFrames, JumpsSeekSilentlyThenRamp) {
    Song song;
    const WavSpec s = Source(44100, 44100 * 3);
    song.Open(Flac(song.dir, "a.flac", s));
    song.Request();
    ASSERT_EQ(song.Frame(1), 739u);
    ASSERT_EQ(song.Frame(2), 739u);

    struct Jump {
        const char* name;
        uint32_t to;
        bool silent;
    } jumps[] = {
        {"ahead within a quarter second", 16, false},  // 10352 frames on
        {"ahead past a quarter second", 40, true},
        {"back by one frame", 39, true},
        {"back to the start", 1, true},
    };
    uint32_t at = 2;
    for (const auto& j : jumps) {
        SCOPED_TRACE(j.name);
        // Settle at gain 1 first.
        song.Frame(++at);
        song.Frame(++at);
        const size_t n = song.Frame(j.to);
        at = j.to;
        const uint64_t t = static_cast<uint64_t>(j.to * (44100 / kFps));
        if (!j.silent) {
            EXPECT_GT(n, 0u);
            EXPECT_EQ(song.out.back(), Expected(s, t - 1, 1));
            continue;
        }
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(song.player.target, t);
        EXPECT_EQ(song.player.gain, 0.0f);
        // The next frame starts where the jump landed, ramping up from 0.
        const size_t next = song.Frame(++at);
        ASSERT_GT(next, 1u);
        const float g1 = 1.0f / static_cast<float>(next);
        EXPECT_NEAR(song.out[0], Expected(s, t, 0) * g1, 1e-6f);
        EXPECT_EQ(song.out[(next - 1) * 2], Expected(s, t + next - 1, 0));
    }

    // Not playing: the song runs on without output; on return it seeks.
    EXPECT_EQ(song.Frame(at + 50, false), 0u);
    EXPECT_EQ(song.player.target, SoundtrackPlayer::kUnset);
    EXPECT_EQ(song.Frame(at + 51), 0u);
    const uint64_t t = static_cast<uint64_t>((at + 51) * (44100 / kFps));
    const size_t n = song.Frame(at + 52);
    EXPECT_EQ(song.out[(n - 1) * 2], Expected(s, t + n - 1, 0));
}

// The whole output as file places: the source's samples are all different
// enough (a hashed pattern) that each output frame names its file frame.
std::map<std::pair<float, float>, uint64_t> Index(const WavSpec& s) {
    std::map<std::pair<float, float>, uint64_t> index;
    for (uint64_t f = 0; f < s.frames; ++f) index[{Expected(s, f, 0), Expected(s, f, 1)}] = f;
    return index;
}

std::vector<int64_t> Places(Song& song, const WavSpec& s, uint32_t from, uint32_t to) {
    const auto index = Index(s);
    std::vector<int64_t> places;
    for (uint32_t f = from; f <= to; ++f) {
        const size_t n = song.Frame(f);
        for (size_t i = 0; i < n; ++i) {
            auto it = index.find({song.out[i * 2], song.out[i * 2 + 1]});
            places.push_back(it == index.end() ? -1 : static_cast<int64_t>(it->second));
        }
    }
    return places;
}

// The file places a looping song must play, from song place `start` on.
std::vector<int64_t> LoopedPlaces(uint64_t start, size_t count, uint64_t loopStart, uint64_t loopEnd) {
    std::vector<int64_t> places;
    for (uint64_t p = start; places.size() < count; ++p) {
        places.push_back(static_cast<int64_t>(p < loopEnd ? p : loopStart + (p - loopStart) % (loopEnd - loopStart)));
    }
    return places;
}

TEST(SoundtrackFrames, TagLoopSeamIsExactInFlac) {
    Song song;
    const WavSpec s = Source(8000, 24000);
    song.Open(Flac(song.dir, "a.flac", s, "-T LOOPSTART=8000 -T LOOPEND=20000"));
    song.Request();
    ASSERT_EQ(song.Frame(1), 134u);
    EXPECT_EQ(song.player.loopStart, 8000u);
    EXPECT_EQ(song.player.loopEnd, 20000u);
    // Past the seam twice (about 335 frames a loop).
    const std::vector<int64_t> places = Places(song, s, 2, 400);
    EXPECT_EQ(places, LoopedPlaces(134, places.size(), 8000, 20000));
}

TEST(SoundtrackFrames, IniLoopAndOnceSongs) {
    {
        SCOPED_TRACE("ini loop 1:30 - 2:00");
        Song song;
        WavSpec s = Source(1000, 130000, 1);
        s.bits = 8;
        Save(song.dir / "long.wav", MakeWav(s));
        song.Open("long.wav", "loop = 1:30 - 2:00\n");
        song.Request();
        song.Frame(1);
        EXPECT_EQ(song.player.loopStart, 90000u);
        EXPECT_EQ(song.player.loopEnd, 120000u);
        EXPECT_EQ(song.player.Place(120000 + 31000), 91000u);
    }
    {
        SCOPED_TRACE("short ini loop, seam");
        Song song;
        const WavSpec s = Source(8000, 24000);
        Save(song.dir / "a.wav", MakeWav(s));
        song.Open("a.wav", "loop = 0:01 - 0:02.5\n");
        song.Request();
        song.Frame(1);
        const std::vector<int64_t> places = Places(song, s, 2, 300);
        EXPECT_EQ(places, LoopedPlaces(134, places.size(), 8000, 20000));
    }
    {
        SCOPED_TRACE("loop = no");
        Song song;
        const WavSpec s = Source(8000, 2000);
        Save(song.dir / "a.wav", MakeWav(s));
        song.Open("a.wav", "loop = no\n");
        song.Request();
        size_t total = 0;
        for (uint32_t f = 1; f <= 30; ++f) total += song.Frame(f);
        EXPECT_EQ(total, 2000u);  // to the end once, then nothing
        EXPECT_TRUE(song.player.ended);
        // Nothing more is read while it stays ended.
        EXPECT_EQ(song.player.position, 2000u);
        EXPECT_EQ(song.Frame(31), 0u);
        EXPECT_EQ(song.player.position, 2000u);
        // A loaded state before the end plays again from there.
        EXPECT_EQ(song.Frame(5), 0u);
        EXPECT_FALSE(song.player.ended);
        EXPECT_EQ(song.Frame(6), 134u);
        // A loaded state past the end stays silent without seeking.
        EXPECT_EQ(song.Frame(100), 0u);
        EXPECT_TRUE(song.player.ended);
        EXPECT_EQ(song.Frame(101), 0u);
    }
}

TEST(SoundtrackFrames, Mp3LoopsAtItsRealEnd) {
    Song song;
    Save(song.dir / "src.wav", MakeTone(8000, 2, 8000));
    ASSERT_TRUE(Shell("lame --quiet '" + (song.dir / "src.wav") + "' '" + (song.dir / "a.mp3") + "'"));
    song.Open("a.mp3");
    song.Request();
    EXPECT_EQ(song.Frame(1), 134u);
    EXPECT_EQ(song.player.loopEnd, 0u);  // not known yet
    size_t total = 134;
    for (uint32_t f = 2; f <= 120; ++f) {
        const size_t n = song.Frame(f);
        EXPECT_EQ(total + n, static_cast<size_t>(f * (8000 / kFps))) << f;  // no gap at the wrap
        total += n;
    }
    EXPECT_GE(song.player.loopEnd, 8000u);
    EXPECT_LT(song.player.loopEnd, 8000u + 2500u);
    EXPECT_FALSE(song.player.ended);
    EXPECT_LT(song.player.position, song.player.loopEnd);
}

TEST(SoundtrackFrames, ChannelCounts) {
    for (int channels : {1, 6, 10}) {
        SCOPED_TRACE(channels);
        Song song;
        WavSpec s = Source(8000, 4000, channels);
        s.bits = 24;
        Save(song.dir / "a.wav", MakeWav(s));
        song.Open("a.wav");
        song.Request();
        testing::internal::CaptureStderr();
        song.Frame(1);
        const size_t n = song.Frame(2);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (channels > 8) {
            EXPECT_EQ(n, 0u);
            EXPECT_FALSE(song.player.decoder);
            EXPECT_EQ(errors,
                      "soundtrack: " + (song.dir / "a.wav") + " has 10 channels; files of up to 8 are played\n");
            continue;
        }
        EXPECT_EQ(errors, "");
        ASSERT_EQ(n, 134u);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(song.out[i * 2], Expected(s, 134 + i, 0));
            ASSERT_EQ(song.out[i * 2 + 1], Expected(s, 134 + i, channels == 1 ? 0 : 1));
        }
    }
}

TEST(SoundtrackFrames, RequestsChangeTheSong) {
    Song song;
    const WavSpec s = Source(8000, 8000);
    Save(song.dir / "a.wav", MakeWav(s));
    song.Open("a.wav");
    song.Request();
    song.Frame(1);
    song.Frame(2);
    // The same song asked for again starts over.
    song.Request();
    EXPECT_EQ(song.Frame(1), 134u);
    EXPECT_EQ(song.out[0], Expected(s, 0, 0) * (1.0f / 134.0f));  // the ramp starts from 0 again
    EXPECT_EQ(song.out[2 * 133], Expected(s, 133, 0));
    // A code without a file: the board plays its own music.
    song.state.song = -1;
    EXPECT_EQ(song.Frame(2), 0u);
    EXPECT_FALSE(song.player.decoder);
    // A code past the entries, and one with no file, are silent too.
    for (int32_t code : {0x01, 0x500}) {
        song.state.song = code;
        song.state.requests++;
        EXPECT_EQ(song.Frame(3), 0u);
        EXPECT_FALSE(song.player.decoder);
    }
}

// A loop whose end, found while playing, is not after its start has nothing
// to wrap into; a jump then must not divide by its empty length.
TEST(SoundtrackFrames, EmptyLoopAfterAJump) {
    SoundtrackPlayer player;
    player.once = false;
    player.loopStart = 5000;
    player.loopEnd = 5000;
    EXPECT_EQ(player.Place(7000), 7000u);
    player.loopEnd = 3000;
    EXPECT_EQ(player.Place(7000), 7000u);
    player.loopStart = 1000;
    EXPECT_EQ(player.Place(7000), 1000u);
}

// ---- Playlist ------------------------------------------------------------

struct Playlist {
    Folder dir;
    arcrun::Soundtrack board;
    SoundtrackPlayer player;
    State state;
    std::vector<float> out;

    uint32_t Open(bool shuffle) {
        board.musicCodes = {0x01, kCode};
        return player.Open(dir.path(), board, shuffle);
    }
};

TEST(SoundtrackFrames, PlaylistAt48000LosesNothing) {
    Playlist list;
    WavSpec s = Source(48000, 8100000, 1);
    s.bits = 8;
    Save(list.dir / "long.wav", MakeWav(s));
    ASSERT_EQ(list.Open(false), 1u);
    list.state.level = 0x10000;
    uint64_t total = 0;
    for (int call = 0; call < 10000; ++call) {
        list.player.Make(list.state, true, list.out);
        const size_t n = list.out.size() / 2;
        ASSERT_TRUE(n == 804 || n == 805) << call << ": " << n;
        ASSERT_EQ(list.out[0], Expected(s, total, 0));
        ASSERT_EQ(list.out[2 * n - 1], Expected(s, total + n - 1, 0));
        total += n;
    }
    EXPECT_EQ(total, static_cast<uint64_t>(std::floor(10000.0L * 48000.0L / 59.63740458015267L)));

    // Not playing keeps the place.
    list.player.Make(list.state, false, list.out);
    EXPECT_TRUE(list.out.empty());
    list.state.level = 0x8000;  // only the second fade level counts
    list.state.volume = 0x1000;
    list.player.Make(list.state, true, list.out);
    EXPECT_EQ(list.out[0], Expected(s, total, 0) * 0.5f);
}

// Each file a constant level, so the output tells which one plays.
std::string LevelFile(const Folder& dir, const std::string& name, int level, uint64_t frames) {
    std::vector<uint8_t> wav = MakeWav(Source(8000, frames, 1));
    for (size_t i = wav.size() - frames * 2; i < wav.size(); i += 2) {
        wav[i] = 0;
        wav[i + 1] = static_cast<uint8_t>(level);
    }
    Save(dir / name, wav);
    return name;
}

TEST(SoundtrackFrames, ShuffledPassesPlayEveryFileOnce) {
    Playlist list;
    for (int i = 1; i <= 3; ++i) LevelFile(list.dir, "f" + std::to_string(i) + ".wav", i, 700);
    Save(list.dir / "broken.ogg", std::string("OggS but nothing more"));
    ASSERT_EQ(list.Open(true), 4u);
    testing::internal::CaptureStderr();
    std::vector<int> played;
    // A file of 700 frames ends on a short video frame; the next file
    // starts with the next one.
    bool fileStarts = true;
    for (int call = 0; call < 20 * 3 * 6; ++call) {
        list.player.Make(list.state, true, list.out);
        if (list.out.empty()) continue;
        if (fileStarts) played.push_back(static_cast<int>(std::lround(list.out[0] * 128)));
        fileStarts = list.out.size() / 2 < 134;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_GE(played.size(), 45u);
    std::set<std::vector<int>> orders;
    for (size_t pass = 0; pass + 3 <= played.size(); pass += 3) {
        std::vector<int> order(played.begin() + static_cast<long>(pass), played.begin() + static_cast<long>(pass) + 3);
        orders.insert(order);
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order, (std::vector<int>{1, 2, 3})) << "pass " << pass / 3;
    }
    EXPECT_GT(orders.size(), 1u);  // a new order per pass (all alike: 1 in 6^14)
    // The unreadable file: said once, not once a pass.
    EXPECT_EQ(errors, "soundtrack: " + (list.dir / "broken.ogg") +
                          " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)\n");
}

TEST(SoundtrackFrames, PlaylistInOrderWithoutShuffle) {
    Playlist list;
    LevelFile(list.dir, "b10.wav", 3, 300);
    LevelFile(list.dir, "b2.wav", 2, 300);
    LevelFile(list.dir, "a.wav", 1, 300);
    ASSERT_EQ(list.Open(false), 3u);
    std::vector<int> played;
    for (int call = 0; call < 60; ++call) {
        list.player.Make(list.state, true, list.out);
        if (list.out.empty()) continue;
        const int level = static_cast<int>(std::lround(list.out[0] * 128));
        if (played.empty() || played.back() != level) played.push_back(level);
    }
    ASSERT_GE(played.size(), 6u);
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 6), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

// Lines a run printed, in order.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// A file that cannot be played is said once and not tried again until the
// folder is opened again: opening a damaged file costs real work, and a
// playlist would otherwise retry it every frame.
TEST(SoundtrackFrames, FilesThatCannotBePlayedAreTriedOncePerOpen) {
    Playlist list;
    Save(list.dir / "a.mp3", std::string("not music"));
    Save(list.dir / "b.ogg", std::string("OggS nor this"));
    Save(list.dir / "c.wav", MakeWav(Source(8000, 4000, 10)));
    Save(list.dir / "d.wav", MakeWav(Source(8000, 0, 1)));
    brmark_test::Plant(list.dir / "e.flac", brmark_test::NotAFile::Pipe);
    ASSERT_EQ(list.Open(false), 5u);
    testing::internal::CaptureStderr();
    for (int call = 0; call < 500; ++call) {
        list.player.Make(list.state, true, list.out);
        ASSERT_TRUE(list.out.empty());
    }
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "soundtrack: " + (list.dir / "a.mp3") +
                             " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)",
                         "soundtrack: " + (list.dir / "b.ogg") +
                             " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)",
                         "soundtrack: " + (list.dir / "c.wav") + " has 10 channels; files of up to 8 are played",
                         "soundtrack: " + (list.dir / "d.wav") + " holds no sound this can read",
                         "soundtrack: cannot read " + (list.dir / "e.flac") + ": a named pipe, not a file",
                     }));

    // Made playable, a file stays passed over until the folder is opened
    // again, and then plays.
    LevelFile(list.dir, "b.ogg", 4, 1000);  // a WAVE now, whatever its name
    testing::internal::CaptureStderr();
    list.player.Make(list.state, true, list.out);
    EXPECT_TRUE(list.out.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(list.Open(false), 5u);
    testing::internal::CaptureStderr();
    list.player.Make(list.state, true, list.out);
    ASSERT_FALSE(list.out.empty());
    EXPECT_EQ(list.out[0], 4 / 128.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a.mp3 is not a sound file"), std::string::npos);
}

// Songs mode: a song asked for again and again is tried once.
TEST(SoundtrackFrames, SongThatCannotBePlayedIsTriedOncePerOpen) {
    Song song;
    Save(song.dir / "a.flac", std::string("fLaC and nothing"));
    song.Open("a.flac");
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 20; ++i) {
        song.Request();
        EXPECT_EQ(song.Frame(1), 0u);
        EXPECT_FALSE(song.player.decoder);
    }
    EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"soundtrack: " + (song.dir / "a.flac") +
                                        " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)"}));
    Save(song.dir / "a.flac", MakeWav(Source(8000, 4000)));
    song.Request();
    EXPECT_EQ(song.Frame(1), 0u);
    song.Open("a.flac");
    song.Request();
    EXPECT_EQ(song.Frame(1), 134u);
}

// A folder of many files that cannot be played says so in a few lines.
TEST(SoundtrackFrames, ReportsOfUnplayableFilesAreCapped) {
    Playlist list;
    for (uint32_t i = 0; i < SoundtrackPlayer::kMaxReports + 10; ++i) {
        Save(list.dir / ("x" + std::to_string(i) + ".mp3"), std::string("not music"));
    }
    ASSERT_EQ(list.Open(false), SoundtrackPlayer::kMaxReports + 10);
    testing::internal::CaptureStderr();
    for (int call = 0; call < 100; ++call) list.player.Make(list.state, true, list.out);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), SoundtrackPlayer::kMaxReports + 1);
    EXPECT_EQ(lines.back(), "soundtrack: more files it cannot play; no further reports");
}

// Passed over at once: the next file plays in the same frame.
TEST(SoundtrackFrames, PlaylistSkipsFilesOfTooManyChannels) {
    Playlist list;
    Save(list.dir / "a.wav", MakeWav(Source(8000, 4000, 10)));
    LevelFile(list.dir, "b.wav", 5, 1000);
    ASSERT_EQ(list.Open(false), 2u);
    testing::internal::CaptureStderr();
    list.player.Make(list.state, true, list.out);
    ASSERT_FALSE(list.out.empty());
    EXPECT_EQ(list.out[0], 5 / 128.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "soundtrack: " + (list.dir / "a.wav") + " has 10 channels; files of up to 8 are played\n");
}

}  // namespace
