#include <gtest/gtest.h>

#include <array>

#include "shared/settings.h"
#include "tests/launcher/window_fixture.h"

namespace launcher_test {
namespace {

// Paints a rectangle of a picture black: text that holds a scratch path.
void Blank(Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y < y1 && y < p.height; ++y)
        for (uint32_t x = x0; x < x1 && x < p.width; ++x)
            for (size_t c = 0; c < 3; ++c) p.rgb[(size_t(y) * p.width + x) * 3 + c] = 0;
}

// The shot against its golden (BRMARK_UPDATE_GOLDENS=1 writes the golden),
// leaving out an area given as x0, y0, x1, y1.
void ExpectGolden(const fs::path& shot, const std::string& golden, std::array<uint32_t, 4> leave_out = {}) {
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

// The launcher beside the real game program, whose feature list it shows.
struct RealGame : Window {
    RealGame() : Window(false) { Place(fs::path(BRMARK_BIN_DIR) / "brmark_app", folder / "brmark_app"); }
};

TEST(PagesWindow, FeaturesPage) {
    RealGame w;
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "1"});
    ASSERT_EQ(r.code, 0) << r.out;
    ExpectGolden(w.Shot("shot.png"), "features.png");
}

TEST(PagesWindow, FeaturesPageWithoutTheGameProgram) {
    Window w(false);
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "1"});
    ASSERT_EQ(r.code, 0) << r.out;
    ExpectGolden(w.Shot("shot.png"), "features_no_program.png");
}

// The press script's virtual gamepad is listed, with its test card.
TEST(PagesWindow, ControllersPageWithTheScriptsGamepad) {
    Window w;
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "U2"});
    ASSERT_EQ(r.code, 0) << r.out;
    ExpectGolden(w.Shot("shot.png"), "controllers.png");
}

// With the gamepad on the ROM set's "Choose…", the launcher's own browser
// opens in the home folder; walking into the sets' folder and choosing
// brmark.zip makes it the ROM set, recorded and checked.
TEST(PagesWindow, BrowserWithTheGamepad) {
    Window w;
    const fs::path player = w.dir / "player";
    fs::create_directories(player / "sets");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", player / "sets" / "brmark.zip");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", player / "sets" / "brmkp.zip");
    w.env.Set("HOME", player.string());
    // Show the focus, into the page, down to "Choose…", open; down to
    // "sets/", in; down to brmark.zip, choose.
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "URDADADA"});
    ASSERT_EQ(r.code, 0) << r.out;
    recomp::Ini ini(w.home / "launcher.ini");
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.get("game", "rom"), (player / "sets" / "brmark.zip").string());
    ExpectGolden(w.Shot("shot.png"), "browser_chosen.png", {270, 268, 780, 292});  // the set's path
}

}  // namespace
}  // namespace launcher_test
