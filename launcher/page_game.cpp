// The game page: language, ROM set, display and sound choices, and Play.
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/ini_values.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

// Draws the page for the first slot, top to bottom, and acts on a click at the point where the
// control is drawn. The file, display and play parts take a slot index, so `title_page` draws the
// same cards for its own slot. What they show is read from the slot and `launcher_ini` on each
// call, and choices go out through setters such as `set_toggle` and `set_muted`. `play_status`
// supplies the line under the Play button, and an empty string from it means there is nothing to
// report.
void App::game_page(float w) {
    const ui::Palette& p = ui::palette();
    layout::heading(slots.front()->title.c_str(), description->intro, w);
    ui::text("LANGUAGE", ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(10);
    {
        layout::Card card(w);
        layout::row("Interface language", "Changes the launcher and game menus.", w, 190, 36, [&] {
            // Built once; an entry's position is the number that `ui::language` returns and
            // `set_language_choice` takes, so reordering the list changes what a choice means.
            static const std::vector<std::string> items = {"English", "Portuguese", "Spanish", "Japanese", "French"};
            int index = ui::language();
            if (ui::dropdown("##launcher-language", items, &index, 190)) set_language_choice(index);
        });
        card.end();
    }
    file_note(slots.at(current)->settings_note, w);
    ui::gap(24);
    file_card(0, w);
    display_cards(0, w);
    error_line(slots.front()->refused, w);
    file_note(launcher_note, w);
    ui::gap(28);
    play_button(0, w);
}

void App::file_note(const FileNote& note, float w) {
    error_line(note.problem, w);
    error_line(note.dropped, w);
}

void App::error_line(const std::string& line, float w) {
    // An empty line takes no space either: the gap comes after this test, so callers can pass a
    // message without checking it first.
    if (line.empty()) return;
    ui::gap(10);
    ui::text(line.c_str(), ui::Font::regular, 12.5f, ui::palette().error, w);
}

void App::error_above(const std::string& line, float w) {
    if (line.empty()) return;
    ui::text(line.c_str(), ui::Font::regular, 12.5f, ui::palette().error, w);
    // The gap follows the text here, because the line stands above the content it concerns;
    // `error_line` puts its gap before.
    ui::gap(16);
}

void App::file_card(size_t index, float w) {
    const ui::Palette& p = ui::palette();
    Slot& slot = *slots.at(index);
    const CheckShown check = check_shown(slot);
    const int32_t state = check.state;
    const std::string& message = check.message;
    const bool checking = slot.checking.load();
    ui::text(description->file_title, ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(10);
    layout::Card card(w);
    const std::string first = ui::fit_start(slot.game_file.empty() ? description->placeholder : slot.game_file,
                                            ui::Font::regular, 14, w - ui::px(200));
    std::string second;
    // A check under way hides the previous result, and with no file chosen the second line stays
    // empty.
    if (checking) second = "Checking…";
    else if (!slot.game_file.empty()) second = message;
    layout::row(first, second, w, 130, 36, [&] {
        if (ui::button("Choose…", ui::Kind::secondary, 130, !checking, 36)) {
            // With a gamepad in use the launcher's own browser opens; false asks it for a file,
            // where the folder options below pass true.
            if (ui::gamepad_in_use()) open_browser(index, false);
            else choose_game_file(index);
        }
    });
    // The mark stands for a finished check of a chosen file, so it is left out while either is
    // lacking. State 2 gets the cross, the same state that keeps Play disabled; states other than
    // 0 and 2 get a tick in the accent colour.
    if (!slot.game_file.empty() && !checking) {
        const ImVec2 c(card.start.x - ui::px(14), card.start.y + ui::px(24));
        if (state == 0) ui::check_mark(c, ui::px(12), p.success);
        else if (state == 2) ui::cross_mark(c, ui::px(12), p.error);
        else ui::check_mark(c, ui::px(12), p.accent);
    }
    card.end();
}

void App::display_cards(size_t index, float w) {
    const ui::Palette& p = ui::palette();
    Slot& slot = *slots.at(index);
    const launcher::Description& d = *slot.description;
    if (!d.toggles.empty()) {
        ui::gap(24);
        ui::text("DISPLAY", ui::Font::semibold, 12.5f, p.text_dim);
        ui::gap(10);
        layout::Card card(w);
        for (size_t i = 0; i < d.toggles.size(); ++i) {
            const launcher::Toggle& t = d.toggles[i];
            if (i > 0) layout::inset_separator(w);
            const bool on = toggle_on(slot, t);
            layout::row(t.label, t.help, w, 42, 24, [&] {
                if (ui::toggle((std::string("##") + t.key).c_str(), on)) set_toggle(slot, t, !on);
            });
        }
        card.end();
    }
    // Without this return, a game with neither a mute option nor folders would get a SOUND heading
    // over an empty card.
    if (!d.mute_option && d.folders.empty()) return;
    ui::gap(24);
    ui::text("SOUND", ui::Font::semibold, 12.5f, p.text_dim);
    ui::gap(10);
    layout::Card card(w);
    // True once a row has been drawn, so separators fall only between rows: with no mute option
    // and two folders there is one, and with the mute option there are two.
    bool above = false;
    if (d.mute_option) {
        // Only the exact value "1" counts as muted; a missing or different value shows the toggle
        // off.
        const bool on = launcher_ini.get("audio", "muted") == "1";
        layout::row("Muted", "Start the game with no sound. The game's menu switches it back on.", w, 42, 24, [&] {
            if (ui::toggle("##muted", on)) set_muted(!on);
        });
        above = true;
    }
    for (size_t i = 0; i < d.folders.size(); ++i) {
        const launcher::FolderOption& f = d.folders[i];
        if (above) layout::inset_separator(w);
        above = true;
        // The buttons have the same labels in each folder row, and ImGui derives a control's
        // identity from its label; the pushed index keeps the rows apart.
        ImGui::PushID(int(i));
        const std::string v = launcher_ini.get(slot.game_section, f.key);
        const std::string help = v.empty() ? f.help : ui::fit_start(v, ui::Font::regular, 12.5f, w - ui::px(300));
        // The controls' width must fit what is drawn: 90 for Clear, 10 between and 130 for Choose
        // make 230, and without a stored folder only the 130 remain.
        layout::row(f.label, help, w, v.empty() ? 130 : 230, 36, [&] {
            if (!v.empty()) {
                if (ui::button("Clear", ui::Kind::secondary, 90, true, 36)) set_folder_choice(index, i, "");
                ImGui::SameLine(0, ui::px(10));
            }
            if (ui::button("Choose…", ui::Kind::secondary, 130, true, 36)) {
                if (ui::gamepad_in_use()) {
                    open_browser(index, true);
                    // Records which folder option the browser was opened for, since `open_browser`
                    // is given only the slot.
                    browse_option = int32_t(i);
                    if (!v.empty()) list_folder(launcher::stored_path(slot.folder, v));
                } else {
                    choose_folder_for(index, i);
                }
            }
        });
        ImGui::PopID();
    }
    card.end();
}

std::string App::play_status(size_t index) const {
    const Slot& slot = *slots.at(index);
    // The order sets which message wins: a missing program, then the slot's own error. A running
    // process yields nothing, and only after that test are its exit code, signal and log turned
    // into words.
    if (!slot.has_program()) return "The game program wasn't found next to the launcher.";
    if (!slot.error.empty()) return slot.error;
    if (slot.process.running()) return {};
    return ending_words(slot.process.exit_code(), slot.process.end_signal(), slot.process.log(),
                        slot.process.log_problem());
}

void App::play_button(size_t index, float w) {
    const ui::Palette& p = ui::palette();
    Slot& slot = *slots.at(index);
    const int32_t state = check_shown(slot).state;
    const bool exists = slot.has_program();
    const bool running = slot.process.running();
    // One game at a time from this button: `any_running` blocks it while another slot's game runs.
    // A missing program, a check under way or state 2 blocks it too.
    const bool playable = exists && !slot.checking.load() && state != 2 && !running && !any_running();
    const launcher::Description& d = *slot.description;
    if (d.show_preset) {
        const std::string preset = recomp::Preset(slot.settings);
        const std::string line = preset == "pure"       ? std::string("Features: Pure (exactly as ") + d.origin + ")"
                                 : preset == "enhanced" ? "Features: Enhanced"
                                                        : "Features: Custom";
        ui::text(line.c_str(), ui::Font::regular, 12.5f, p.text_dim);
        ui::gap(12);
    }
    // ImGui takes the identity from "###" onwards, so the button stays the same control, focus
    // included, when its label changes.
    if (ui::button(running ? "Playing…###play" : "Play###play", ui::Kind::primary, 200, playable, 48)) play(index);
    // A pending request to focus Play. It is dropped once navigation has moved to another item;
    // while the button is disabled it is kept, and a later call tries again.
    if (first_focus_id != 0) {
        if (first_focus_id != GImGui->NavId) {
            first_focus_id = 0;
        } else if (playable) {
            ui::focus_item();
            first_focus_id = 0;
        }
    }
    const std::string status = play_status(index);
    if (!status.empty()) {
        ui::gap(10);
        ui::text(status.c_str(), ui::Font::regular, 12.5f, p.error, w);
    }
    // Asked once and kept for the life of the process; with the definition below it is false, and
    // the card is not drawn.
    static const bool steam = can_add_to_steam();
    if (steam) {
        ui::gap(28);
        ui::text("STEAM", ui::Font::semibold, 12.5f, p.text_dim);
        ui::gap(10);
        layout::Card card(w);
        const std::string help = !steam_status.empty()
                                     ? steam_status
                                     : "Adds \"Brawlmark\" (straight into the game) and \"Brawlmark Launcher\" to your "
                                       "Steam library, to play from Game Mode.";
        layout::row("Play from Steam", help, w, 150, 36, [&] {
            if (ui::button("Add to Steam", ui::Kind::secondary, 150, playable, 36)) add_to_steam(steam_status);
        });
        card.end();
    }
}

bool can_add_to_steam() { return false; }

bool add_to_steam(std::string& status) { return add_to_steam(status, "Brawlmark", "brmark", "--play"); }

// The three names are ignored: this only leaves the explanation in `status`, which the card would
// show in place of its help text, and reports failure.
bool add_to_steam(std::string& status, const std::string&, const std::string&, const std::string&) {
    status = "Adding to Steam from here works on Linux and Steam Deck.";
    return false;
}
