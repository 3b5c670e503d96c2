// The features page: the preset choice and the feature list, one game's
// features or, in library mode, the features the games share.
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/feature_list.h"
#include "launcher/feature_search.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

namespace {

// Draws the preset dropdown and the feature rows from the state held in the slots. With `library`
// set, the presets of the slots that have a program are merged into one, and the rows come from
// `shared_rows` with changes going to `set_shared`; without it, the rows of the slot at `current`
// go through `set_feature`. Notes and errors are drawn above the list. This array is indexed by
// the dropdown's selection, so its order must match the items built in `features_page`.
constexpr const char* kPresetNames[] = {"pure", "enhanced", "custom"};

}  // namespace

void App::features_page(float width) {
    const ui::Palette& p = ui::palette();
    const launcher::Description& d = *description;
    const std::string origin = d.origin ? d.origin : "";
    std::string text;
    if (library)
        text = "For every game that has them. Pure plays each game exactly as it was " + origin +
               ". Enhanced turns on the improvements; or pick your own. What only one game has is on that game's "
               "page.";
    else if (d.features_text)
        text = d.features_text;
    else
        text = "Pure plays the game exactly as it was " + origin + ". Enhanced turns on the improvements; or pick "
               "your own.";
    layout::heading(d.features_title, text.c_str(), width);

    // A preset chosen before the list is in would leave the values it
    // should clear.
    if (d.has_presets && !listing()) {
        std::string preset;
        if (!library) {
            preset = recomp::Preset(slots.front()->settings);
        } else {
            // The first slot with a program sets the value and a differing one turns it to custom,
            // where it stays: pure, enhanced, pure gives custom at the second slot, and the third
            // cannot undo that.
            bool first = true;
            for (const auto& slot : slots) {
                if (!slot->has_program()) continue;
                const std::string own = recomp::Preset(slot->settings);
                if (first) preset = own;
                else if (own != preset) preset = "custom";
                first = false;
            }
        }
        // Any other value shows as Pure, and so does the empty string left when no slot has a
        // program.
        int selected = preset == "enhanced" ? 1 : preset == "custom" ? 2 : 0;
        const std::vector<std::string> items = {"Pure: as " + origin, "Enhanced: recommended", "Custom"};
        if (ui::dropdown("##preset", items, &selected, 280)) set_preset(kPresetNames[selected]);
        ui::gap(26);
    }
    for (const auto& slot : slots)
        if (slot->settings_note.said()) {
            file_note(slot->settings_note, width);
            ui::gap(16);
            // At most one note is drawn, even when several slots have one.
            break;
        }

    if (!library) {
        Slot& slot = *slots.at(current);
        if (!slot.features_error.empty()) {
            ui::text(slot.features_error.c_str(), ui::Font::regular, 14, p.error, width);
            return;
        }
        if (slot.listing.load()) {
            ui::text("Asking the game program for its features…", ui::Font::regular, 14, p.text_dim, width);
            return;
        }
        error_above(slot.features_left_out, width);
        feature_list(width, feature_rows(current), "No optional features yet.",
                     [&](const FeatureRow& row, int value) { set_feature(slot, row.index, value); });
        return;
    }
    // Counted only to pick the text for an empty list: two or more programs share nothing, while
    // one or none gets the pointer to the game's own page.
    size_t with_program = 0;
    for (const auto& slot : slots) {
        with_program += slot->has_program() ? 1 : 0;
        if (!slot->features_left_out.empty())
            error_above(slot->title + ": " + ui::localize(slot->features_left_out.c_str()), width);
    }
    feature_list(width, shared_rows(),
                 with_program > 1 ? "The games have no features in common."
                                  : "With one game, its features are on its own page.",
                 [&](const FeatureRow& row, int value) { set_shared(row.index, value); });
}
