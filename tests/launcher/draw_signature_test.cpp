// The window's loop leaves the screen as it is while the draw data's
// signature stays the same: every change to what is drawn must change it,
// including the colour of a large opaque fill, which reaches the renderer
// only as callback data.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "launcher/window.h"
#include "tests/launcher/imgui_fixture.h"

namespace launcher_test {
namespace {

uint64_t SignatureOf(ImGuiFrames& f, const std::function<void()>& body) {
    f.Frame(body);
    return launcher::draw_signature(ImGui::GetDrawData());
}

TEST(DrawSignature, FollowsEveryChangeOfWhatIsDrawn) {
    const ImU32 grey = IM_COL32(220, 220, 220, 255), blue = IM_COL32(40, 60, 200, 255);
    auto scene = [](const char* label, ImU32 card, float x) {
        return [=] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Large, opaque and square-cornered: drawn by a callback alone.
            ui::fill_rect(dl, ImVec2(x, 20), ImVec2(x + 400, 220), card);
            ui::fill_rect(dl, ImVec2(30, 300), ImVec2(130, 336), IM_COL32(200, 200, 200, 255), 18);
            ImGui::SetCursorScreenPos(ImVec2(40, 240));
            ui::text(label, ui::Font::regular, 14, IM_COL32(0, 0, 0, 255));
        };
    };
    struct Case {
        const char* name;
        std::function<void()> other;
        bool same;
    };
    const Case cases[] = {
        {"the same frame again", scene("Play", grey, 20), true},
        {"another text", scene("Stop", grey, 20), false},
        {"another colour of the opaque fill", scene("Play", blue, 20), false},
        {"the opaque fill moved", scene("Play", grey, 21), false},
    };
    ImGuiFrames f;
    for (int i = 0; i < 3; ++i) SignatureOf(f, scene("Play", grey, 20));  // fonts baked
    const uint64_t base = SignatureOf(f, scene("Play", grey, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignatureOf(f, c.other) == base, c.same);
        EXPECT_EQ(SignatureOf(f, scene("Play", grey, 20)), base);
    }
}

}  // namespace
}  // namespace launcher_test
