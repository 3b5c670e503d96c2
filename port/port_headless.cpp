// The run without a window: frames as fast as they go, and the files only
// such a run writes (the two sound dumps).
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/game.h"
#include "port/native_port.h"
#include "port/port_features.h"
#include "port/present/present.h"
#include "port/screenshot.h"
#include "port/stop_signals.h"
#include "shared/file_reader.h"
#include "shared/wav_writer.h"

namespace port {

namespace {

constexpr double kFrameRate = 59.63740458015267;
constexpr uint32_t kBoardRate = 24038;

}  // namespace

recomp::WavFormat BoardDumpFormat() { return recomp::WavFormat{1, 2, kBoardRate, 16}; }

recomp::WavFormat MusicDumpFormat(int32_t rate) { return recomp::WavFormat{3, 2, uint32_t(rate), 32}; }

size_t SilenceBefore(uint64_t written, size_t fresh, int32_t rate, uint64_t frame) {
    if (rate <= 0) return 0;
    // Silences keep their length: the music of this frame starts where the
    // frame count says, not where the last music ended.
    const uint64_t target = 2 * uint64_t(double(rate) / kFrameRate * double(frame));
    return written + fresh < target ? size_t(target - fresh - written) : 0;
}

namespace {

// A sound dump written to its temporary file as the run goes, so that
// memory stays flat however long the run is; put in place at the end. At
// the file's bound it ends, keeping what fits, with one line.
class SoundDump {
public:
    SoundDump(Port& port, Output output) : port_(port), output_(output) {}

    bool IsOpen() const { return open_; }

    void Open(const std::string& path, const recomp::WavFormat& format) {
        std::string error;
        open_ = wav_.Open(path, format, error, port_.options.dumpBound);
        if (!open_) port_.OutputFailed(output_, error);
    }

    template <typename T>
    void Append(const T* values, size_t count) {
        written_ += count;
        if (!open_ || ended_) return;
        std::string error;
        if (wav_.Append(values, count, error)) return;
        ended_ = true;
        if (!wav_.Full()) {
            failed_ = true;
            port_.OutputFailed(output_, error);
            return;
        }
        std::fprintf(stderr, "%s: %s; the sound from frame %llu on is left out\n", OptionOf(output_), error.c_str(),
                     static_cast<unsigned long long>(port_.frame));
    }

    void Silence(size_t count) {
        static const float kZeros[1024] = {};
        while (count > 0 && !ended_) {
            const size_t n = std::min(count, std::size(kZeros));
            Append(kZeros, n);
            count -= n;
        }
        written_ += count;
    }

    uint64_t Written() const { return written_; }

    void Finish() {
        std::string error;
        if (open_ && !failed_ && !wav_.Finish(error)) port_.OutputFailed(output_, error);
    }

private:
    Port& port_;
    Output output_;
    recomp::WavWriter wav_;
    uint64_t written_ = 0;  // values the run has given, kept or not
    bool open_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

// --present-test: the last shown picture drawn off screen by the GPU path
// as the display features have it, written as a PNG file.
int PresentTest(Port& port) {
    const Options& o = port.options;
    std::vector<uint32_t> shown;
    port.Shown(shown);
    const int width = port.machine->pitch, height = arcrun::Machine::kPictureLines;
    const Shape shape = Shape(DisplayShape());
    const Scaling scaling = Scaling(DisplayScaling());
    const int outHeight = o.presentHeight > 0 ? o.presentHeight : 672;
    const int outWidth = o.presentWidth > 0
                             ? o.presentWidth
                             : int(std::lround(PictureShape(width, height, shape, 1.3333334f) * float(outHeight)));
    const SDL_FRect rect = FitPicture(outWidth, outHeight, width, height, shape, scaling);
    std::string error;
    std::vector<uint32_t> out;
    if (!SDL_Init(SDL_INIT_VIDEO) ||
        !Presenter::Render(shown.data(), width, height, outWidth, outHeight, rect, scaling, out, error,
                           arcrun::FeatureValue("display_crt"), arcrun::FeatureOn("display_curvature"))) {
        if (error.empty()) error = SDL_GetError();
        std::fprintf(stderr, "--present-test: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    SDL_Quit();
    if (!WritePng(o.presentTest, out.data(), uint32_t(outWidth), uint32_t(outHeight), error)) {
        port.OutputFailed(Output::PresentTest, error);
        return 1;
    }
    return 0;
}

int RunHeadless(Port& port) {
    const Options& o = port.options;
    SoundDump board(port, Output::AudioDump), music(port, Output::SoundtrackDump);
    if (!o.audioDump.empty()) board.Open(o.audioDump, BoardDumpFormat());
    std::vector<float> fresh;
    int32_t musicRate = 0;
    while (!port.quit && StopSignal() == 0 && (o.frames == 0 || port.frame < o.frames)) {
        const bool ran = port.Tick();
        if (ran) {
            arcrun::Machine& m = *port.machine;
            board.Append(m.sound.data(), m.sound.size());
            if (!o.soundtrackDump.empty() && port.soundtrackOn) {
                port.soundtrack.Make(m.soundtrack.state, !arcrun::FastForward(), fresh);
                // The file takes the soundtrack's rate, known with its first sound.
                if (musicRate == 0 && !fresh.empty()) {
                    musicRate = port.soundtrack.rate;
                    music.Open(o.soundtrackDump, MusicDumpFormat(musicRate));
                }
                music.Silence(SilenceBefore(music.Written(), fresh.size(), musicRate, port.frame));
                music.Append(fresh.data(), fresh.size());
            }
            m.sound.clear();
        }
        if (!ran && port.net) SDL_Delay(1);
        // A run paused by its script waits for frames that never come; it
        // ends rather than spinning for ever, unless the script goes on.
        if (!ran && !port.net && port.paused && port.steps == 0 && !port.KeysAhead()) break;
    }

    const int result = o.presentTest.empty() ? 0 : PresentTest(port);
    // Without a sound from the soundtrack there is no rate to write; a file
    // of that name from an earlier run stays, and is said not to be this one's.
    if (!o.soundtrackDump.empty() && musicRate == 0)
        port.OutputFailed(Output::SoundtrackDump, "the custom soundtrack made no sound; " +
                                                      recomp::ShownPath(o.soundtrackDump) + " not written");
    music.Finish();
    board.Finish();
    return result;
}

}  // namespace port
