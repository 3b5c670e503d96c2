// The run without a window: frames as fast as they go, and the files only
// such a run writes (the two sound dumps).
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>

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

bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
    return recomp::WriteWav(path, recomp::WavFormat{1, 2, kBoardRate, 16}, samples.data(), samples.size(), error);
}

bool WriteWavFloat(const std::string& path, const std::vector<float>& samples, int32_t rate, std::string& error) {
    return recomp::WriteWav(path, recomp::WavFormat{3, 2, uint32_t(rate), 32}, samples.data(), samples.size(),
                            error);
}

void AppendSoundtrack(std::vector<float>& dump, const std::vector<float>& fresh, int32_t rate, uint64_t frame) {
    if (rate > 0) {
        // Silences keep their length: the music of this frame starts where
        // the frame count says, not where the last music ended.
        const size_t target = 2 * size_t(double(rate) / kFrameRate * double(frame));
        if (dump.size() + fresh.size() < target) dump.resize(target - fresh.size(), 0.0f);
    }
    dump.insert(dump.end(), fresh.begin(), fresh.end());
}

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
    std::vector<int16_t> board;
    std::vector<float> music, fresh;
    int32_t musicRate = 0;
    while (!port.quit && StopSignal() == 0 && (o.frames == 0 || port.frame < o.frames)) {
        const bool ran = port.Tick();
        if (ran) {
            arcrun::Machine& m = *port.machine;
            if (!o.audioDump.empty()) board.insert(board.end(), m.sound.begin(), m.sound.end());
            if (!o.soundtrackDump.empty() && port.soundtrackOn) {
                port.soundtrack.Make(m.soundtrack.state, !arcrun::FastForward(), fresh);
                if (musicRate == 0 && !fresh.empty()) musicRate = port.soundtrack.rate;
                AppendSoundtrack(music, fresh, musicRate, port.frame);
            }
            m.sound.clear();
        }
        if (!ran && port.net) SDL_Delay(1);
        // A run paused by its script waits for frames that never come; it
        // ends rather than spinning for ever, unless the script goes on.
        if (!ran && !port.net && port.paused && port.steps == 0 && !port.KeysAhead()) break;
    }

    const int result = o.presentTest.empty() ? 0 : PresentTest(port);
    std::string error;
    // Without a sound from the soundtrack there is no rate to write; a file
    // of that name from an earlier run stays, and is said not to be this one's.
    if (!o.soundtrackDump.empty() && musicRate == 0)
        port.OutputFailed(Output::SoundtrackDump, "the custom soundtrack made no sound; " +
                                                      recomp::ShownPath(o.soundtrackDump) + " not written");
    else if (!o.soundtrackDump.empty() && !WriteWavFloat(o.soundtrackDump, music, musicRate, error))
        port.OutputFailed(Output::SoundtrackDump, error);
    if (!o.audioDump.empty() && !WriteWav16(o.audioDump, board, error)) port.OutputFailed(Output::AudioDump, error);
    return result;
}

}  // namespace port
