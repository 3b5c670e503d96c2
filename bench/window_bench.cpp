// The windowed game's pacing, sound queue and cost: the mean frame period of
// 600 windowed frames as a ratio to one board frame (16.768 ms) and the
// processor time per presented frame (the whole program: board, sound and
// picture), each taken as the difference of a 900-frame and a 300-frame run
// so start-up cancels out; and the range of the sound queue the audio log
// reports after the first second. The cost is measured for each picture path
// with the effects off and on. Needs a display (Xvfb); the sound goes to
// SDL's dummy driver.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kFrameSeconds = 0.016768;

struct Outcome {
    std::string out;
    double cpuSeconds = 0;  // user and system time of the program
};

double ChildSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Outcome Run(int frames, const std::string& args) {
    const std::string command = "SDL_AUDIODRIVER=dummy ARCRUN_AUDIO_LOG=1 '" + std::string(BRMARK_APP) +
                                "' --rom '" + BRMARK_ROMSET_DIR + "/brmark' --cpu interp --stats --frames " +
                                std::to_string(frames) + " " + args + " 2>&1";
    Outcome r;
    const double before = ChildSeconds();
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) r.out += line;
        ::pclose(p);  // waited for: its time is now counted
    }
    r.cpuSeconds = ChildSeconds() - before;
    return r;
}

// The seconds --stats reports for the run; negative when missing.
double Seconds(const std::string& out) {
    const size_t at = out.find(" frames in ");
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 11);
}

// Frame period and processor time per frame over the 600 frames between a
// 300-frame and a 900-frame run with `args`; false when a run said nothing.
bool Measure(benchmark::State& state, const std::string& args, Outcome& longRun) {
    const Outcome shortRun = Run(300, args);
    longRun = Run(900, args);
    const double a = Seconds(shortRun.out), b = Seconds(longRun.out);
    if (a < 0 || b < 0) {
        state.SkipWithError("the game program did not report its run");
        return false;
    }
    state.counters["period_ratio"] = (b - a) / 600.0 / kFrameSeconds;
    state.counters["cpu_ms_per_frame"] = (longRun.cpuSeconds - shortRun.cpuSeconds) / 600.0 * 1000.0;
    return true;
}

void WindowPacing(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (start Xvfb)");
    double low = 1e9, high = 0;
    for (auto _ : state) {
        Outcome longRun;
        if (!Measure(state, "", longRun)) return;
        size_t at = 0;
        while ((at = longRun.out.find("audio: frame ", at)) != std::string::npos) {
            unsigned long long frame = 0;
            double waiting = 0, least = 0;
            if (std::sscanf(longRun.out.c_str() + at, "audio: frame %llu, %lf ms waiting (least %lf)", &frame,
                            &waiting, &least) == 3 &&
                frame > 60) {
                low = std::min(low, least);
                high = std::max(high, waiting);
            }
            ++at;
        }
    }
    state.counters["queue_min_ms"] = low;
    state.counters["queue_max_ms"] = high;
}
BENCHMARK(WindowPacing)->Iterations(1)->Unit(benchmark::kSecond);

// One picture path: the GPU program (even on a device that is the
// processor) or SDL's renderer with the CPU effects.
void WindowPathCost(benchmark::State& state, const char* args) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (start Xvfb)");
    for (auto _ : state) {
        Outcome longRun;
        if (!Measure(state, args, longRun)) return;
    }
}
BENCHMARK_CAPTURE(WindowPathCost, gpu, "--renderer gpu")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowPathCost, gpu_effects, "--renderer gpu --features display_crt=2,display_curvature=1")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowPathCost, renderer, "--renderer sdl")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowPathCost, renderer_effects, "--renderer sdl --features display_crt=2,display_curvature=1")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
