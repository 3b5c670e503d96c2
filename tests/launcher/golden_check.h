#pragma once
// Pictures against their goldens with a small tolerance.
//
// Goldens are written only when asked, and never over one that exists
// without naming it: BRMARK_UPDATE_GOLDENS holds golden file names separated
// by commas (each is then made from this run's shot, whether it exists or
// not), or "missing" (every golden not there yet is made). Under CI the
// variable is refused: CI only compares. Look at each picture written before
// committing it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/launcher/window_fixture.h"

namespace launcher_test {

// Whether this run writes `golden` from its shot instead of comparing.
inline bool WritesGolden(const std::string& golden) {
    const char* asked = std::getenv("BRMARK_UPDATE_GOLDENS");
    if (!asked || !*asked) return false;
    if (std::getenv("CI")) {
        ADD_FAILURE() << "BRMARK_UPDATE_GOLDENS is refused under CI";
        return false;
    }
    const std::string names = asked;
    if (names == "missing") return !fs::exists(Golden(golden));
    std::stringstream list(names);
    for (std::string name; std::getline(list, name, ',');)
        if (name == golden) return true;
    return false;
}

// Paints a rectangle of a picture black: text that holds a scratch path.
inline void Blank(Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y < y1 && y < p.height; ++y)
        for (uint32_t x = x0; x < x1 && x < p.width; ++x)
            for (size_t c = 0; c < 3; ++c) p.rgb[(size_t(y) * p.width + x) * 3 + c] = 0;
}

// The shot against its golden, leaving out an area given as x0, y0, x1, y1;
// at most `tolerance` of the pixels may differ.
inline void ExpectGolden(const fs::path& shot, const std::string& golden, std::array<uint32_t, 4> leave_out = {},
                         double tolerance = 0.002) {
    if (WritesGolden(golden)) {
        fs::create_directories(Golden(golden).parent_path());
        fs::copy_file(shot, Golden(golden), fs::copy_options::overwrite_existing);
        std::fprintf(stderr, "golden written: %s\n", Golden(golden).c_str());
        return;
    }
    Picture got = ReadPng(shot), want = ReadPng(Golden(golden));
    ASSERT_FALSE(got.rgb.empty()) << shot;
    ASSERT_FALSE(want.rgb.empty()) << golden;
    Blank(got, leave_out[0], leave_out[1], leave_out[2], leave_out[3]);
    Blank(want, leave_out[0], leave_out[1], leave_out[2], leave_out[3]);
    EXPECT_LE(Differing(got, want), tolerance) << golden << " against " << shot;
}

}  // namespace launcher_test
