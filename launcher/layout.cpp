/*
 * Places page content by screen coordinates: a Card collects rows and separators, and each of
 * these leaves the cursor below itself for the next. Card widths arrive in real pixels, while a
 * row's control size is scaled here. A Card splits the window's draw list until end() merges it,
 * so one must be ended before the next begins.
 */
#include "launcher/layout.h"

#include <algorithm>
#include <cmath>

namespace layout {

Card::Card(float w) : draw_list(ImGui::GetWindowDrawList()), start(ImGui::GetCursorScreenPos()), width(w) {
    // Content goes to channel 1, leaving channel 0 for a background drawn later but merged beneath
    // it.
    draw_list->ChannelsSplit(2);
    draw_list->ChannelsSetCurrent(1);
}

void Card::end() {
    draw_list->ChannelsSetCurrent(0);
    const float bottom = ImGui::GetCursorScreenPos().y;
    ui::fill_rect(draw_list, start, ImVec2(start.x + width, bottom), ui::palette().card, ui::px(14));
    draw_list->ChannelsMerge();
}

void heading(const char* title, const char* subtitle, float width) {
    const ui::Palette& p = ui::palette();
    ui::text(title, ui::Font::semibold, 28, p.text);
    if (subtitle && *subtitle) {
        ui::gap(8);
        ui::text(subtitle, ui::Font::regular, 15, p.text_dim, std::min(ui::px(620), width));
    }
    ui::gap(26);
}

void inset_separator(float width) {
    // Whole pixels, at least one: scale 1.5 gives 1, scale 2 gives 2.
    const float t = std::max(1.0f, std::floor(ui::scale()));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + ui::px(18), at.y), ImVec2(at.x + width - ui::px(18), at.y + t),
                                              ui::palette().line);
    ImGui::Dummy(ImVec2(width, t));
}

void row(const std::string& label, const std::string& help, float card_width, float control_width,
         float control_height, const std::function<void()>& control) {
    const ui::Palette& p = ui::palette();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float cw = ui::px(control_width), ch = ui::px(control_height);
    // At scale 1, a 600 wide card with a 110 wide control leaves 600 - 36 - 110 - 24 = 430 for the
    // text.
    const float label_width = card_width - 2 * ui::px(18) - cw - ui::px(24);
    ImGui::SetCursorScreenPos(ImVec2(top.x + ui::px(18), top.y + ui::px(14)));
    ImGui::BeginGroup();
    ui::text(label.c_str(), ui::Font::regular, 14, p.text, label_width);
    if (!help.empty()) {
        ui::gap(3);
        ui::text(help.c_str(), ui::Font::regular, 12.5f, p.text_dim, label_width);
    }
    ImGui::EndGroup();
    const float label_bottom = ImGui::GetItemRectMax().y;
    const float bottom = label_bottom + ui::px(14);
    ImGui::SetCursorScreenPos(
        ImVec2(top.x + card_width - ui::px(18) - cw, top.y + std::round((bottom - top.y - ch) / 2)));
    control();
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    // An item has to follow the cursor move for ImGui to count the space as content.
    ImGui::Dummy(ImVec2(card_width, 0));
}

}  // namespace layout
