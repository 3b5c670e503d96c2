// The custom soundtrack end to end: brmark_app run headless on the test set,
// whose 68000 program (player 2's second kick held at boot) asks for music
// A (0x04), A again, B (0x05), music without a file (0x00), fades and a
// stop. What the player played is judged from --soundtrack-dump against the
// files the test made, and when each request came from the board's log.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "port/soundtrack/decoders_wav.h"
#include "tests/port/process_fixture.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;

constexpr double kFrameRate = 59.63740458015267;
constexpr uint32_t kRate = 44100;

// A stereo WAV a run dumped, read by the program's own WAV reader: its rate
// and samples.
struct Dump {
    uint32_t rate = 0;
    std::vector<float> samples;  // left, right, ...
    size_t Frames() const { return samples.size() / 2; }
    float Left(size_t i) const { return samples[2 * i]; }
};

Dump ReadDump(const std::string& path) {
    Dump d;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    port::Wav wav;
    if (!file || !wav.Open(file)) return d;
    EXPECT_EQ(wav.channels, 2) << path;
    if (wav.channels != 2) return d;
    d.rate = uint32_t(wav.rate);
    d.samples.resize(2 * size_t(wav.length));
    d.samples.resize(2 * size_t(wav.Read(d.samples.data(), wav.length)));
    return d;
}

// The board's request lines ("soundtrack: frame N KIND CODE ..."): the
// frames of each command code ("0004", "FF07", ...) in order.
std::map<std::string, std::vector<uint64_t>> Requests(const std::string& err) {
    std::map<std::string, std::vector<uint64_t>> at;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        unsigned long long frame = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "soundtrack: frame %llu %n", &frame, &used) != 1 || used == 0) continue;
        std::string rest = line.substr(size_t(used));
        for (const char* kind : {"command ", "music (file) ", "music "}) {
            if (rest.rfind(kind, 0) == 0) {
                at[rest.substr(std::strlen(kind), 4)].push_back(frame);
                break;
            }
        }
    }
    return at;
}

// Where in the dump (in frames) the song's sample `place` lies, found by
// matching a stretch of the file exactly; -1 when none matches.
long Find(const Dump& d, const std::vector<float>& song, size_t place, long from, long to) {
    constexpr size_t kStretch = 64;
    for (long at = std::max(0L, from); at <= to && size_t(at) + kStretch <= d.Frames(); ++at) {
        size_t k = 0;
        while (k < kStretch && d.Left(size_t(at) + k) == song[2 * ((place + k) % (song.size() / 2))]) ++k;
        if (k == kStretch) return at;
    }
    return -1;
}

class Soundtrack : public port::testing::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        // A: FLAC of a 16-bit pattern, B: WAVE; both 44100 Hz stereo.
        soundtrack_test::WavSpec a;
        a.frames = 2 * kRate;
        a.rate = kRate;
        soundtrack_test::WavSpec b = a;
        b.frames = kRate;
        songA_ = Samples(a);
        songB_ = Samples(b);
        fs::create_directories(File("songs"));
        soundtrack_test::Save(File("a.wav"), soundtrack_test::MakeWav(a));
        ASSERT_TRUE(soundtrack_test::Shell("flac -s -f -o " + File("songs/04.flac") + " " + File("a.wav")));
        // B's pattern differs from A's: its channels start elsewhere.
        std::vector<uint8_t> wavB = soundtrack_test::MakeWav(b);
        soundtrack_test::Save(File("songs/05.wav"), wavB);
        soundtrack_test::Save(File("schedule.txt"), std::string("0 0 100\n10 0 0\n"));
    }

    static std::vector<float> Samples(const soundtrack_test::WavSpec& s) {
        std::vector<float> out;
        for (uint64_t f = 0; f < s.frames; ++f)
            for (int c = 0; c < 2; ++c) out.push_back(soundtrack_test::Expected(s, f, c));
        return out;
    }

    // The test set with the music schedule, custom soundtrack on.
    Outcome Run(std::vector<std::string> extra, const std::string& folder, uint64_t frames = 1100) {
        std::vector<std::string> args = {"--rom",       kSet,       "--headless", "--frames",
                                         std::to_string(frames), "--movie", File("schedule.txt"),
                                         "--features",  "custom_soundtrack", "--soundtrack", folder};
        args.insert(args.end(), extra.begin(), extra.end());
        return App(args, "ARCRUN_SOUNDTRACK_LOG=1");
    }

    static long FrameAt(uint64_t frame) { return long(double(kRate) / kFrameRate * double(frame)); }

    std::vector<float> songA_, songB_;
};

