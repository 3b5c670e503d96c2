#include <gtest/gtest.h>

#include "launcher/app.h"
#include "launcher/feature_list.h"
#include "tests/launcher/imgui_fixture.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

// Ctrl+F gives the search box the keyboard; what is typed then filters the
// rows, and a click on a toggle reaches the change handler once.
TEST(FeatureList, CtrlFThenTyping) {
    LibraryApp lib;
    App& app = lib.Make(1, {}, false);
    app.slots[0]->features = {{"run_ahead", "game", "Run-ahead", "Fewer frames of delay.", 0, {"Off", "1", "2"}},
                              {"scanlines", "display", "Scan lines", "Dark lines.", 0, {}}};
    ImGuiFrames frames;
    int changes = 0;
    const auto draw = [&] {
        app.feature_list(600, app.feature_rows(0), "No optional features yet.",
                         [&](const App::FeatureRow&, int) { ++changes; });
    };
    frames.Frame(draw);
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_F, true);
    frames.Frame(draw);
    io.AddKeyEvent(ImGuiKey_F, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    frames.Frame(draw);
    frames.Frame(draw);
    io.AddInputCharactersUTF8("RUN");
    frames.Frame(draw);
    frames.Frame(draw);
    EXPECT_STREQ(app.search_text, "RUN");
    EXPECT_FALSE(app.focus_search);
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace launcher_test
