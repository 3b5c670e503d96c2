// The launcher's window photographed in its screenshot mode and compared
// with goldens (each looked at by eye when made).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/launcher/golden_check.h"

namespace launcher_test {
namespace {

struct ShotCase {
    const char* name;
    std::string launcher_ini;  // "" for none
    std::string settings;      // "" for none
    std::vector<std::pair<const char*, const char*>> env;
    std::vector<std::string> portal;  // fake portal options; empty: no private bus
    std::vector<std::string> words;   // after --screenshot
    const char* golden;
    uint32_t width, height;
    double tolerance;
};

constexpr const char* kLongFolder =
    "sets/a folder with a rather long name/another folder with an even longer name/and one more for good measure";

const ShotCase kShots[] = {
    {"UsableSet", "[game]\nrom=sets/brmark.zip\n", "", {}, {}, {}, "game_usable.png", 980, 660, 0.002},
    {"UnusableSet", "[game]\nrom=sets/brmark.romlist\n", "", {}, {}, {}, "game_unusable.png", 980, 660, 0.002},
    {"LongPath", std::string("[game]\nrom=") + kLongFolder + "/brmark.zip\n", "", {}, {}, {}, "game_long_path.png",
     980, 660, 0.002},
    {"SoundtrackFolder", "[game]\nrom=sets/brmark.zip\nsoundtrack=/home/player/Music/arcade soundtrack\n", "", {},
     {}, {}, "game_soundtrack.png", 980, 660, 0.002},
    {"Japanese", "[game]\nrom=sets/brmark.zip\n", "[features]\npreset=pure\ninterface_language=3\n", {}, {}, {},
     "game_japanese.png", 980, 660, 0.002},
    {"Spanish", "[game]\nrom=sets/brmark.zip\n", "[features]\npreset=pure\ninterface_language=2\n", {}, {}, {},
     "game_spanish.png", 980, 660, 0.002},
    {"ContentScale2", "[game]\nrom=sets/brmark.zip\n", "", {{"SDL_VIDEO_X11_SCALING_FACTOR", "2"}}, {}, {},
     "game_scale2.png", 1960, 1320, 0.002},
    {"DarkFromThePortal", "[game]\nrom=sets/brmark.zip\n", "", {}, {"1"}, {}, "game_dark.png", 980, 660, 0.002},
    // Light at start, dark announced once the window is up: the interface
    // restyles to the same picture.
    {"PortalTurnsDark", "[game]\nrom=sets/brmark.zip\n", "", {}, {"2", "300", "1"}, {"--press", "zzzzzz"},
     "game_dark.png", 980, 660, 0.002},
    // SDL's own choice of renderer (Mesa's OpenGL here) draws the same page
    // within a looser tolerance.
    {"DefaultRenderer", "[game]\nrom=sets/brmark.zip\n", "", {{"SDL_RENDER_DRIVER", ""}}, {}, {}, "game_usable.png",
     980, 660, 0.04},
};

class Shots : public testing::TestWithParam<ShotCase> {};

TEST_P(Shots, LooksLikeTheGolden) {
    const ShotCase& c = GetParam();
    Window w;
    // The sets in the player folder, from where launcher.ini's relative
    // paths name them.
    fs::create_directories(w.home / kLongFolder);
    fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", w.home / "sets" / "brmark.zip");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", w.home / "sets" / "brmkp.zip");
    fs::copy_file(BRMARK_ROMSET_DIR "/brmark.romlist", w.home / "sets" / "brmark.romlist");
    if (!c.launcher_ini.empty()) Put(w.home / "launcher.ini", c.launcher_ini);
    if (!c.settings.empty()) Put(w.home / "settings.ini", c.settings);
    for (auto [name, value] : c.env) {
        if (*value) w.env.Set(name, value);
        else w.env.Unset(name);
    }
    std::vector<std::string> words = {"--screenshot", w.Shot("shot").string()};
    if (c.words.empty()) words.insert(words.end(), {"--press", ""});
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<std::string> wrapper;
    if (!c.portal.empty()) {
        wrapper = {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", BRMARK_LAUNCHER_PORTAL};
        wrapper.insert(wrapper.end(), c.portal.begin(), c.portal.end());
        wrapper.push_back("--");
    }
    const RunResult r = w.Run(words, wrapper);
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture got = ReadPng(w.Shot("shot.png"));
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    ExpectGolden(w.Shot("shot.png"), c.golden, {}, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Window, Shots, testing::ValuesIn(kShots),
                         [](const testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace launcher_test

namespace launcher_test {
namespace {

// Where the folder name's own part begins (after "/tmp/brmark-") in the
// line that says the save failed.
constexpr uint32_t kNotSavedPathX = 599;

// A player folder that cannot be made (it would lie under a regular file):
// the first start's preset is not saved, and the game page says so under
// the language card, with the folder and why. The folder has a short name
// of fixed length (one line wherever the build lives), and the picture is
// compared up to where its name begins.
TEST(Window, SaveThatFailedIsSaidOnTheGamePage) {
    Window w;
    char made[] = "/tmp/brmark-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const fs::path short_place = made;
    Put(short_place / "blocked", "");
    w.env.Set("BRMARK_HOME", (short_place / "blocked" / "home").string());
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", ""});
    fs::remove_all(short_place);
    ASSERT_EQ(r.code, 0) << r.out;
    ExpectGolden(w.Shot("shot.png"), "game_not_saved.png", {kNotSavedPathX, 220, 940, 238});
}

}  // namespace
}  // namespace launcher_test
