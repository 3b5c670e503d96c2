#pragma once
// Frame pacing of the windowed run: when the next frame is due and how long
// to wait for it, as a plain function of a clock reading.
#include <cstdint>

namespace port {

// One board frame: 59.6374 frames a second.
inline constexpr uint64_t kFramePeriodNs = 16'768'000;
// Lateness beyond this restarts the deadline instead of racing to catch up.
inline constexpr uint64_t kStallNs = 100'000'000;

// After a shown frame: moves `deadline` on by one frame and returns how many
// nanoseconds to wait from `now`. A free-running loop (unthrottled or fast
// forward) never waits and keeps its deadline.
uint64_t Pace(uint64_t& deadline, uint64_t now, bool freeRunning);

}  // namespace port
