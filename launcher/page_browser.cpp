// The in-app browser's popup: drawn every frame while open, carrying out the
// player's choice through App::browse_carry.
#include <algorithm>
#include <string>

#include "launcher/app.h"
#include "launcher/ui.h"

namespace {

std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Runs each frame, open or not. The list and the buttons record what was picked, and browse_carry
// acts on it near the end, its result telling whether the popup closes.
void App::browser() {
    const ui::Palette& p = ui::palette();
    // The request is used up here because OpenPopup must be called once, at the same ID level as
    // BeginPopupModal.
    if (browse_open) {
        ImGui::OpenPopup("##browse");
        browse_open = false;
    }
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // At scale 1, a window 1280 wide gives 640, and one 600 wide gives 552.
    const float w_popup = std::min(view->Size.x - ui::px(48), ui::px(640));
    const float h_popup = std::min(view->Size.y - ui::px(48), ui::px(520));
    ImGui::SetNextWindowSize(ImVec2(w_popup, h_popup));
    ImGui::SetNextWindowPos(ImVec2(view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui::px(18), ui::px(18)));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, ui::px(14));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    // False while the popup is closed; the two pushed styles must come off on this path too, but
    // EndPopup must not be called.
    if (!ImGui::BeginPopupModal("##browse", nullptr, flags)) {
        ImGui::PopStyleVar(2);
        return;
    }
    const float w = w_popup - ui::px(36);
    const char* title = browse_option >= 0 ? "Choose the folder"
                        : browse_folders   ? "Choose the folder your games are in"
                                           : "Choose the file";
    ui::text(title, ui::Font::semibold, 17, p.text);
    ui::gap(4);
    ui::text(ui::fit_start(utf8_text(browse_path), ui::Font::regular, 12.5f, w).c_str(), ui::Font::regular, 12.5f,
             p.text_dim);
    ui::gap(12);

    const bool up = browse_has_up();
    // The pick is kept until the list is finished, so nothing browse_carry does to the entries can
    // disturb the loop walking them.
    enum { none, go_up, entry } choice = none;
    size_t chosen = 0;
    // The 48 kept free below are the gap of 12 and the buttons' height of 36.
    ImGui::BeginChild("##list", ImVec2(w, ImGui::GetContentRegionAvail().y - ui::px(48)), ImGuiChildFlags_NavFlattened);
    // Copied before the flag is cleared, as the rows below still need to know that this is the
    // folder's first frame.
    const bool fresh = browse_fresh;
    if (fresh) {
        browse_fresh = false;
        ImGui::SetScrollY(0);
    }
    const float r = w - ui::px(14);
    if (up) {
        if (ui::list_item("..", false, r)) choice = go_up;
        if (fresh) ui::focus_item();
    }
    if (browse_entries.empty()) {
        ui::gap(8);
        ui::text("Nothing here to choose.", ui::Font::regular, 14, p.text_dim);
    } else {
        // Only the rows in view are shortened and drawn: a folder of
        // thousands of files costs what a screenful does.
        ImGuiListClipper clipper;
        clipper.Begin(int(browse_entries.size()));
        // ImGui applies the scroll to the top a frame later, so the clipper could still leave out
        // the first row, which has to be drawn to take the focus. With a ".." row the focus goes
        // there instead.
        if (fresh && !up) clipper.IncludeItemByIndex(0);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const BrowseEntry& e = browse_entries[size_t(i)];
                // The index keeps rows apart whose shortened labels come out the same.
                ImGui::PushID(i);
                const std::string label =
                    ui::fit_start(e.folder ? e.name + "/" : e.name, ui::Font::regular, 14, r - ui::px(24));
                if (ui::list_item(label.c_str(), false, r)) {
                    choice = entry;
                    chosen = size_t(i);
                }
                if (fresh && !up && i == 0) ui::focus_item();
                ImGui::PopID();
            }
        }
    }
    ImGui::EndChild();

    ui::gap(12);
    bool close = ui::button("Cancel", ui::Kind::secondary, 110, true, 36) ||
                 ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
    if (browse_folders) {
        ImGui::SameLine(0, ui::px(10));
        // browse_carry stands left of the "||" here and below: the other way round, a close
        // already decided would skip the action.
        if (ui::button("Use this folder", ui::Kind::primary, 160, true, 36))
            close = browse_carry(BrowsePick::use_folder) || close;
    }
    if (choice == go_up) close = browse_carry(BrowsePick::up) || close;
    if (choice == entry) close = browse_carry(BrowsePick::entry, chosen) || close;
    // Closing comes after the pick, so a pick made in the same frame as Cancel is still carried
    // out.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    ImGui::PopStyleVar(2);
}
