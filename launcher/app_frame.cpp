// The launcher's frame: taking over what other threads handed in, noticing
// ended games, keyboard and gamepad navigation between the sidebar and the
// page, and the root window with the sidebar and the selected page.
#include <algorithm>

#include <SDL3/SDL.h>

#include "launcher/app.h"
#include "launcher/layout.h"
#include "launcher/ui.h"

namespace {

// Builds one interface frame in a fixed order: results and ended processes are taken in first,
// navigation() turns input into requests, then sidebar() and page() draw and carry them out. The
// row index in selected ties them together: page_count() bounds it, own_page() translates it into
// a kind of page, and in library mode titled() supplies the rows from 3 on. Focus requests live in
// members across frames because Dear ImGui settles a move after the press, so navigation()
// compares its focus with what was noted a frame earlier.
constexpr ImGuiKey kPadKeys[] = {
    ImGuiKey_GamepadStart,     ImGuiKey_GamepadBack,      ImGuiKey_GamepadFaceLeft,  ImGuiKey_GamepadFaceRight,
    ImGuiKey_GamepadFaceUp,    ImGuiKey_GamepadFaceDown,  ImGuiKey_GamepadDpadLeft,  ImGuiKey_GamepadDpadRight,
    ImGuiKey_GamepadDpadUp,    ImGuiKey_GamepadDpadDown,  ImGuiKey_GamepadL1,        ImGuiKey_GamepadR1,
    ImGuiKey_GamepadL2,        ImGuiKey_GamepadR2,        ImGuiKey_GamepadL3,        ImGuiKey_GamepadR3,
    ImGuiKey_GamepadLStickLeft, ImGuiKey_GamepadLStickRight, ImGuiKey_GamepadLStickUp, ImGuiKey_GamepadLStickDown,
    ImGuiKey_GamepadRStickLeft, ImGuiKey_GamepadRStickRight, ImGuiKey_GamepadRStickUp, ImGuiKey_GamepadRStickDown,
};

bool pressed_any(std::initializer_list<ImGuiKey> keys, bool repeat) {
    for (ImGuiKey k : keys)
        if (ImGui::IsKeyPressed(k, repeat)) return true;
    return false;
}

}  // namespace

// Must agree with own_page(), which maps the same rows. Two own pages with needs_file give 2 + 1 +
// 2 = 5 rows, 0 to 4.
int32_t App::page_count() const {
    if (library) return 3 + int32_t(titled().size());
    return int32_t(description->pages.size()) + (description->needs_file ? 1 : 0) + 2;
}

// Returns 0 to 3 for the built-in pages, 4 for a title and 5 for a page of the description or no
// page. The slot is written for 4 alone. With two own pages, row 2 has n = 0: the game page if a
// file is needed, otherwise 0 + 1, the features page.
int App::own_page(int32_t index, size_t* slot) const {
    if (library) {
        if (index == 0) return 3;
        if (index == 1 || index == 2) return index;
        const std::vector<size_t> list = titled();
        if (index < 3 || size_t(index - 3) >= list.size()) return 5;
        if (slot) *slot = list[size_t(index - 3)];
        return 4;
    }
    const int32_t n = index - int32_t(description->pages.size());
    if (n < 0 || n >= page_count() - int32_t(description->pages.size())) return 5;
    return n + (description->needs_file ? 0 : 1);
}

// Slot indices in slot order, worked out anew on each call. A slot drops out while its check runs,
// so the rows after it move up and a kept row number may come to mean another title.
std::vector<size_t> App::titled() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = *slots[i];
        if (!s.has_program() || s.game_file.empty() || s.checking.load()) continue;
        if (check_shown(s).state != 2) out.push_back(i);
    }
    return out;
}

// A title's row is 3 plus its place in titled(), not its slot index: the second listed title is
// row 4. A name that matches no listed slot leaves the selection alone.
void App::set_page(const std::string& name) {
    const std::vector<size_t> list = titled();
    for (size_t t = 0; t < list.size(); ++t)
        if (slots[list[t]]->id == name) selected = int32_t(3 + t);
}

bool App::navigation_paused() const {
    if (capture_row >= 0) return true;
    // The button that ended a capture may still be down; until navigation() sees it released, it
    // must not also move the focus.
    if (pad_hold) return true;
    return any_running();
}

// The pointers lead into the current slot and the App, so the context must not outlive them. play
// reads current when it is called, not when the context is built.
launcher::PageContext App::context(float width) {
    Slot& slot = *slots.at(current);
    launcher::PageContext c;
    c.width = width;
    c.window = window;
    c.launcher_ini = &launcher_ini;
    c.settings = &slot.settings;
    c.folder = &slot.folder;
    c.base = &base;
    c.running = slot.process.running();
    c.exit_code = slot.process.exit_code();
    c.error = &slot.error;
    c.play = [this] { play(current); };
    return c;
}


void App::set_interactive() {
    interactive = true;
    gamepad_pending = SDL_HasGamepad();
}

