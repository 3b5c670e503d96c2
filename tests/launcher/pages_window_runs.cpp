#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "shared/settings.h"
#include "tests/launcher/golden_check.h"

namespace launcher_test {
namespace {

// The launcher beside the real game program, whose feature list it shows.
struct RealGame : Window {
    RealGame() : Window(false) { Place(fs::path(BRMARK_BIN_DIR) / "brmark_app", folder / "brmark_app"); }
};

// The features page with the real game program's list; with no program;
// and with a program whose list holds features settings.ini could not
// hold, which are left out and said once above the rest.
TEST(PagesWindow, FeaturesPage) {
    struct Case {
        const char* name;
        const char* program;  // "real", "none", or a script
        const char* golden;
    };
    const Case cases[] = {
        {"the real game program", "real", "features.png"},
        {"no game program", "none", "features_no_program.png"},
        {"a list with control bytes",
         "#!/bin/sh\n"
         "printf 'wide_picture\\tdisplay\\t2\\tWide picture\\tMore of the stage.\\n'\n"
         "printf 'bad\\001key\\tdisplay\\t0\\tBad\\tx\\n'\n"
         "printf 'run_ahead\\tinput\\t0\\tRun-ahead\\tLess delay.\\tOff|1 frame|2 frames\\n'\n"
         "printf 'escape\\tinput\\t0\\tLa\\033[31mbel\\tx\\n'\n",
         "features_left_out.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(false);
        const std::string program = c.program;
        if (program == "real") {
            Place(fs::path(BRMARK_BIN_DIR) / "brmark_app", w.folder / "brmark_app");
        } else if (program != "none") {
            Put(w.folder / "brmark_app", program);
            fs::permissions(w.folder / "brmark_app", fs::perms::owner_all);
        }
        const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "1"});
        ASSERT_EQ(r.code, 0) << r.out;
        ExpectGolden(w.Shot("shot.png"), c.golden);
    }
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

// The press script's virtual gamepad is listed, with its test card.
TEST(PagesWindow, ControllersPageWithTheScriptsGamepad) {
    Window w;
    const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", "U2"});
    ASSERT_EQ(r.code, 0) << r.out;
    ExpectGolden(w.Shot("shot.png"), "controllers.png");
}

// With the gamepad on the ROM set's "Choose…", the launcher's own browser
// opens in the home folder; walking into the sets' folder and choosing
// brmark.zip makes it the ROM set, recorded and checked. A file whose name
// holds a line break is not chosen: launcher.ini names no set, and a line
// in the error colour says why, with the path. The home folder has a short
// name of fixed length, and the pictures leave out where it is shown.
TEST(PagesWindow, BrowserWithTheGamepad) {
    struct Case {
        const char* name;
        const char* script;  // show the focus, into the page, down to "Choose…", open; down to "sets/", in; …
        bool taken;
        const char* golden;
        std::array<uint32_t, 4> leave_out;
    };
    const Case cases[] = {
        {"brmark.zip", "URDADADA", true, "browser_chosen.png", {270, 268, 780, 292}},
        {"we\nird.zip", "URDADADDDA", false, "browser_refused.png", {735, 604, 940, 622}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        char made[] = "/tmp/brmark-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        const fs::path player = made;
        fs::create_directories(player / "sets");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmark.zip", player / "sets" / "brmark.zip");
        fs::copy_file(BRMARK_ROMSET_DIR "/brmkp.zip", player / "sets" / "brmkp.zip");
        if (!c.taken) Put(player / "sets" / c.name, "x");
        w.env.Set("HOME", player.string());
        const RunResult r = w.Run({"--screenshot", w.Shot("shot").string(), "--press", c.script});
        fs::remove_all(player);
        ASSERT_EQ(r.code, 0) << r.out;
        recomp::Ini ini(w.home / "launcher.ini");
        ASSERT_TRUE(ini.load());
        EXPECT_EQ(ini.get("game", "rom"), c.taken ? (player / "sets" / c.name).string() : "");
        ExpectGolden(w.Shot("shot.png"), c.golden, c.leave_out);
    }
}

}  // namespace
}  // namespace launcher_test
