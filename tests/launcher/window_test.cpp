/*
 * Drives the launcher through the fixture's Window and judges it by its exit code, its printed
 * text and the PNG files it leaves. A test builds a Window, changes its environment where the case
 * asks for it, and calls Run with a screenshot prefix. The pictures are then read back from that
 * prefix, and the first is also compared with a stored golden within a tolerance.
 */
#include <gtest/gtest.h>

#include "tests/launcher/window_fixture.h"

namespace launcher_test {
namespace {

// A picture the launcher made against its golden; with BRMARK_UPDATE_GOLDENS
// set the golden is replaced instead (look at it before committing).
void ExpectLooksLike(const fs::path& shot, const std::string& golden, double tolerance = 0.002) {
    if (std::getenv("BRMARK_UPDATE_GOLDENS")) {
        fs::create_directories(Golden(golden).parent_path());
        fs::copy_file(shot, Golden(golden), fs::copy_options::overwrite_existing);
        return;
    }
    const Picture got = ReadPng(shot), want = ReadPng(Golden(golden));
    // An empty picture ends this helper but not the test that called it, and keeps Differing from
    // comparing without pixels.
    ASSERT_FALSE(got.rgb.empty()) << shot;
    ASSERT_FALSE(want.rgb.empty()) << golden;
    EXPECT_LE(Differing(got, want), tolerance) << golden << " against " << shot;
}

TEST(Window, ScreenshotsOfEveryPage) {
    Window w;
    const RunResult r = w.Run({"--screenshot", w.Shot("out").string()});
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* name : {"out-0.png", "out-1.png", "out-2.png"}) {
        const Picture p = ReadPng(w.Shot(name));
        EXPECT_EQ(p.width, 980u) << name;
        EXPECT_EQ(p.height, 660u) << name;
    }
    EXPECT_FALSE(fs::exists(w.Shot("out-3.png")));
    ExpectLooksLike(w.Shot("out-0.png"), "game_no_rom.png");
}

TEST(Window, NoDisplayOrDriverExitsWithOne) {
    struct Case {
        const char* name;
        const char* driver;  // SDL_VIDEODRIVER; null: as given
        bool display;
    };
    const Case cases[] = {{"no such driver", "nonesuch", true}, {"no display", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        if (c.driver) w.env.Set("SDL_VIDEODRIVER", c.driver);
        // Both variables have to go, since SDL can reach a screen through either X11 or Wayland.
        if (!c.display) w.env.Unset("DISPLAY").Unset("WAYLAND_DISPLAY");
        const RunResult r = w.Run({"--screenshot", w.Shot("out").string()});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("Brawlmark: SDL could not start"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(w.Shot("out-0.png")));
    }
}

}  // namespace
}  // namespace launcher_test
