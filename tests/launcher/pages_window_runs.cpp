#include <gtest/gtest.h>

#include <array>

#include "shared/settings.h"
#include "tests/launcher/golden_check.h"

namespace launcher_test {
namespace {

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

// A search typed by the press script: Ctrl+F, then the words. One matches
// some features ("N of M features"), the other none ("No features match.",
// no groups).
TEST(PagesWindow, SearchTypedByScript) {
    const struct {
        const char* script;
        const char* golden;
    } cases[] = {{"1f\"run\"", "features_search.png"}, {"1f\"zzqx\"", "features_search_none.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        RealGame w;
        const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", c.script});
        ASSERT_EQ(r.code, 0) << r.out;
        ExpectGolden(w.Shot("shot.png"), c.golden);
    }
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
