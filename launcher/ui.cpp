/*
 * Keeps the interface's shared state (theme, scale, language, frame timing, eased values, focus
 * request) and the helpers through which pages and widgets use it. A frame starts with
 * begin_frame, which fixes the time step for animate and resets the flag behind animating; what is
 * drawn afterwards may raise that flag again, so its answer is complete only once the frame's
 * widgets have run. Drawn and measured text takes the same path, localize and then the chosen
 * font, so both agree on width. The wake functions at the end are the part meant for other threads
 * and share one mutex with stop_waking.
 */
#include "launcher/ui.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <SDL3/SDL.h>

namespace ui {

namespace {

constexpr ImU32 Rgb(uint32_t rgb, uint32_t alpha = 255) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// Values are matched to Palette's fields by position, and all have the same type, so a field added
// or moved there needs the same change in both tables; the compiler would not notice a shift.
constexpr Palette kDark = {
    Rgb(0x121214), Rgb(0x1A1A1D), Rgb(0x1C1C1F), Rgb(0xF5F5F7), Rgb(0xA1A1A6), Rgb(0x636366),
    Rgb(0x2C2C30), Rgb(0x26262A), Rgb(0x303035), Rgb(0x3A3A40), Rgb(0xF5F5F7), Rgb(0xFFFFFF),
    Rgb(0x121214), Rgb(0xFF4F9A), Rgb(0xFF4F9A, 40), Rgb(0xFF453A), Rgb(0x30D158), Rgb(0x000000, 128),
};
constexpr Palette kLight = {
    Rgb(0xFFFFFF), Rgb(0xF5F5F7), Rgb(0xF5F5F7), Rgb(0x1D1D1F), Rgb(0x6E6E73), Rgb(0xAEAEB2),
    Rgb(0xE5E5EA), Rgb(0xEDEDF0), Rgb(0xE3E3E8), Rgb(0xD6D6DC), Rgb(0x1D1D1F), Rgb(0x3A3A3C),
    Rgb(0xFFFFFF), Rgb(0xE0287D), Rgb(0xE0287D, 36), Rgb(0xD70015), Rgb(0x248A3D), Rgb(0x000000, 72),
};

float g_scale = 1.0f;
bool g_dark = false;
// Atomic only because the windowless paths (and their tests) set it from
// whatever thread runs them; the interface reads it on its own thread.
std::atomic<int> g_language{0};
// Frames still to be reported as animating, whether or not a value moves.
int g_frames = 0;
bool g_animating = false;
float g_delta = 0.0f;
bool g_focus_next = false;
// Keyed by the caller's number. Entries stay, so a widget that comes back after an absence eases
// on from its last value.
std::unordered_map<uint32_t, float> g_values;

}  // namespace

// Read by the widgets (ui_widgets.cpp).
bool take_focus_request() {
    // Reading clears the request, so only the first widget to take it gets the focus;
    // focus_requested looks without taking.
    const bool was = g_focus_next;
    g_focus_next = false;
    return was;
}
bool focus_requested() { return g_focus_next; }
void mark_animating() { g_animating = true; }

// palette() follows at once, but Dear ImGui's own colours change only with the next apply_style.
void set_dark(bool dark) { g_dark = dark; }
bool dark() { return g_dark; }
const Palette& palette() { return g_dark ? kDark : kLight; }

void apply_style(float scale) {
    g_scale = scale;
    // A fresh style each time, because ScaleAllSizes multiplies what is there: scaling the live
    // style again would compound the factors.
    ImGuiStyle style;  // Dear ImGui's defaults, dark colours included
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildBorderSize = 0;
    style.PopupRounding = 12;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(0, 0);
    style.FrameRounding = 10;
    style.ItemSpacing = ImVec2(0, 0);
    style.ItemInnerSpacing = ImVec2(0, 0);
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 5;
    // (This Dear ImGui has no scrollbar padding of its own.)
    style.GrabMinSize = 32;
    // Must follow the sizes above. Font sizes are scaled separately through FontScaleDpi: at 1.5 a
    // rounding of 10 becomes 15 and the 14 pixel font is drawn at 21.
    style.ScaleAllSizes(scale);
    style.FontSizeBase = 14;
    style.FontScaleDpi = scale;

    const Palette& p = palette();
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = ImGui::ColorConvertU32ToFloat4(p.text);
    c[ImGuiCol_WindowBg] = ImGui::ColorConvertU32ToFloat4(p.background);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = ImGui::ColorConvertU32ToFloat4(g_dark ? Rgb(0x242428) : Rgb(0xFFFFFF));
    c[ImGuiCol_Border] = ImGui::ColorConvertU32ToFloat4(p.line);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = ImGui::ColorConvertU32ToFloat4(fade(p.text_faint, 0.55f));
    c[ImGuiCol_ScrollbarGrabHovered] = ImGui::ColorConvertU32ToFloat4(p.text_faint);
    c[ImGuiCol_ScrollbarGrabActive] = ImGui::ColorConvertU32ToFloat4(p.text_dim);
    c[ImGuiCol_TextSelectedBg] = ImGui::ColorConvertU32ToFloat4(p.accent_soft);
    c[ImGuiCol_NavCursor] = ImGui::ColorConvertU32ToFloat4(p.accent);
    c[ImGuiCol_ModalWindowDimBg] = ImGui::ColorConvertU32ToFloat4(p.scrim);
    ImGui::GetStyle() = style;
}

float scale() { return g_scale; }
// Rounded to whole pixels: 9 at a scale of 1.25 is 11.25 and gives 11.
float px(float n) { return std::round(n * g_scale); }

void set_language(int language) { g_language.store(std::clamp(language, 0, 4)); }
int language() { return g_language.load(); }

void begin_frame(float seconds) {
    // A request nobody took ends here, so focus_next_item must be called in the same frame as its
    // widget and before it.
    g_focus_next = false;
    // Tested before the count goes down, so request_frames(2) covers the next two frames in full.
    g_animating = g_frames > 0;
    // Capped so that a long pause between frames does not finish an ease in one jump.
    g_delta = std::min(seconds, 0.1f);
    if (g_frames > 0) --g_frames;
}

bool animating() { return g_animating; }
void request_frames(int n) { g_frames = std::max(g_frames, n); }

float animate(uint32_t key, float target, float speed) {
    // A key seen for the first time starts at its target, without motion; set_value beforehand
    // gives it another start.
    auto [it, fresh] = g_values.try_emplace(key, target);
    if (fresh) return target;
    float& value = it->second;
    // Exponential approach, independent of the frame rate: at speed 10, one step of 0.1 s covers
    // 63% of the distance, and so do two of 0.05 s.
    value += (target - value) * (1.0f - std::exp(-speed * g_delta));
    // The curve alone would only creep closer. The threshold is absolute, which suits values of
    // about 0 to 1, and returning here leaves the animating flag alone so the interface can come
    // to rest.
    if (std::fabs(target - value) < 0.002f) {
        value = target;
        return target;
    }
    g_animating = true;
    return value;
}

void set_value(uint32_t key, float value) {
    g_values[key] = value;
    g_animating = true;
}

float ease_out(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

ImU32 mix(ImU32 a, ImU32 b, float t) {
    const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w + (y.w - x.w) * t));
}