TEST_F(Soundtrack, SongsFollowTheGamesRequestsFadesAndStop) {
    const Outcome r = Run({"--soundtrack-dump", File("dump.wav"), }, File("songs"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("soundtrack: 2 songs from " + File("songs") + "\n"), std::string::npos) << r.err;
    const auto req = Requests(r.err);
    ASSERT_EQ(req.count("0004"), 1u) << r.err;
    ASSERT_EQ(req.at("0004").size(), 3u) << r.err;
    ASSERT_EQ(req.count("0005"), 1u);
    ASSERT_EQ(req.count("0000"), 1u);
    for (const char* c : {"FF07", "FF06", "FF0D", "FF0C", "FF05"}) ASSERT_EQ(req.count(c), 1u) << c << r.err;
    const uint64_t a1 = req.at("0004")[0], a2 = req.at("0004")[1], b = req.at("0005")[0], c = req.at("0000")[0],
                   a3 = req.at("0004")[2], down = req.at("FF07")[0], up = req.at("FF06")[0],
                   levelDown = req.at("FF0D")[0], levelUp = req.at("FF0C")[0], stop = req.at("FF05")[0];
    EXPECT_LT(a1, a2);
    EXPECT_LT(a2, b);

    const Dump d = ReadDump(File("dump.wav"));
    ASSERT_EQ(d.rate, kRate);
    const long slack = FrameAt(2);  // a request lands within a frame of its line

    // Silence until A is asked for.
    for (long i = 0; i < FrameAt(a1) - slack; ++i) ASSERT_EQ(d.samples[2 * size_t(i)], 0.0f) << i;
    // A from its start: file samples times a gain of 1, once the first
    // frame's ramp from silence is over.
    const long startA = Find(d, songA_, 2000, FrameAt(a1) - slack, FrameAt(a1) + slack + 2000);
    ASSERT_GE(startA, 0);
    const long zeroA = startA - 2000;
    for (long i = zeroA + FrameAt(1) + 1; i < FrameAt(a2) - slack; ++i)
        ASSERT_EQ(d.samples[2 * size_t(i) + 1], songA_[2 * (size_t(i - zeroA) % (songA_.size() / 2)) + 1]) << i;
    // Asked again: it starts over.
    const long restart = Find(d, songA_, 2000, FrameAt(a2) - slack, FrameAt(a2) + slack + 2000);
    ASSERT_GE(restart, 0);
    // B, from its start, until the music without a file.
    const long zeroB = Find(d, songB_, 2000, FrameAt(b) - slack, FrameAt(b) + slack + 2000) - 2000;
    ASSERT_GE(zeroB, 0);
    for (long i = zeroB + FrameAt(1) + 1; i < FrameAt(c) - slack; ++i)
        ASSERT_EQ(d.samples[2 * size_t(i)], songB_[2 * size_t((i - zeroB) % long(songB_.size() / 2))]) << i;
    // No file for 0x00: silence until A comes back.
    for (long i = FrameAt(c) + slack; i < FrameAt(a3) - slack; ++i) ASSERT_EQ(d.samples[2 * size_t(i)], 0.0f) << i;

    // A once more; from here the gain is the dump over the file.
    const long zero = Find(d, songA_, 2000, FrameAt(a3) - slack, FrameAt(a3) + slack + 2000) - 2000;
    ASSERT_GE(zero, 0);
    const size_t lengthA = songA_.size() / 2;
    const auto gainAt = [&](uint64_t frame) {
        // The last sample of the frame, where its ramp has reached the level.
        const long i = FrameAt(frame) - 1;
        const float file = songA_[2 * (size_t(i - zero) % lengthA)];
        return file == 0 ? -1.0 : double(d.Left(size_t(i))) / file;
    };
    // Each fade as the game sets it: speed x 1.048 per frame in 1/65536.
    const struct {
        const char* what;
        uint64_t from;
        double start, step, end;
    } fades[] = {
        {"volume down to 1/4", down, 1.0, -536, 0.25},
        {"volume up from 0", up, 0.0, 1073, 1.0},
        {"second level down", levelDown, 1.0, -536, 0.0},
    };
    for (const auto& f : fades) {
        const double frames = (f.end - f.start) * 65536 / f.step;
        for (uint64_t k = 3; k < uint64_t(frames) - 3; k += 5) {
            const double want = f.start + f.step * double(k) / 65536;
            EXPECT_NEAR(gainAt(f.from + k), want, 2.5 * std::abs(f.step) / 65536) << f.what << " frame " << k;
        }
        if (f.end > 0) {
            EXPECT_NEAR(gainAt(f.from + uint64_t(frames) + 3), f.end, 1e-6) << f.what;
        }
    }
    // The second level rises from where it fell to, back to full.
    const double low = 1.0 - 536.0 * double(levelUp - levelDown) / 65536;
    EXPECT_NEAR(gainAt(levelUp + 10), low + 1073.0 * 10 / 65536, 2.5 * 1073 / 65536);
    EXPECT_NEAR(gainAt(stop - 5), 1.0, 1e-6);
    // Silence from the stop to the end of the run.
    EXPECT_NEAR(double(d.Frames()), double(FrameAt(1100)), double(slack));
    for (size_t i = size_t(FrameAt(stop) + slack); i < d.Frames(); ++i) ASSERT_EQ(d.Left(i), 0.0f) << i;

}

TEST_F(Soundtrack, AStateLoadedLaterPutsTheSongAtItsPlace) {
    const Outcome saved = Run({"--state-save", "150:" + File("s.bin")}, File("songs"), 151);
    ASSERT_EQ(saved.code, 0) << saved.err;
    const auto req = Requests(saved.err);
    ASSERT_EQ(req.count("0004"), 1u) << saved.err;
    const uint64_t a1 = req.at("0004")[0];

    // Loaded at frame 400, where the schedule has the music without a file.
    const Outcome r = Run({"--state-load", "400:" + File("s.bin"), "--soundtrack-dump", File("dump.wav")},
                          File("songs"), 440);
    ASSERT_EQ(r.code, 0) << r.err;
    const Dump d = ReadDump(File("dump.wav"));
    ASSERT_EQ(d.rate, kRate);
    // Twenty frames after the load, A is where twenty frames after frame 150
    // would have had it.
    const long place = FrameAt(150 + 20 - a1);
    const long at = Find(d, songA_, size_t(place), FrameAt(420) - FrameAt(3), FrameAt(420) + FrameAt(3));
    ASSERT_GE(at, 0);
    for (long k = 0; k < FrameAt(15); ++k)
        ASSERT_EQ(d.samples[2 * size_t(at + k) + 1], songA_[2 * size_t(place + k) + 1]) << k;
}

TEST_F(Soundtrack, FilesNamingNoSongPlayInTurnAsAPlaylist) {
    soundtrack_test::WavSpec first;
    first.frames = 20000;
    soundtrack_test::WavSpec second = first;
    second.bits = 24;  // another pattern
    fs::create_directories(File("list"));
    soundtrack_test::Save(File("list/first.wav"), soundtrack_test::MakeWav(first));
    soundtrack_test::Save(File("list/second.wav"), soundtrack_test::MakeWav(second));
    const Outcome r = Run({"--soundtrack-dump", File("dump.wav")}, File("list"), 70);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("soundtrack: 2 files as a playlist from " + File("list") + "\n"), std::string::npos)
        << r.err;
    const Dump d = ReadDump(File("dump.wav"));
    ASSERT_EQ(d.rate, kRate);
    const std::vector<float> one = Samples(first), two = Samples(second);
    ASSERT_GT(d.samples.size(), one.size() + two.size());
    // The first file from the first frame on, as far as whole video frames go.
    const size_t whole = 2 * size_t(FrameAt(uint64_t(double(first.frames) / (double(kRate) / kFrameRate))));
    for (size_t i = 0; i < whole; ++i) ASSERT_EQ(d.samples[i], one[i]) << i;
    // The second file starts with the next video frame, right after the
    // rest of the first (the dump puts a short frame's samples at its end).
    const long at = Find(d, two, 0, long(whole / 2), long(whole / 2) + 2 * FrameAt(1));
    ASSERT_GE(at, 0);
    const size_t next = 2 * size_t(at), tail = one.size() - whole;
    ASSERT_GE(next, whole + tail);
    for (size_t i = 0; i < tail; ++i) ASSERT_EQ(d.samples[next - tail + i], one[whole + i]) << i;
    for (size_t i = whole; i < next - tail; ++i) ASSERT_EQ(d.samples[i], 0.0f) << i;
    for (size_t i = 0; i < whole; ++i) ASSERT_EQ(d.samples[next + i], two[i]) << i;  // as long as the first
}

