#include "port/pacing.h"

namespace port {

uint64_t Pace(uint64_t& deadline, uint64_t now, bool freeRunning) {
    if (freeRunning) return 0;
    deadline += kFramePeriodNs;
    if (now < deadline) return deadline - now;
    // A small lateness is caught up by the next frames not waiting.
    if (now - deadline > kStallNs) deadline = now;
    return 0;
}

}  // namespace port
