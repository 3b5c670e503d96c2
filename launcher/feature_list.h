/*
 * Runs once per frame and keeps no widget state of its own apart from search_text and
 * focus_search, which live in the App. The search text is split into words, every row is tested
 * against them, and the rows that match are grouped and drawn one card per section. A row is never
 * altered here: a click is passed to change with the new value, and the caller stores it.
 */
#pragma once
// App::feature_list: the search box, match line and rows grouped by section
// that the features page and library mode's title pages draw.
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/feature_search.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

template <typename Change>
void App::feature_list(float width, const std::vector<FeatureRow>& rows, const char* empty_text, Change change) {
    const ui::Palette& p = ui::palette();
    if (rows.empty()) {
        ui::text(empty_text, ui::Font::regular, 14, p.text_dim, width);
        return;
    }
    // Ctrl+F, or Super+F, moves the keyboard to the search box.
    if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_F) || ImGui::IsKeyChordPressed(ImGuiMod_Super | ImGuiKey_F))
        focus_search = true;
    // The focus call acts on the next widget drawn, so it must come right before the search box.
    // The flag is cleared so that later frames do not take the focus back.
    if (focus_search) {
        ImGui::SetKeyboardFocusHere(0);
        focus_search = false;
    }
    ui::search_box("##search", search_text, sizeof search_text, "Search features", width);

    const std::vector<std::string> words = launcher::search_words(search_text);
    std::vector<const recomp::FeatureInfo*> features;
    std::vector<bool> shown;
    size_t count = 0;
    // features and shown grow in step with rows, so a position in a group's rows is also a
    // position in rows.
    for (const FeatureRow& row : rows) {
        features.push_back(row.feature);
        shown.push_back(launcher::feature_matches(*row.feature, words));
        count += shown.back() ? 1 : 0;
    }
    if (!words.empty()) {
        ui::gap(8);
        ui::text(launcher::match_line(count, rows.size()).c_str(), ui::Font::regular, 12.5f, p.text_dim);
    }
    ui::gap(20);

    for (const launcher::FeatureGroup& group : launcher::feature_groups(features, shown)) {
        ui::text(launcher::upper(group.section).c_str(), ui::Font::semibold, 12.5f, p.text_dim);
        ui::gap(10);
        layout::Card card(width);
        for (size_t n = 0; n < group.rows.size(); ++n) {
            if (n > 0) layout::inset_separator(width);
            const FeatureRow& row = rows[group.rows[n]];
            const recomp::FeatureInfo& f = *row.feature;
            std::string help = f.description;
            if (!row.note.empty()) help += (help.empty() ? "" : " ") + row.note;
            // Every row uses the same "##on" or "##choice" label, so the feature's key sets their
            // ids apart; without it rows would share widget state.
            ImGui::PushID(f.key.c_str());
            const bool choice = !f.choices.empty();
            layout::row(f.label, help, width, choice ? 190.0f : 42.0f, choice ? 36.0f : 24.0f, [&] {
                if (!choice) {
                    // A feature without choices is on at any value but 0 and switches between 0
                    // and 1; one with choices carries the index of the choice.
                    if (ui::toggle("##on", row.value != 0)) change(row, row.value == 0 ? 1 : 0);
                } else {
                    int index = row.value;
                    if (ui::dropdown("##choice", f.choices, &index, 190)) change(row, index);
                }
            });
            ImGui::PopID();
        }
        card.end();
        ui::gap(24);
    }
}
