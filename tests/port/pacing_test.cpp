#include "port/pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kStart = 5'000 * kMs;

// Runs `frames` passes of 1 ms work on a fake clock with one stall after the
// fifth; returns the clock when the last pass has finished waiting.
uint64_t PaceFrames(int frames, uint64_t stall, bool freeRunning, int* waits = nullptr) {
    uint64_t now = kStart, deadline = kStart;
    for (int i = 0; i < frames; ++i) {
        now += 1 * kMs;
        if (i == 5) now += stall;
        const uint64_t wait = port::Pace(deadline, now, freeRunning);
        if (wait && waits) ++*waits;
        now += wait;
    }
    return now;
}

TEST(Pacing, OnTimeFramesWaitForTheirDeadline) {
    uint64_t deadline = kStart;
    EXPECT_EQ(port::Pace(deadline, kStart + 2 * kMs, false), port::kFramePeriodNs - 2 * kMs);
    EXPECT_EQ(deadline, kStart + port::kFramePeriodNs);
    EXPECT_EQ(PaceFrames(60, 0, false), kStart + 60 * port::kFramePeriodNs);
}

TEST(Pacing, StallsAreCaughtUpOrRestarted) {
    struct Case {
        uint64_t stall;
        uint64_t end;  // when 20 frames are done
    };
    // 50 ms late: the following frames run without waiting until the
    // deadline is reached again, so 20 frames still take 20 periods.
    // 150 ms late: the deadline restarts from the late frame, so the run
    // ends that much later than 20 periods and nothing races to catch up.
    const uint64_t stalled = kStart + 5 * port::kFramePeriodNs + 151 * kMs;
    const Case cases[] = {
        {50 * kMs, kStart + 20 * port::kFramePeriodNs},
        {150 * kMs, stalled + 14 * port::kFramePeriodNs},
    };
    for (const Case& c : cases) EXPECT_EQ(PaceFrames(20, c.stall, false), c.end) << c.stall / kMs << " ms";
}

TEST(Pacing, FreeRunningNeverWaitsAndKeepsTheDeadline) {
    uint64_t deadline = kStart;
    EXPECT_EQ(port::Pace(deadline, kStart, true), 0u);
    EXPECT_EQ(deadline, kStart);
    int waits = 0;
    EXPECT_EQ(PaceFrames(100, 0, true, &waits), kStart + 100 * kMs);
    EXPECT_EQ(waits, 0);
}

}  // namespace