ImU32 fade(ImU32 colour, float t) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    // Scales the alpha already there: 40 at t 0.5 becomes 20.
    c.w *= t;
    return ImGui::ColorConvertFloat4ToU32(c);
}

void push_font(Font which, float size) { ImGui::PushFont(font(which), size); }
void pop_font() { ImGui::PopFont(); }

void text(const char* label, Font which, float size, ImU32 colour, float wrap_width) {
    const std::string shown = localize(label);
    push_font(which, size);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The wrap position is an x within the window, not a width, hence the cursor's x is added.
    if (wrap_width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    if (wrap_width > 0) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    pop_font();
}

ImVec2 text_size(const char* label, Font which, float size, float wrap_width) {
    const std::string shown = localize(label);
    push_font(which, size);
    // The false keeps "##" and what follows in the measurement, as TextUnformatted draws it too.
    const ImVec2 out = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size(), false,
                                           wrap_width > 0 ? wrap_width : -1.0f);
    pop_font();
    return out;
}

std::string fit_start(const std::string& text, Font which, float size, float max_width) {
    if (text_size(text.c_str(), which, size).x <= max_width) return text;
    // Linear in the text: advances are summed forwards once, as Dear ImGui
    // measures, and the cut is found in the last line that is too wide
    // from its width and the sum up to each character. Only the result is
    // measured again, against rounding.
    static const std::string kEllipsis = "\xE2\x80\xA6";
    push_font(which, size);
    ImFontBaked* baked = ImGui::GetFont()->GetFontBaked(ImGui::GetFontSize());
    const float scale = ImGui::GetFontSize() / baked->Size;
    pop_font();
    // Rounds up as CalcTextSize does: a width of 99.2 counts as 100.
    const auto fits = [max_width](float width) { return IM_TRUNC(width + 0.99999f) <= max_width; };
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // One character at s: its advance (0 for a line feed or CR), its end.
    const auto step = [&](const char* s, unsigned& c) {
        c = static_cast<unsigned char>(*s);
        const char* next = s + (c < 0x80 ? 1 : ImTextCharFromUtf8(&c, s, end));
        if (next == s) next = s + 1;
        return next;
    };
    const auto advance = [&](unsigned c) {
        return c == '\n' || c == '\r' ? 0.0f : baked->GetCharAdvance(ImWchar(c)) * scale;
    };

    const char* wide = begin;  // the last line too wide, and its width
    float wide_width = 0;
    const char* line = begin;
    float width = 0;
    bool found = false;
    unsigned c = 0;
    for (const char* s = begin; s < end;) {
        const char* next = step(s, c);
        if (c == '\n') {
            // A later line that is too wide replaces an earlier one, since cutting inside it drops
            // everything before it anyway.
            if (!fits(width)) wide = line, wide_width = width, found = true;
            line = next;
            width = 0;
        } else {
            width += advance(c);
        }
        s = next;
    }
    // The last line has no line feed to trigger the check in the loop.
    if (!fits(width)) wide = line, wide_width = width, found = true;
    if (!found) {
        // Only its translation was too wide: cut the text as written.
        wide = begin;
        wide_width = 0;
        for (const char* s = begin; s < end && *s != '\n';) s = step(s, c), wide_width += advance(c);
    }

    const float ellipsis = text_size(kEllipsis.c_str(), which, size).x;
    const auto cut_here = [&](const char* s) {
        return s > begin && (static_cast<unsigned char>(*s) & 0xC0) != 0x80;  // never inside a character
    };
    const char* cut = end;
    float before = 0;
    // Here before is the width from the line's start up to s. With a line of 300, an ellipsis of
    // 10 and a limit of 200, the cut is the first character with at least 110 before it.
    for (const char* s = wide; s < end; s = step(s, c), before += advance(c)) {
        if (cut_here(s) && fits(ellipsis + (wide_width - before))) {
            cut = s;
            break;
        }
        if (*s == '\n') break;
    }
    for (int tries = 0; tries < 4 && cut < end; ++tries) {
        // The lines after the cut one are kept, as each fitted by itself.
        const std::string candidate = kEllipsis + text.substr(size_t(cut - begin));
        if (text_size(candidate.c_str(), which, size).x <= max_width) return candidate;
        do cut = step(cut, c);
        while (cut < end && !cut_here(cut));
    }
    return cut < end ? kEllipsis + text.substr(size_t(cut - begin)) : kEllipsis;
}

