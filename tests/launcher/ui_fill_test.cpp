// The toolkit's filled shapes against Dear ImGui's own on SDL's software
// renderer: cut into rows, rims and renderer fills they must give the same
// pixels (a seam, a doubled blend, a lost rim or a fill that ignores the
// clip shows up as a difference).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <SDL3/SDL.h>
#include <imgui_impl_sdlrenderer3.h>

#include "launcher/ui.h"

namespace launcher_test {
namespace {

constexpr int kW = 320, kH = 200;

// Dear ImGui with its SDL renderer back end drawing into a surface.
class SurfaceFrames {
public:
    SurfaceFrames() {
        surface_ = SDL_CreateSurface(kW, kH, SDL_PIXELFORMAT_XRGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(kW, kH);
        ui::load_fonts();
        ui::apply_style(1.0f);
        ImGui_ImplSDLRenderer3_Init(renderer_);
    }
    ~SurfaceFrames() {
        ImGui_ImplSDLRenderer3_Shutdown();
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer_);
        SDL_DestroySurface(surface_);
    }
    SurfaceFrames(const SurfaceFrames&) = delete;
    SurfaceFrames& operator=(const SurfaceFrames&) = delete;
    bool ready() const { return renderer_ != nullptr; }

    // The picture of one frame whose background list gets the drawing.
    std::vector<uint32_t> Draw(const std::function<void(ImDrawList*)>& draw) {
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui::NewFrame();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        draw(dl);
        ImGui::Render();
        SDL_SetRenderDrawColor(renderer_, 240, 240, 244, 255);
        SDL_RenderClear(renderer_);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
        SDL_FlushRenderer(renderer_);
        std::vector<uint32_t> pixels(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            SDL_memcpy(pixels.data() + size_t(y) * kW, static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch,
                       size_t(kW) * 4);
        return pixels;
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Pixels whose channels differ by more than 2 (blending rounds a little
// differently along the two paths), and where the first one is.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::string& where) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 2) {
                if (n++ == 0) where = std::to_string(i % kW) + "," + std::to_string(i / kW);
                break;
            }
        }
    }
    return n;
}

TEST(FilledShapes, LookAsDearImGuisOwn) {
    SurfaceFrames f;
    ASSERT_TRUE(f.ready()) << SDL_GetError();
    const ImU32 ink = IM_COL32(29, 29, 31, 255), card = IM_COL32(245, 245, 247, 255);
    const ImU32 faded = IM_COL32(29, 29, 31, 102), shadow = IM_COL32(0, 0, 0, 30);
    struct Case {
        const char* name;
        ImVec2 min, max;
        float rounding;  // < 0: a circle of radius -rounding around min with max.x segments
        ImU32 colour;
        ImVec4 clip;     // all zero: none
        bool shows = true;
    };
    const Case cases[] = {
        {"a card (large, opaque: the renderer fills it)", {12, 10}, {300, 180}, 14, card, {}},
        {"a card under a clip", {12, 10}, {300, 180}, 14, ink, {40, 30, 200, 120}},
        {"a card wholly outside its clip", {12, 100}, {300, 180}, 14, ink, {0, 0, 320, 99}, false},
        {"a card whose rim alone reaches into the clip", {12, 100}, {300, 180}, 14, ink, {0, 0, 320, 100}},
        {"a pill button on half pixels", {20.5f, 40.5f}, {151.25f, 76.5f}, 18, ink, {}},
        {"a faded pill", {20, 40}, {150, 76}, 18, faded, {}},
        {"a small rounded box", {30, 30}, {62, 54}, 6, ink, {}},
        {"a box smaller than its rounding", {40, 40}, {47, 45}, 10, ink, {}},
        {"a large square-cornered opaque rectangle", {3.5f, 2.25f}, {290.75f, 170.5f}, 0, ink, {}},
        {"a translucent square-cornered rectangle", {3.5f, 2.25f}, {290.75f, 170.5f}, 0, faded, {}},
        {"a switch knob", {100.5f, 60}, {32, 0}, -10, card, {}},
        {"a knob's shadow", {100, 61}, {32, 0}, -10, shadow, {}},
        {"a large disc", {150, 100}, {0, 0}, -80, ink, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](bool ours) {
            return f.Draw([&](ImDrawList* dl) {
                if (c.clip.z > 0) dl->PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
                if (c.rounding < 0) {
                    if (ours) ui::fill_circle(dl, c.min, -c.rounding, c.colour, int(c.max.x));
                    else dl->AddCircleFilled(c.min, -c.rounding, c.colour, int(c.max.x));
                } else if (ours) {
                    ui::fill_rect(dl, c.min, c.max, c.colour, c.rounding);
                } else {
                    dl->AddRectFilled(c.min, c.max, c.colour, c.rounding);
                }
                if (c.clip.z > 0) dl->PopClipRect();
            });
        };
        const std::vector<uint32_t> theirs = draw(false), ours = draw(true);
        std::string where;
        EXPECT_EQ(Differing(theirs, ours, where), 0) << "first at " << where;
        // Something was drawn at all, unless the clip hides it.
        std::vector<uint32_t> blank = f.Draw([](ImDrawList*) {});
        EXPECT_EQ(Differing(blank, ours, where) > 0, c.shows);
    }
}

}  // namespace
}  // namespace launcher_test