void App::frame() {
    // Taken before anything is drawn, so that this frame already shows the results.
    take_handover();
    take_listed();
    if (library) take_found();

    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = *slots[i];
        // was_running still holds the previous frame's state here, so this is true once per ended
        // process; updating it before this loop would hide the end.
        if (slot.was_running && !slot.process.running()) {
            reread_settings(slot);  // the game program writes the same file
            after_game(i);
            // Has navigation() show the focus mark again for a player coming back with a gamepad.
            gamepad_pending = interactive && SDL_HasGamepad();
        }
    }
    for (auto& slot : slots) slot->was_running = slot->process.running();

    navigation();

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 P = vp->Pos;
    const float W = vp->Size.x, H = vp->Size.y;
    ImGui::SetNextWindowPos(P);
    ImGui::SetNextWindowSize(ImVec2(W, H));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##root", nullptr, flags);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ui::Palette& p = ui::palette();
    // The window's background, filled by the renderer without blending (the
    // software renderer blends every pixel of Dear ImGui's own).
    ui::fill_rect(dl, ImVec2(P.x + ui::px(220), P.y), ImVec2(P.x + W, P.y + H), p.background);
    ui::fill_rect(dl, P, ImVec2(P.x + ui::px(220), P.y + H), p.sidebar);
    dl->AddRectFilled(ImVec2(P.x + ui::px(220) - 1, P.y), ImVec2(P.x + ui::px(220), P.y + H), p.line);
    // The sidebar goes first, so a row chosen in it brings up its page in the same frame.
    sidebar(H);
    ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(220), P.y));
    page(W - ui::px(220), H);
    ImGui::End();

    // Kept for the next frame's navigation(): the press that closes a popup then still counts as
    // the popup's and does not also send the focus to the sidebar.
    popup_open = ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void App::sidebar(float height) {
    const ui::Palette& p = ui::palette();
    const ImVec2 P = ImGui::GetMainViewport()->Pos;
    ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(24), P.y + ui::px(28)));
    ui::text(slots.front()->title.c_str(), ui::Font::semibold, 17, p.text);
    ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(24), P.y + ui::px(50)));
    if (library) ui::text(library->tagline, ui::Font::regular, 12.5f, p.text_dim, ui::px(180));
    else ui::text(description->kind, ui::Font::regular, 12.5f, p.text_dim);

    const bool several = library != nullptr;
    // Rows are 38 apart; a library leaves another 52 before the titles for their heading.
    // Unscaled, row 2 lies at 76 + 108 = 184 and row 3 at 114 + 108 + 52 = 274, with the heading
    // 26 above it at 248.
    const auto row_y = [several](int32_t i) {
        if (!several) return float(i) * ui::px(38) + ui::px(100);
        return float(i) * ui::px(38) + ui::px(108) + (i >= 3 ? ui::px(52) : 0.0f);
    };
    const float y = ui::animate(ImHashStr("nav-indicator"), row_y(selected), 18);
    // Drawn before the rows, so their names lie on top of the highlight.
    ui::fill_rect(ImGui::GetWindowDrawList(), ImVec2(P.x + ui::px(20), P.y + y),
                  ImVec2(P.x + ui::px(20) + ui::px(180), P.y + y + ui::px(36)), p.control_hover, ui::px(10));

    if (library) {
        ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(24), P.y + 3 * ui::px(38) + ui::px(108) + ui::px(52) - ui::px(26)));
        ui::text(titled().empty() ? "YOUR GAMES: NONE YET" : "YOUR GAMES", ui::Font::semibold, 11.5f, p.text_faint,
                 ui::px(180));
    }

    ImGuiContext& g = *GImGui;
    bool focused = false;
    const int32_t count = page_count();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = "";
        size_t titled_slot = 0;
        switch (own_page(i, &titled_slot)) {
            case 0: name = "Game"; break;
            case 1: name = description->features_title; break;
            case 2: name = "Controllers"; break;
            case 3: name = "Games"; break;
            case 4: name = slots[titled_slot]->title.c_str(); break;
            default:
                if (size_t(i) < description->pages.size()) name = description->pages[size_t(i)].name;
                break;
        }
        ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(20), P.y + row_y(i)));
        // The row number keeps the ids apart when two rows have the same name.
        ImGui::PushID(i);
        const bool is_selected = i == selected;
        if (ui::nav_item(name, is_selected, 180, sidebar_focused || is_selected)) selected = i;
        const ImGuiID id = ImGui::GetItemID();
        if (g.NavId == id) {
            // The selection follows the focus only when it moves from one sidebar row to another.
            // Without the comparison of ids, a focus resting on a row would undo a selection made
            // with the shoulder buttons; entering from the page selects nothing.
            if (sidebar_nav_id != id && sidebar_focused && ui::focus_shown()) selected = i;
            focused = true;
        }
        // The request stays set until the selected row is drawn to receive it.
        if (focus_sidebar && is_selected) {
            ui::focus_item();
            focus_sidebar = false;
        }
        ImGui::PopID();
    }
    // Stored after the loop, because the rows above compare against the previous frame's values.
    sidebar_focused = focused;
    sidebar_nav_id = g.NavId;

    ImGui::SetCursorScreenPos(ImVec2(P.x + ui::px(24), P.y + height - ui::px(36)));
    ui::text("Unofficial local prototype.", ui::Font::regular, 11.5f, p.text_faint, ui::px(180));
}

