// The custom soundtrack's cost per video frame, per format: one frame of
// music (Make), and a jump four minutes into a five-minute song (a loaded
// state). "frame_pct" is the share of one 16.77 ms video frame; targets are
// 1 percent for a frame of music and 10 percent for a jump.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "port/soundtrack/soundtrack.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 0.016768;
constexpr double kVideoRate = 59.63740458015267;

// Five minutes of a changing stereo signal at 44100 Hz in every format,
// made once per run.
class Songs {
public:
    Songs() {
        std::string pattern = (fs::temp_directory_path() / "brmark-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        const std::string wav = dir_ + "/song.wav";
        Run("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 300 sine 200-2000 sine 300-900 vol 0.5");
        Run("flac -s -f -o '" + dir_ + "/song.flac' '" + wav + "'");
        Run("oggenc -Q -o '" + dir_ + "/song.ogg' '" + wav + "'");
        Run("lame --quiet '" + wav + "' '" + dir_ + "/song.mp3'");
    }
    ~Songs() {
        std::error_code error;
        fs::remove_all(dir_, error);
    }
    std::string Path(const std::string& extension) const { return dir_ + "/song." + extension; }

private:
    static void Run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            std::fprintf(stderr, "bench set-up failed: %s\n", command.c_str());
            std::abort();
        }
    }
    std::string dir_;
};

const Songs& TheSongs() {
    static const Songs songs;
    return songs;
}

// A player in songs mode with the file for music code 1, already playing.
struct Playing {
    std::string folder;
    arcrun::Soundtrack board;
    port::SoundtrackPlayer player;
    arcrun::Soundtrack::State state;
    std::vector<float> out;

    explicit Playing(const std::string& extension) {
        const std::string path = TheSongs().Path(extension);
        folder = fs::path(path).parent_path().string() + "/" + extension;
        fs::create_directories(folder);
        fs::copy_file(path, folder + "/01." + extension, fs::copy_options::overwrite_existing);
        board.musicCodes = {1};
        if (player.Open(folder, board, false) != 1) std::abort();
        state.song = 1;
        state.requests = 1;
        state.frames = 1;
        player.Make(state, true, out);
    }
};

void SetShare(benchmark::State& state) {
    state.counters["frame_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MakeFrame(benchmark::State& state, const char* extension) {
    Playing p(extension);
    for (auto _ : state) {
        p.state.frames += 1;
        p.player.Make(p.state, true, p.out);
        benchmark::DoNotOptimize(p.out.data());
    }
    SetShare(state);
}

void JumpFourMinutes(benchmark::State& state, const char* extension) {
    Playing p(extension);
    const uint32_t fourMinutes = static_cast<uint32_t>(240 * kVideoRate);
    for (auto _ : state) {
        state.PauseTiming();
        // Back near the start, as a fresh song would be.
        p.state.frames = 2;
        p.player.Make(p.state, true, p.out);
        p.state.frames = 3;
        p.player.Make(p.state, true, p.out);
        state.ResumeTiming();
        p.state.frames = fourMinutes;
        p.player.Make(p.state, true, p.out);  // the jump: a seek, no output
        p.state.frames = fourMinutes + 1;
        p.player.Make(p.state, true, p.out);  // and the first frame after it
        benchmark::DoNotOptimize(p.out.data());
    }
    SetShare(state);
}

// The same jump on a song just opened: nothing of the file is known yet
// (libmpg123 builds its frame index only as it goes).
void JumpFourMinutesFresh(benchmark::State& state, const char* extension) {
    const uint32_t fourMinutes = static_cast<uint32_t>(240 * kVideoRate);
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Playing>(extension);
        state.ResumeTiming();
        p->state.frames = fourMinutes;
        p->player.Make(p->state, true, p->out);
        p->state.frames = fourMinutes + 1;
        p->player.Make(p->state, true, p->out);
        benchmark::DoNotOptimize(p->out.data());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    SetShare(state);
}

// Opening a damaged file of 200 MB, as a playlist does once per pass: a
// WAVE header then zeros, an MP3 whose tag header claims 256 MB, FLAC
// metadata without end. The files are sparse; what costs is what the
// decoder reads of them, which must not grow with the file.
void OpenDamaged(benchmark::State& state, const char* kind) {
    const std::string path = fs::path(TheSongs().Path("wav")).parent_path().string() + "/damaged-" + kind;
    constexpr uint64_t kSize = 200ull << 20;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (std::string(kind) == "wav") {
        std::fwrite("RIFF\xF0\xFF\xFF\xFFWAVE", 1, 12, file);
    } else if (std::string(kind) == "mp3") {
        std::fwrite("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 1, 10, file);
    } else {
        // The song's own STREAMINFO (not the last block), then padding
        // blocks of 16 MB, none of them the last.
        char info[42];
        std::FILE* song = std::fopen(TheSongs().Path("flac").c_str(), "rb");
        if (!song || std::fread(info, 1, sizeof info, song) != sizeof info) std::abort();
        std::fclose(song);
        std::fwrite(info, 1, sizeof info, file);
        for (uint64_t at = sizeof info; at + 4 < kSize; at += 4 + 0xFFFFFF) {
            fseeko(file, static_cast<off_t>(at), SEEK_SET);
            std::fwrite("\x01\xFF\xFF\xFF", 1, 4, file);
        }
    }
    std::fclose(file);
    fs::resize_file(path, kSize);
    for (auto _ : state) {
        auto decoder = port::OpenDecoder(path);
        benchmark::DoNotOptimize(decoder.get());
    }
    SetShare(state);
}

BENCHMARK_CAPTURE(OpenDamaged, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenDamaged, mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenDamaged, flac, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeFrame, wav, "wav");
BENCHMARK_CAPTURE(MakeFrame, flac, "flac");
BENCHMARK_CAPTURE(MakeFrame, ogg, "ogg");
BENCHMARK_CAPTURE(MakeFrame, mp3, "mp3");
BENCHMARK_CAPTURE(JumpFourMinutes, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutes, flac, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutes, ogg, "ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutes, mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutesFresh, flac, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutesFresh, ogg, "ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JumpFourMinutesFresh, mp3, "mp3")->Unit(benchmark::kMillisecond);

}  // namespace
