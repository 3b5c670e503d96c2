#pragma once
// A Dear ImGui context with the launcher's fonts and style, driven frame by
// frame without a window: enough to run toolkit widgets and read what they
// drew.
#include <functional>

#include "launcher/ui.h"

namespace launcher_test {

class ImGuiFrames {
public:
    ImGuiFrames() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(980, 660);
        // Glyphs are baked on demand; no texture is ever uploaded here.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ui::load_fonts();
        ui::set_dark(false);
        ui::apply_style(1.0f);
    }
    ~ImGuiFrames() { ImGui::DestroyContext(); }
    ImGuiFrames(const ImGuiFrames&) = delete;
    ImGuiFrames& operator=(const ImGuiFrames&) = delete;

    // One frame of dt seconds: the body runs inside a plain window at the
    // top-left; returns the window's draw list of that frame (valid until
    // the next frame).
    ImDrawList* Frame(const std::function<void()>& body, float dt = 1.0f / 60) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = dt;
        ui::begin_frame(dt);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        return list;
    }

    void MouseAt(float x, float y) { ImGui::GetIO().AddMousePosEvent(x, y); }
    void MouseButton(bool down) { ImGui::GetIO().AddMouseButtonEvent(0, down); }
};

// The bounding box and number of the vertices of one exact colour in a
// draw list, within an area (the window's own background has colours too).
inline const ImRect kAnywhere(ImVec2(-1e9f, -1e9f), ImVec2(1e9f, 1e9f));

inline ImRect ColourBounds(const ImDrawList* list, ImU32 colour, const ImRect& area = kAnywhere) {
    ImRect r(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
    for (const ImDrawVert& v : list->VtxBuffer)
        if (v.col == colour && area.Contains(v.pos)) r.Add(v.pos);
    return r;
}

inline int ColourCount(const ImDrawList* list, ImU32 colour, const ImRect& area = kAnywhere) {
    int n = 0;
    for (const ImDrawVert& v : list->VtxBuffer) n += v.col == colour && area.Contains(v.pos);
    return n;
}

}  // namespace launcher_test
