// The windowed game's pacing and sound queue: the mean frame period of 600
// windowed frames as a ratio to one board frame (16.768 ms), taken as the
// difference of a 900-frame and a 300-frame run so start-up cancels out,
// and the range of the sound queue the audio log reports after the first
// second. Needs a display (Xvfb); the sound goes to SDL's dummy driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kFrameSeconds = 0.016768;

std::string Run(int frames) {
    const std::string command = "SDL_AUDIODRIVER=dummy ARCRUN_AUDIO_LOG=1 '" +
                                std::string(BRMARK_APP) + "' --rom '" + BRMARK_ROMSET_DIR +
                                "/brmark' --cpu interp --stats --frames " + std::to_string(frames) + " 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) out += line;
        ::pclose(p);
    }
    return out;
}

// The seconds --stats reports for the run; negative when missing.
double Seconds(const std::string& out) {
    const size_t at = out.find(" frames in ");
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 11);
}

void WindowPacing(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (start Xvfb)");
    double ratio = 0, low = 1e9, high = 0;
    for (auto _ : state) {
        const std::string shortRun = Run(300), longRun = Run(900);
        const double a = Seconds(shortRun), b = Seconds(longRun);
        if (a < 0 || b < 0) return state.SkipWithError("the game program did not report its run");
        ratio = (b - a) / 600.0 / kFrameSeconds;
        size_t at = 0;
        while ((at = longRun.find("audio: frame ", at)) != std::string::npos) {
            unsigned long long frame = 0;
            double waiting = 0, least = 0;
            if (std::sscanf(longRun.c_str() + at, "audio: frame %llu, %lf ms waiting (least %lf)", &frame, &waiting,
                            &least) == 3 &&
                frame > 60) {
                low = std::min(low, least);
                high = std::max(high, waiting);
            }
            ++at;
        }
    }
    state.counters["period_ratio"] = ratio;
    state.counters["queue_min_ms"] = low;
    state.counters["queue_max_ms"] = high;
}
BENCHMARK(WindowPacing)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
