// The controllers page: the connected gamepads with a live test, and the
// keyboard and gamepad bindings of each player, captured by App::capture.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "launcher/app.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

namespace {

void caption(const char* text) {
    ui::text(text, ui::Font::semibold, 12.5f, ui::palette().text_dim);
    ui::gap(10);
}

}  // namespace

// Draws the page from top to bottom: connected pads, the live test, the bindings table and the
// help rows. Clicking a binding just marks which cell waits, through capture_row and capture_pad;
// the key or button itself is taken in App::capture.
void App::controllers_page(float width) {
    const ui::Palette& p = ui::palette();
    layout::heading("Controllers",
                    "The keyboard always works. Gamepads show up here when connected; press buttons and move the "
                    "sticks to check they work.",
                    width);
    // One note is enough for the page, so the first slot that has one ends the search.
    for (const auto& slot : slots)
        if (slot->settings_note.said()) {
            file_note(slot->settings_note, width);
            ui::gap(16);
            break;
        }
    caption("CONNECTED");
    const std::vector<SDL_JoystickID> ids = listed_pads();
    const int count = int(ids.size());
    {
        layout::Card card(width);
        if (count <= 0) layout::row("No controllers connected", "", width, 0, 0, [] {});
        for (int i = 0; i < count; ++i) {
            if (i > 0) layout::inset_separator(width);
            // The buttons share the labels "Test" and "Testing", so the index has to tell them
            // apart.
            ImGui::PushID(i);
            const char* name = SDL_GetGamepadNameForID(ids[i]);
            const bool testing = i == test_pad;
            layout::row(name ? name : "?", "Controller " + std::to_string(i + 1), width, 110, 36, [&] {
                if (ui::button(testing ? "Testing" : "Test", testing ? ui::Kind::primary : ui::Kind::secondary, 110,
                               true, 36))
                    test_pad = i;
            });
            ImGui::PopID();
        }
        card.end();
    }
    ui::gap(24);

    if (count > 0) {
        // The chosen pad may have been unplugged: with test_pad 2 and two pads left, index 1 is
        // tested. The count check above keeps the index from becoming -1.
        if (SDL_Gamepad* pad = open_pad(ids[std::min(test_pad, count - 1)])) {
            caption("TEST");
            std::string held;
            for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) {
                if (!SDL_GetGamepadButton(pad, SDL_GamepadButton(b))) continue;
                const char* n = SDL_GetGamepadStringForButton(SDL_GamepadButton(b));
                if (!held.empty()) held += "  ";
                held += n ? n : "?";
            }
            char sticks[128];
            // Axes run from -32768 to 32767, so a full push prints as +1.00 or -1.00 and half of
            // one as about 0.50.
            std::snprintf(sticks, sizeof sticks, "left %+.2f %+.2f   right %+.2f %+.2f",
                          SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX) / 32767.0f,
                          SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY) / 32767.0f,
                          SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX) / 32767.0f,
                          SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY) / 32767.0f);
            layout::Card card(width);
            layout::row("Buttons", held.empty() ? "(press any button)" : held, width, 0, 0, [] {});
            layout::inset_separator(width);
            layout::row("Sticks", sticks, width, 0, 0, [] {});
            card.end();
            ui::gap(24);
            // Holding a stick still may bring no new event, so further frames are asked for while
            // the test is shown.
            ui::request_frames(2);
        }
    }

    const recomp::BindTable& table = description->bindings;
    // A game without binding rows gets neither the table nor its buttons.
    if (table.rowCount > 0) {
        int all = 0;
        // SDL reports a gamepad's buttons once it is open, so pads not yet open are opened here,
        // ready for a capture. A failed listing gives null and leaves the count at 0, and the
        // array is the caller's to free.
        SDL_JoystickID* every = SDL_GetGamepads(&all);
        for (int i = 0; i < all; ++i)
            if (std::find(open_pads.begin(), open_pads.end(), every[i]) == open_pads.end()) open_pad(every[i]);
        SDL_free(every);

        caption("BUTTONS");
        // Any left click ends the wait. This comes before the chips are drawn, so that a click on
        // one of them can start a new wait afterwards.
        if (capture_row >= 0 && ImGui::IsMouseClicked(0, false)) capture_row = -1;
        if (table.players > 1) {
            for (int player = 0; player < table.players; ++player) {
                ImGui::PushID(player);
                const std::string label = "Player " + std::to_string(player + 1);
                if (ui::button(label.c_str(), player == bind_player ? ui::Kind::primary : ui::Kind::secondary, 110,
                               true, 36)) {
                    bind_player = player;
                    // The row number alone does not say whose binding waits; left set, the wait
                    // would pass to the newly chosen player.
                    capture_row = -1;
                }
                ImGui::PopID();
                // Also follows the last player's button, which puts the reset button on the same
                // line.
                ImGui::SameLine(0, ui::px(8));
            }
        }
        // Resets the selected player's bindings and leaves the other player's alone.
        if (ui::button("Back to the usual layout", ui::Kind::quiet, 200, true, 36)) reset_bindings(bind_player);
        ui::gap(10);

        layout::Card card(width);
        const char* title = table.players == 1 ? "Buttons" : bind_player == 0 ? "Player 1" : "Player 2";
        const char* help =
            table.players == 1
                ? "The keyboard and the gamepad. Click a button here, then press the key or the gamepad button for it."
            : bind_player == 0 ? "The keyboard and the first gamepad. Click a button here, then press the key or the "
                                 "gamepad button for it."
                               : "The keyboard and the second gamepad. Click a button here, then press the key or the "
                                 "gamepad button for it.";
        // The width of 350 is two chips of 170 with 10 between them, so the second column starts
        // at 180. The rows below use the same numbers to stay under these headings.
        layout::row(title, help, width, 350, 18, [&] {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ui::text("Keyboard", ui::Font::semibold, 12.5f, p.text_dim);
            ImGui::SetCursorScreenPos(ImVec2(at.x + ui::px(180), at.y));
            ui::text("Gamepad", ui::Font::semibold, 12.5f, p.text_dim);
        });
        for (int r = 0; r < table.rowCount; ++r) {
            layout::inset_separator(width);
            // "##key" and "##pad" repeat in each row, so the row number makes them distinct.
            ImGui::PushID(r);
            layout::row(table.rows[r].label, "", width, 350, 34, [&] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                // One row and one flag describe the wait, so at most one cell in the table shows a
                // prompt. Both are read before the chips are drawn, and a click therefore shows
                // its prompt from the next frame.
                const bool key_wait = capture_row == r && !capture_pad;
                const bool pad_wait = capture_row == r && capture_pad;
                const int32_t key = bindings.keys[bind_player][r];
                // The prompt comes before the stored key, and key 0 stands for no binding.
                const std::string key_text = key_wait ? "Press a key..." : key == 0 ? "Not set" : key_name(key);
                if (ui::key_chip("##key", key_text.c_str(), key_wait, 170, nullptr)) {
                    capture_pad = false;
                    capture_row = r;
                }
                ImGui::SetCursorScreenPos(ImVec2(at.x + ui::px(180), at.y));
                const std::string pad_text =
                    pad_wait ? "Press a button..." : pad_label(pad_name(bindings.pads[bind_player][r]));
                if (ui::key_chip("##pad", pad_text.c_str(), pad_wait, 170, nullptr)) {
                    // The flag and the row are set together: a row on its own would leave the wait
                    // on whichever device was used last.
                    capture_pad = true;
                    capture_row = r;
                }
            });
            ImGui::PopID();
        }
        card.end();
        ui::gap(8);
        ui::text("While a button waits: Esc leaves it as it was, Backspace leaves it with nothing. Giving a key or a "
                 "button that is in use swaps the two. A gamepad's left stick always works as the directions.",
                 ui::Font::regular, 12.5f, p.text_dim, width);
        ui::gap(24);
        // Keeps frames coming while a cell waits, even when nothing else on the page changes.
        if (capture_row >= 0) ui::request_frames(2);
    }

    const launcher::Description& d = *description;
    // The help does not depend on the bindings, so a game without a table can still show it.
    if (!d.help.empty()) {
        caption(d.help_title);
        layout::Card card(width);
        for (size_t i = 0; i < d.help.size(); ++i) {
            if (i > 0) layout::inset_separator(width);
            layout::row(d.help[i].first, d.help[i].second, width, 0, 0, [] {});
        }
        card.end();
    }
}
