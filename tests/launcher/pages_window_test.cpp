#include <gtest/gtest.h>

#include "tests/launcher/window_fixture.h"

namespace launcher_test {
namespace {

// The shot against its golden (BRMARK_UPDATE_GOLDENS=1 writes the golden).
void ExpectGolden(const fs::path& shot, const std::string& golden) {
    if (std::getenv("BRMARK_UPDATE_GOLDENS")) {
        fs::create_directories(Golden(golden).parent_path());
        fs::copy_file(shot, Golden(golden), fs::copy_options::overwrite_existing);
        return;
    }
    const Picture got = ReadPng(shot), want = ReadPng(Golden(golden));
    ASSERT_FALSE(got.rgb.empty()) << shot;
    ASSERT_FALSE(want.rgb.empty()) << golden;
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

}  // namespace
}  // namespace launcher_test