// Processor time the children of this process have used, by their own
// accounting: a busy machine makes a run slower, not costlier.
double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Damaged files in the folder cost the game no frames: each is opened once
// and said once, and the run with them takes about the processor time of
// the same run with the folder empty (three times at most, for a busy
// machine's noise on a run of a second; trying them again every frame
// takes some fifty times as much). The files are a WAVE header followed by zeros, an MP3
// whose tag header claims 256 MB, and FLACs whose metadata is right and
// whose frames are megabytes of zeros, which the decoder reads through up
// to its allowance before it finds no sound.
TEST_F(Soundtrack, DamagedFilesAreTriedOnceAndCostNoFrames) {
    fs::create_directories(File("damaged"));
    fs::create_directories(File("empty"));
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
    wav.resize(1 << 20);
    std::vector<uint8_t> mp3 = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    mp3.resize(1 << 20);
    soundtrack_test::Save(File("damaged/a.wav"), wav);
    soundtrack_test::Save(File("damaged/b.mp3"), mp3);
    std::vector<uint8_t> flac = soundtrack_test::Load(File("songs/04.flac"));
    size_t frames = 4;
    for (bool last = false; !last && frames + 4 <= flac.size();) {
        last = flac[frames] & 0x80;
        frames += 4 + (size_t(flac[frames + 1]) << 16 | size_t(flac[frames + 2]) << 8 | flac[frames + 3]);
    }
    flac.resize(frames);
    std::vector<std::string> names = {"damaged/a.wav", "damaged/b.mp3"};
    for (int i = 0; i < 8; ++i) {
        names.push_back("damaged/c" + std::to_string(i) + ".flac");
        soundtrack_test::Save(File(names.back()), flac);
        fs::resize_file(File(names.back()), 16 << 20);  // zeros that take no room
    }

    const auto run = [&](const std::string& folder, double& seconds) {
        const double before = ChildSeconds();
        const Outcome r = App({"--rom", kSet, "--headless", "--frames", "300", "--stats", "--features",
                               "custom_soundtrack", "--soundtrack", folder, "--soundtrack-dump", File("dump.wav")},
                              "timeout 600");
        seconds = ChildSeconds() - before;
        return r;
    };
    // Neither run has a sound to dump: both say so and end with 1, after
    // all their frames.
    const std::string notMade =
        "--soundtrack-dump: the custom soundtrack made no sound; " + File("dump.wav") + " not written\n";
    double clean = 0, damaged = 0;
    const Outcome none = run(File("empty"), clean);
    ASSERT_EQ(none.code, 1) << none.err;
    EXPECT_NE(none.err.find(notMade), std::string::npos) << none.err;
    const Outcome r = run(File("damaged"), damaged);
    ASSERT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(notMade), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("soundtrack: 10 files as a playlist from " + File("damaged") + "\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n300 frames in "), std::string::npos) << r.err;
    for (const std::string& name : names) {
        const std::string why = name.find(".flac") != std::string::npos
                                    ? " holds no sound this can read\n"
                                    : " is not a sound file this reads (Ogg Vorbis, FLAC, MP3, WAV)\n";
        const std::string line = "soundtrack: " + File(name) + why;
        size_t lines = 0;
        for (size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << name << "\n" << r.err;
    }
    EXPECT_LT(damaged, 3 * clean) << "processor time: " << damaged << " s with the damaged files, " << clean
                                    << " s without";
}

