#pragma once
// Pictures against their goldens with a small tolerance; with
// BRMARK_UPDATE_GOLDENS set the shot becomes the golden instead (look at it
// before committing it).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "tests/launcher/window_fixture.h"

namespace launcher_test {

// Paints a rectangle of a picture black: text that holds a scratch path.
inline void Blank(Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y < y1 && y < p.height; ++y)
        for (uint32_t x = x0; x < x1 && x < p.width; ++x)
            for (size_t c = 0; c < 3; ++c) p.rgb[(size_t(y) * p.width + x) * 3 + c] = 0;
}

// The shot against its golden, leaving out an area given as x0, y0, x1, y1.
inline void ExpectGolden(const fs::path& shot, const std::string& golden, std::array<uint32_t, 4> leave_out = {}) {
    if (std::getenv("BRMARK_UPDATE_GOLDENS")) {
        fs::create_directories(Golden(golden).parent_path());
        fs::copy_file(shot, Golden(golden), fs::copy_options::overwrite_existing);
        return;
    }
    Picture got = ReadPng(shot), want = ReadPng(Golden(golden));
    ASSERT_FALSE(got.rgb.empty()) << shot;
    ASSERT_FALSE(want.rgb.empty()) << golden;
    Blank(got, leave_out[0], leave_out[1], leave_out[2], leave_out[3]);
    Blank(want, leave_out[0], leave_out[1], leave_out[2], leave_out[3]);
    EXPECT_LE(Differing(got, want), 0.002) << golden << " against " << shot;
}

}  // namespace launcher_test