void App::page(float width, float height) {
    // The list of titles can shrink between frames: with selected at 4 and one title left there
    // are 4 rows, so it becomes 3.
    selected = std::clamp(selected, 0, page_count() - 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui::px(44), ui::px(40)));
    // The page lies on the root window's background, which is this colour:
    // the child draws none of its own (one blend of the whole page less).
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::fade(ui::palette().background, 0.0f));
    // The scroll bar's grab comes from the toolkit: Dear ImGui's own, a
    // translucent rounded fan, costs SDL's software renderer a tenth of a
    // frame.
    for (ImGuiCol c : {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive})
        ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
    // An id per row gives each page its own scroll position. The flattened navigation lets arrow
    // keys and gamepad cross between page and sidebar.
    ImGui::BeginChild(ImGuiID(100 + selected), ImVec2(width, height), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
    // The scroll bar is drawn within BeginChild, so its three colours can go at once; the
    // background and padding stay pushed until the child has ended.
    ImGui::PopStyleColor(3);
    ui::scrollbar_grab();
    // Must come before the page's content, so that the first item drawn takes the focus.
    if (focus_page) {
        ImGui::SetScrollY(0);
        ui::focus_next_item();
        focus_page = false;
    }
    // Ranges from -1 to 1 and scales with the frame time: half a push at 60 frames a second
    // scrolls 0.5 * 1100 / 60, about 9 unscaled pixels.
    const float d = ImGui::GetKeyData(ImGuiKey_GamepadRStickDown)->AnalogValue -
                    ImGui::GetKeyData(ImGuiKey_GamepadRStickUp)->AnalogValue;
    if (d != 0 && !popup_open)
        ImGui::SetScrollY(std::clamp(ImGui::GetScrollY() + d * ui::px(1100) * ImGui::GetIO().DeltaTime, 0.0f,
                                     ImGui::GetScrollMaxY()));
    const float w = std::min(ui::px(720), width - 2 * ui::px(44));
    // context() and play() work on this slot: the first one, unless a title page puts its own in
    // before drawing.
    current = 0;
    size_t titled_slot = 0;
    switch (own_page(selected, &titled_slot)) {
        case 0: game_page(w); break;
        case 1: features_page(w); break;
        case 2: controllers_page(w); break;
        case 3: library_page(w); break;
        case 4:
            current = titled_slot;
            title_page(titled_slot, w);
            break;
        default:
            if (size_t(selected) < description->pages.size() && description->pages[size_t(selected)].draw) {
                launcher::PageContext c = context(w);
                description->pages[size_t(selected)].draw(c);
            }
            break;
    }
    browser();
    ui::gap(40);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

void App::navigation() {
    ImGuiContext& g = *GImGui;
    bool pad_down = false;
    for (ImGuiKey k : kPadKeys) pad_down = pad_down || ImGui::IsKeyDown(k);
    // Requesting frames while an input is held keeps repeats and stick scrolling going. The hold
    // after a capture ends once all listed inputs are up.
    if (pad_down) {
        ui::request_frames(2);
    } else if (capture_row < 0 && pad_hold) {
        pad_hold = false;
        ui::show_focus();
    }
    // Waits until Dear ImGui has an item in focus, as there is nothing to mark before.
    if (gamepad_pending && g.NavId != 0) {
        ui::show_focus();
        gamepad_pending = false;
        first_focus_id = first_focus ? g.NavId : 0;
        first_focus = false;
    }
    // The arrow keys belong to the text field, so half-finished moves are dropped.
    if (ImGui::GetIO().WantTextInput) {
        left_nav_id = 0;
        focus_page = focus_page_next = false;
        return;
    }
    // Left was pressed a frame ago and the focus has not moved: nothing lies further left on the
    // page, so the sidebar is next.
    const bool stuck = left_nav_id != 0 && left_nav_id == g.NavId && !sidebar_focused;
    left_nav_id = 0;
    // A press to the right acts one frame later, provided the sidebar still had the focus when
    // last drawn.
    focus_page = focus_page_next && sidebar_focused;
    focus_page_next = false;
    if (navigation_paused() || popup_open) {
        focus_page = false;
        return;
    }
    if (sidebar_focused && ui::focus_shown() &&
        pressed_any({ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight}, true)) {
        focus_page_next = true;
        ui::request_frames(3);
    }
    if (stuck) focus_sidebar = true;
    if (ui::focus_shown() && pressed_any({ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft}, true)) {
        left_nav_id = g.NavId;
        ui::request_frames(3);
    }
    const bool r1 = ImGui::IsKeyPressed(ImGuiKey_GamepadR1, false), l1 = ImGui::IsKeyPressed(ImGuiKey_GamepadL1, false);
    // Both shoulder buttons together cancel out, and the ends do not wrap: L1 on row 0 stays
    // there.
    if (r1 != l1) {
        selected = std::clamp(selected + (r1 ? 1 : -1), 0, page_count() - 1);
        focus_sidebar = true;
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false))
        focus_sidebar = true;
}
