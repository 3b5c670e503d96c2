// Library mode's pages: "Games", which finds and lists the games, and each
// ready game's title page with its cards and the features only it has.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/feature_list.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

namespace {

// A card row of two text lines at the left and controls of the given width
// at the right, centred on the text; returns the row's top.
template <typename Controls>
ImVec2 text_row(const std::string& title, const std::string& second, float width, float controls_width,
                Controls controls) {
    const ui::Palette& p = ui::palette();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The text keeps clear of the controls: at a scale of one, a width of 800 with controls of 150
    // leaves 800 - 36 - 150 - 24 = 590.
    const float wrap = width - 2 * ui::px(18) - ui::px(controls_width) - ui::px(24);
    ImGui::SetCursorScreenPos(ImVec2(top.x + ui::px(18), top.y + ui::px(14)));
    // Grouped so that both lines count as one item, whose lower edge gives the row's height after
    // wrapping.
    ImGui::BeginGroup();
    ui::text(title.c_str(), ui::Font::regular, 14, p.text, wrap);
    if (!second.empty()) {
        ui::gap(3);
        ui::text(second.c_str(), ui::Font::regular, 12.5f, p.text_dim, wrap);
    }
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + ui::px(14);
    // The 36 is the height of the buttons the callers draw. A row 68 high puts them (68 - 36) / 2
    // = 16 below its top, rounded to whole pixels.
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - ui::px(18) - ui::px(controls_width),
                                     top.y + std::round((bottom - top.y - ui::px(36)) / 2)));
    controls();
    // The controls left the cursor at the right and perhaps above the text's end; the next row
    // must start at this row's bottom, and the empty item claims the full width there.
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    ImGui::Dummy(ImVec2(width, 0));
    return top;
}

}  // namespace

void App::library_page(float x) {
    const ui::Palette& p = ui::palette();
    layout::heading("Games", library->subtitle, x);
    ui::text("FIND YOUR GAMES", ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(10);
    {
        layout::Card card(x);
        const bool looking = finding.load();
        // A search under way comes first, then the result of the last one, and the standing help
        // only when there is neither.
        const std::string second = looking ? "Looking…" : !find_status.empty() ? find_status : library->find_text;
        text_row(library->find_title, second, x, 150, [&] {
            if (ui::button("Choose folder…", ui::Kind::secondary, 150, !looking, 36)) {
                // The all-ones index names no slot, as this search belongs to no single game; the
                // other calls pass a slot's index here.
                if (ui::gamepad_in_use()) open_browser(~uint64_t(0), true);
                else choose_library_folder();
            }
        });
        card.end();
    }
    ui::gap(24);
    ui::text("GAMES", ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(10);
    {
        layout::Card card(x);
        // A flag rather than `i > 0`, because slots without a program are skipped: if slot 0 is
        // skipped and 1 and 2 are drawn, the only separator stands before 2.
        bool first = true;
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& slot = *slots[i];
            if (!slot.has_program()) continue;
            if (!first) layout::inset_separator(x);
            first = false;
            // The rows share their button labels, so the slot index is pushed to give each row's
            // buttons an identity of their own.
            ImGui::PushID(int(i));
            const CheckShown check = check_shown(slot);
            const int32_t state = check.state;
            const std::string& message = check.message;
            const bool checking = slot.checking.load();
            const bool running = slot.process.running();
            const bool chosen = !slot.game_file.empty();
            const std::string second = checking ? "Checking…" : chosen ? message : slot.description->placeholder;
            // The 230 is two buttons of 110 with 10 between them. `text_row` runs the lambda
            // before it returns, so capturing the loop's locals by reference holds.
            const ImVec2 top = text_row(slot.title, second, x, 230, [&] {
                if (ui::button("Choose…", ui::Kind::secondary, 110, !checking, 36)) {
                    if (ui::gamepad_in_use()) open_browser(i, false);
                    else choose_game_file(i);
                }
                ImGui::SameLine(0, ui::px(10));
                if (ui::button(running ? "Playing…" : "Play", ui::Kind::primary, 110,
                               chosen && !checking && state != 2 && !running, 36))
                    play(i);
            });
            if (chosen && !checking) {
                const ImVec2 at(top.x - ui::px(14), top.y + ui::px(24));
                if (state == 0) ui::check_mark(at, ui::px(12), p.success);
                else if (state == 2) ui::cross_mark(at, ui::px(12), p.error);
                else ui::check_mark(at, ui::px(12), p.accent);
            }
            ImGui::PopID();
        }
        card.end();
    }
    // A second pass, so that messages stand below the finished card. It does not skip slots
    // without a program, and names the game in each line because several may be listed.
    for (const auto& owned : slots) {
        const Slot& slot = *owned;
        std::string line;
        // One line per slot at most: a refusal hides an error, and an error hides an exit code.
        // The code counts only when the process is not running and it is not zero.
        if (!slot.refused.empty()) line = slot.title + ": " + ui::localize(slot.refused.c_str());
        else if (!slot.error.empty()) line = slot.title + ": " + ui::localize(slot.error.c_str());
        else if (!slot.process.running() && slot.process.exit_code() != 0)
            line = slot.title + " stopped with code " + std::to_string(slot.process.exit_code()) + ".";
        if (line.empty()) continue;
        ui::gap(10);
        ui::text(line.c_str(), ui::Font::regular, 12.5f, p.error, x);
    }
}

void App::title_page(size_t i, float x) {
    const ui::Palette& p = ui::palette();
    Slot& slot = *slots.at(i);
    ui::text(slot.title.c_str(), ui::Font::semibold, 28, p.text);
    // Both a null and an empty intro leave out the text together with its gap.
    if (slot.description->intro && *slot.description->intro) {
        ui::gap(8);
        ui::text(slot.description->intro, ui::Font::regular, 15, p.text_dim, std::min(ui::px(620), x));
    }
    ui::gap(26);
    // The same cards as on the single game's page, here for slot `i`, so a change to them shows in
    // both modes.
    file_card(i, x);
    display_cards(i, x);
    error_line(slot.refused, x);
    ui::gap(28);
    play_button(i, x);
    ui::gap(36);
    ui::text("THIS GAME'S FEATURES", ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(6);
    ui::text("What only this game has. What the games share is on the Features page, set for all of them.",
             ui::Font::regular, 12.5f, p.text_dim, x);
    ui::gap(18);
    // An error ends the page before the listing test, so it shows even while a listing is under
    // way; either way no rows are drawn.
    if (!slot.features_error.empty()) {
        ui::text(slot.features_error.c_str(), ui::Font::regular, 14, p.error, x);
        return;
    }
    if (slot.listing.load()) {
        ui::text("Asking the game program for its features…", ui::Font::regular, 14, p.text_dim, x);
        return;
    }
    error_above(slot.features_left_out, x);
    // `own_rows` picks the rows, and `row.index`, not the position on the page, tells
    // `set_feature` which feature of this slot to change.
    feature_list(x, own_rows(i), "Nothing of its own: every feature it has is on the Features page.",
                 [&](const FeatureRow& row, int value) { set_feature(slot, row.index, value); });
}