TEST_F(Soundtrack, SongListIsKeptBesideTheFiles) {
    const std::string line = std::string(22, ' ') + " ";
    const std::string list = std::string(
                                 "The songs of Brawlmark a custom soundtrack can play: name the file as the first "
                                 "column (or\nthe number, the second), with .ogg, .flac, .mp3 or .wav; or name it in "
                                 "soundtrack.ini.\n(With no file named for a song, the folder's files play as a "
                                 "playlist instead.)\n\n") +
                             line + "00   \n" + line + "04   \n" + line + "05   \n";
    const fs::path songs = File("songs/songs.txt");

    ASSERT_EQ(Run({}, File("songs"), 1).code, 0);
    ASSERT_EQ(ReadAll(songs), list);
    // The same text is left alone; another is replaced.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(songs, old);
    ASSERT_EQ(Run({}, File("songs"), 1).code, 0);
    EXPECT_EQ(fs::last_write_time(songs), old);
    soundtrack_test::Save(songs.string(), list + "mine\n");
    fs::last_write_time(songs, old);
    ASSERT_EQ(Run({}, File("songs"), 1).code, 0);
    EXPECT_EQ(ReadAll(songs), list);
    EXPECT_NE(fs::last_write_time(songs), old);

    // A folder named that is not there is not made, but still opened; the
    // one beside the settings file is made.
    const Outcome missing = Run({}, File("nowhere"), 1);
    EXPECT_EQ(missing.code, 0);
    EXPECT_FALSE(fs::exists(File("nowhere")));
    EXPECT_NE(missing.err.find("soundtrack: 0 songs from " + File("nowhere") + "\n"), std::string::npos)
        << missing.err;
    fs::create_directories(File("config"));
    const Outcome beside = App({"--rom", kSet, "--headless", "--frames", "1", "--features", "custom_soundtrack",
                                "--settings", File("config/settings.ini"), "--stats"});
    EXPECT_EQ(beside.code, 0) << beside.err;
    EXPECT_EQ(ReadAll(File("config/soundtrack/songs.txt")), list);
    EXPECT_NE(beside.err.find("soundtrack: 0 songs from " + File("config/soundtrack") + "\n"),
              std::string::npos)
        << beside.err;
}

