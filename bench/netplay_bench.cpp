// Two netplay sessions in one process agreeing frames over the loopback, no
// board: the link's own cost per frame, as a multiple of the board's 59.637
// frames a second. And the netplay hash each agreed frame computes on the
// test set, as a share of one 16.77 ms screen frame.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "game/game.h"
#include "port/netplay/native_netplay.h"
#include "port/native_port.h"

namespace {

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t size = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
    close(fd);
    return ntohs(sa.sin_port);
}

void AgreedFrames(benchmark::State& state) {
    port::NetSession host, joiner;
    const std::string endpoint = "127.0.0.1:" + std::to_string(FreePort());
    const std::string identity = "brmark-native-lockstep-v1\nbench";
    std::string error;
    if (!host.Open(endpoint, true, identity, 10000, "", error) ||
        !joiner.Open(endpoint, false, identity, 10000, "", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint64_t frame = 0;
    uint16_t hostOut[2], joinerOut[2];
    long polls = 0;
    for (auto _ : state) {
        int h = 0, j = 0;
        // Each side is polled until it agrees; neither call ever waits.
        while (h == 0 || j == 0) {
            if (h == 0) h = host.Poll(frame, 0x012, 0x1234u, hostOut, false);
            if (j == 0) j = joiner.Poll(frame, 0x345, 0x1234u, joinerOut, false);
            ++polls;
        }
        if (h != 1 || j != 1) {
            state.SkipWithError(host.Error().empty() ? joiner.Error().c_str() : host.Error().c_str());
            break;
        }
        ++frame;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / 59.637, benchmark::Counter::kIsRate);
    state.counters["polls_per_frame"] = double(polls) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(AgreedFrames)->UseRealTime();

constexpr double kFrameSeconds = 0.016768;

void NetHashPerFrame(benchmark::State& state) {
    arcrun::ResetSharedState();
    port::Port p;
    p.options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
    p.options.cpu = "interp";
    p.options.headless = true;
    std::string error;
    if (!p.Init(error)) return state.SkipWithError(error.c_str());
    for (int i = 0; i < 10; ++i) p.RunFrame();  // past the boot
    uint32_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) sink ^= p.NetHash();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink);
    // One hash as a share of one screen frame, in percent.
    state.counters["pct_of_frame"] = seconds / double(state.iterations()) / kFrameSeconds * 100.0;
}
BENCHMARK(NetHashPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