void focus_next_item() { g_focus_next = true; }

void focus_item() {
    ImGuiContext& g = *GImGui;
    // An item without an ID, such as plain text, cannot hold the focus.
    if (g.LastItemData.ID == 0) return;
    // At once, in the window that navigation moves in (a flattened page
    // child moves with its parent), and in view.
    ImGui::SetFocusID(g.LastItemData.ID, g.CurrentWindow->RootWindowForNav);
    ImGui::ScrollToItem();
    show_focus();
}

void show_focus() {
    ImGuiContext& g = *GImGui;
    ImGui::SetNavCursorVisible(true);
    // Highlights the focused item instead of the one under the mouse.
    g.NavHighlightItemUnderNav = true;
}

bool focus_shown() { return GImGui->NavCursorVisible; }

bool gamepad_in_use() { return focus_shown() && GImGui->NavInputSource == ImGuiInputSource_Gamepad; }

namespace {

// Whether SDL is there to be woken; threads that outlive it (a game's
// waiter, a check let go) find it gone and call none of it.
std::mutex g_wake_mutex;
bool g_waking = true;

void push_wake() {
    SDL_Event event{};
    event.type = SDL_EVENT_USER;
    SDL_PushEvent(&event);
}

}  // namespace

void wake() {
    // Held during the push as well, so stop_waking cannot return while another thread is still
    // inside SDL.
    std::lock_guard<std::mutex> lock(g_wake_mutex);
    if (g_waking) push_wake();
}

void wake_and_leave() {
    std::lock_guard<std::mutex> lock(g_wake_mutex);
    if (!g_waking) return;
    push_wake();
    // Comes after the push, which may itself create the per-thread data, and under the lock, while
    // SDL is still there.
    SDL_CleanupTLS();
}

void stop_waking() {
    std::lock_guard<std::mutex> lock(g_wake_mutex);
    g_waking = false;
}

}  // namespace ui
