#pragma once
// The launcher's interface toolkit on Dear ImGui: the look (dark and light
// colour tables and a matching style), the scale for dense displays, the
// interface language, eased widget states, focus handling with a ring of
// its own and the custom-drawn widgets every page is made of. All lengths
// are unscaled pixels; ui::px scales them. Widgets return true in the frame
// of their action. Only the interface thread calls the toolkit, except
// ui::wake.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum class Font : int { regular = 0, semibold = 1 };
enum class Kind : int { primary = 0, secondary = 1, quiet = 2 };

// 18 colours in Dear ImGui's packed RGBA form.
struct Palette {
    ImU32 background, sidebar, card, text, text_dim, text_faint, line, control, control_hover, track_off,
        primary, primary_hover, on_primary, accent, accent_soft, error, success, scrim;
};

// Style and scale.
void set_dark(bool dark);
bool dark();
const Palette& palette();
void apply_style(float scale);
float scale();
float px(float n);

// Language (0 English, 1 Portuguese, 2 Spanish, 3 Japanese, 4 French), kept
// clamped to 0..4, and the translation of every launcher text.
void set_language(int language);
int language();
std::string localize(const char* text);

// Frames and animation.
void begin_frame(float seconds);
bool animating();
void request_frames(int n);
float animate(uint32_t key, float target, float speed);
void set_value(uint32_t key, float value);
float ease_out(float t);
ImU32 mix(ImU32 a, ImU32 b, float t);
ImU32 fade(ImU32 colour, float t);

// Fonts and text (labels are translated when drawn or measured).
void push_font(Font font, float size);
void pop_font();
void text(const char* label, Font font, float size, ImU32 colour, float wrap_width = 0.0f);
ImVec2 text_size(const char* label, Font font, float size, float wrap_width = 0.0f);
// The text, or its end after "…", so that it fits max_width.
std::string fit_start(const std::string& text, Font font, float size, float max_width);

// Focus.
void focus_next_item();
void focus_item();
void show_focus();
bool focus_shown();
bool gamepad_in_use();

// Layout and drawing without interaction.
void gap(float h);
void separator(float width);
float keycap(const char* label);
void chevron(ImVec2 centre, float size, ImU32 colour, bool down);
void check_mark(ImVec2 centre, float size, ImU32 colour);
void cross_mark(ImVec2 centre, float size, ImU32 colour);
void spinner(ImVec2 centre, float radius, ImU32 colour);
void die(ImVec2 top_left, float size);
void progress_bar(uint32_t key, float fraction, float width, float height);
// Filled shapes with Dear ImGui's look (ui_fill.cpp), cut into pieces that
// SDL's software renderer fills quickly. A segment count of 0 lets Dear
// ImGui choose one for the radius.
void fill_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float rounding = 0.0f);
void fill_circle(ImDrawList* dl, ImVec2 centre, float radius, ImU32 colour, int segments = 0);
// The current window's vertical scroll bar grab where and how Dear ImGui
// would draw it, drawn with fill_rect; for a window begun with Dear ImGui's
// grab colours made transparent.
void scrollbar_grab();
// The current window's background, scroll bar grab and border as Dear ImGui
// would draw them, for a window begun with no background of its own and its
// grab colours made transparent.
void window_background();

// Interactive widgets.
bool button(const char* label, Kind kind, float min_width = 0.0f, bool enabled = true, float height = 36.0f);
bool toggle(const char* label, bool on);
bool search_box(const char* label, char* buffer, size_t capacity, const char* hint, float width);
bool nav_item(const char* label, bool selected, float width, bool navigable = true);
bool list_item(const char* label, bool selected, float width);
bool key_chip(const char* label, const char* text, bool capturing, float width, ImRect* out);
bool dropdown(const char* label, const std::vector<std::string>& choices, int* index, float width);

// The fonts: built once after Dear ImGui's context exists.
void load_fonts();
ImFont* font(Font which);

// Wakes an interface thread waiting for events (an SDL user event); safe
// from any thread, and a no-op when there is no event queue or once
// stop_waking has been called.
void wake();
// The same from a thread the launcher started itself, as that thread's last
// call: SDL keeps per-thread data (its error text) that it frees by itself
// only for threads it made.
void wake_and_leave();
// Before SDL_Quit: from here on wake and wake_and_leave call nothing of
// SDL, so a thread that outlives SDL (a game's waiter) never races its end.
void stop_waking();

}  // namespace ui