// 16-bit stereo board sound of --audio-dump: the largest magnitude over
// video frames [from, to).
int Peak(const std::string& path, uint64_t from, uint64_t to) {
    const Dump board = ReadDump(path);
    constexpr double kBoardRate = 24038;
    const size_t first = 2 * size_t(kBoardRate / kFrameRate * double(from));
    const size_t last = 2 * size_t(kBoardRate / kFrameRate * double(to));
    int peak = 0;
    for (size_t i = first; i < last && i < board.samples.size(); ++i)  // back to the 16-bit values
        peak = std::max(peak, std::abs(int(std::lround(board.samples[i] * 32768.0f))));
    return peak;
}

TEST_F(Soundtrack, SwitchedOffTheBoardPlaysItsOwnMusicAtOnce) {
    const Outcome on = Run({"--audio-dump", File("on.wav")}, File("songs"), 260);
    ASSERT_EQ(on.code, 0) << on.err;
    const Outcome off = Run({"--keys", "150:fcustom_soundtrack=0", "--audio-dump", File("off.wav"),
                             "--soundtrack-dump", File("dump.wav")},
                            File("songs"), 260);
    ASSERT_EQ(off.code, 0) << off.err;
    const auto reqOn = Requests(on.err), reqOff = Requests(off.err);
    ASSERT_EQ(reqOff.count("0004"), 1u) << off.err;
    ASSERT_EQ(reqOff.at("0004").size(), 2u) << off.err;
    const uint64_t a2 = reqOff.at("0004")[1];
    // The request after the switch is the board's own music...
    EXPECT_NE(off.err.find("soundtrack: frame " + std::to_string(a2) + " music 0004"), std::string::npos) << off.err;
    EXPECT_NE(on.err.find("soundtrack: frame " + std::to_string(a2) + " music (file) 0004"), std::string::npos)
        << on.err;
    // ...which the board then plays, where it stayed silent with the file.
    EXPECT_EQ(Peak(File("on.wav"), a2 + 2, a2 + 50), 0);
    EXPECT_GT(Peak(File("off.wav"), a2 + 2, a2 + 50), 64);
    // The player is asked for nothing more after the switch.
    const Dump d = ReadDump(File("dump.wav"));
    EXPECT_LE(long(d.Frames()), FrameAt(152));
    EXPECT_GT(long(d.Frames()), FrameAt(140));
}

}  // namespace
