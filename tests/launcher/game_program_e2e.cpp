// The launcher with the real game program: both copied into one folder, as
// delivered, the test set as the chosen ROM set, no display (so a message
// box fails at once).
#include <gtest/gtest.h>

#include "launcher/game_process.h"
#include "shared/settings.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Builds a player's folder afresh for each test: launcher and game side by side, with settings,
// log and saves in a separate home. The environment changes last as long as the object, so it must
// outlive each Play().
struct Delivered {
    Scratch dir;
    Env env;
    fs::path folder, home;
    Delivered() {
        folder = dir / "Brawlmark";
        home = dir / "home";
        Place(fs::path(BRMARK_BIN_DIR) / "brmark-launcher", folder / "brmark-launcher");
        Place(fs::path(BRMARK_BIN_DIR) / "brmark_app", folder / "brmark_app");
        env.Set("BRMARK_HOME", home.string()).Unset("DISPLAY").Unset("WAYLAND_DISPLAY");
        Put(home / "launcher.ini", "[game]\nrom=" BRMARK_ROMSET_DIR "/brmark.zip\n");
        // Seeds the log with a known line, so a test can tell whether the run replaced it or
        // merely appended.
        Put(home / "logs" / "game.log", "the last run's log\n");
    }
    RunResult Play(std::vector<std::string> extra) const {
        // The launcher's own arguments go first: {"--headless"} becomes --play -- --headless.
        extra.insert(extra.begin(), {"--play", "--"});
        return RunProgram(folder / "brmark-launcher", extra, true);
    }
    std::string Log() const { return Read(home / "logs" / "game.log"); }
};

TEST(GameProgram, PlaysHeadlessInThePlayerFolder) {
    Delivered d;
    const RunResult r = d.Play({"--headless", "--frames", "120"});
    EXPECT_EQ(r.code, 0) << r.out << d.Log();
    EXPECT_EQ(d.Log().find("the last run's log"), std::string::npos);
    // The save must appear under BRMARK_HOME, not beside the programs.
    EXPECT_TRUE(fs::is_regular_file(d.home / "saves" / "eeprom.bin")) << d.Log();
}

TEST(GameProgram, ItsFailuresReachTheLauncher) {
    {
        // Each case gets its own folder and seeded log, so the text found below can't come from
        // the other case.
        Delivered d;
        const RunResult r = d.Play({"--headless", "--frames", "1", "--cpu", "bogus"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(d.Log().find("--cpu"), std::string::npos) << d.Log();  // the game's own message
    }
    {
        Delivered d;
        const RunResult r = d.Play({"--no-such-option"});
        // An unknown option ends with 2, a bad value for a known one with 1; the launcher must
        // pass both codes through.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(d.Log().find("--rom PATH"), std::string::npos) << d.Log();  // the usage text
    }
}

TEST(GameProgram, FeatureListFromTheProgram) {
    // Asks the built program directly, without launcher or player folder.
    const std::string text = GameProcess::output_of(fs::path(BRMARK_BIN_DIR) / "brmark_app", {"--list-features"});
    const std::vector<recomp::FeatureInfo> features = recomp::ParseFeatureList(text);
    ASSERT_FALSE(features.empty()) << text;
    bool language = false;
    // One match anywhere in the list is enough; position doesn't matter.
    for (const recomp::FeatureInfo& f : features) language |= f.key == "interface_language";
    EXPECT_TRUE(language);
}

}  // namespace
}  // namespace launcher_test
