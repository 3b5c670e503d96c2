// The toolkit's widgets: one shared item behaviour, the focus ring, and the
// interactive widgets built on them.
#include <algorithm>
#include <cmath>

#include "launcher/ui.h"

namespace ui {

// Toolkit state the widgets share (ui.cpp).
bool take_focus_request();
// Both users here test this first and call take_focus_request only when they are about to hand the
// focus to an item, so a widget that is not navigable or that ItemAdd skips never takes the
// request.
bool focus_requested();
void mark_animating();

namespace {

constexpr float kHover = 22, kPress = 30, kSwitch = 18, kSelect = 18, kCapture = 20, kOpen = 20;

// Reserves the rectangle, adds the item (skipped by navigation when not
// navigable), takes a pending focus request and runs the button behaviour.
bool behavior(const ImRect& bb, ImGuiID id, bool enabled, bool* hovered, bool* held, bool navigable) {
    // The layout space is claimed and the outputs are cleared before ItemAdd can return early:
    // callers pass both flags uninitialised and go on to animate and draw with them.
    ImGui::ItemSize(bb);
    *hovered = *held = false;
    if (!ImGui::ItemAdd(bb, id, nullptr, navigable ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav)) return false;
    // FocusItem acts on the last submitted item, so this has to follow ItemAdd.
    if (navigable && focus_requested()) {
        take_focus_request();
        ImGui::FocusItem();
        show_focus();
    }
    bool pressed = ImGui::ButtonBehavior(bb, id, hovered, held);
    // ButtonBehavior runs for a disabled item too; clearing all three results afterwards keeps it
    // from lighting up or reporting a press.
    if (!enabled) pressed = *hovered = *held = false;
    // During keyboard or gamepad navigation ButtonBehavior also reports the focused item as
    // hovered, so that case is excluded from changing the mouse cursor.
    if (*hovered && !GImGui->NavHighlightItemUnderNav) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return pressed;
}

// Draws only for the item that holds a visible navigation focus. The NoNav test reads the last
// item's flags, so call it after the widget's own item and before submitting another.
void focus_ring(const ImRect& bb, ImGuiID id, float rounding, bool inside) {
    ImGuiContext& g = *GImGui;
    if (g.NavId != id || !g.NavCursorVisible || (g.LastItemData.ItemFlags & ImGuiItemFlags_NoNav)) return;
    const float t = std::max(2.0f, std::round(2.5f * scale()));
    // The offset of the stroke's line from the item's edge. At scale 1 the stroke t is 3: outside,
    // e is 1.5 + 3 = 4.5, which leaves a gap of about 3; inside, e is -1.5, which keeps the stroke
    // within the item.
    const float e = inside ? -t / 2 : t / 2 + std::round(3 * scale());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The clip replaces the current one instead of intersecting it (the final false), otherwise a
    // ring around an item at the window's edge would be cut off.
    dl->PushClipRect(ImVec2(bb.Min.x - e - t, bb.Min.y - e - t), ImVec2(bb.Max.x + e + t, bb.Max.y + e + t), false);
    // The corner radius changes by the same offset, so the ring stays parallel to the item's
    // corners; the lower limit of 0 covers an inset larger than the rounding.
    dl->AddRect(ImVec2(bb.Min.x - e, bb.Min.y - e), ImVec2(bb.Max.x + e, bb.Max.y + e), palette().accent,
                std::max(0.0f, rounding + e), 0, t);
    dl->PopClipRect();
}

// Only computes a rectangle at the layout cursor and does not move it; the caller must then submit
// an item of that size, through behavior or Dummy, or the next widget lands on top.
ImRect place(float w, float h) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    return ImRect(at, ImVec2(at.x + w, at.y + h));
}

// Text drawn on whole pixels centred in a rectangle.
void centred_text(ImDrawList* dl, const ImRect& bb, const std::string& shown, Font which, float size, ImU32 colour) {
    push_font(which, size);
    // The whole string is measured and drawn, an "##" suffix included, so a caller with such
    // labels has to cut it off first, as button does.
    const ImVec2 ts = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size());
    const ImVec2 at(std::round(bb.Min.x + (bb.GetWidth() - ts.x) / 2), std::round(bb.Min.y + (bb.GetHeight() - ts.y) / 2));
    dl->AddText(at, colour, shown.c_str(), shown.c_str() + shown.size());
    pop_font();
}

// Text at left + x, centred vertically.
void row_text(ImDrawList* dl, const ImRect& bb, float x, const std::string& shown, Font which, float size, ImU32 colour,
              const ImVec4* clip = nullptr) {
    push_font(which, size);
    // Centres on the font's height and not on the measured text, so the baseline does not depend
    // on the string.
    const float h = ImGui::GetFontSize();
    const ImVec2 at(std::round(bb.Min.x + x), std::round(bb.Min.y + (bb.GetHeight() - h) / 2));
    // A null font and size 0 mean the font pushed above, so this must precede pop_font. The
    // optional clip trims glyphs for this call alone, without a clip change in the draw list.
    dl->AddText(nullptr, 0.0f, at, colour, shown.c_str(), shown.c_str() + shown.size(), 0.0f, clip);
    pop_font();
}

}  // namespace

// The height goes through px here, whereas separator, progress_bar and the mark functions take
// sizes that are used as they are.
void gap(float h) { ImGui::Dummy(ImVec2(0, px(h))); }

void separator(float width) {
    // Whole pixels and at least one, so the line stays visible below scale 1; a scale of 1.5 gives
    // 2.
    const float h = std::max(1.0f, std::round(scale()));
    const ImRect bb = place(width, h);
    ImGui::GetWindowDrawList()->AddRectFilled(bb.Min, bb.Max, palette().line);
    ImGui::Dummy(ImVec2(width, h));
}

float keycap(const char* label) {
    const Palette& p = palette();
    // Measured in the font and size that centred_text gets below; the two must change together or
    // the padding no longer fits.
    push_font(Font::semibold, 11.5f);
    const float tw = ImGui::CalcTextSize(label).x;
    pop_font();
    // Short labels share one width: at scale 1 a text 10 wide needs 24 and gets 30, while one 40
    // wide gets 54. The result is returned so that the caller can place what follows.
    const float w = std::max(px(30), tw + px(14)), h = px(24);
    const ImRect bb = place(w, h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, bb.Min, bb.Max, p.control, px(6));
    // The darker lower edge stops 3 units short at both ends because the rounded corners curve
    // away there.
    dl->AddLine(ImVec2(bb.Min.x + px(3), bb.Max.y - 0.5f * scale()), ImVec2(bb.Max.x - px(3), bb.Max.y - 0.5f * scale()),
                p.line, 1.5f * scale());
    centred_text(dl, bb, label, Font::semibold, 11.5f, p.text);
    ImGui::Dummy(ImVec2(w, h));
    return w;
}

void chevron(ImVec2 c, float size, ImU32 colour, bool down) {
    // The sign s flips the middle point against the two ends. For size 8 pointing down, the
    // offsets are (-4, -2), (0, 2) and (4, -2).
    const float h = size / 2, s = down ? 1.0f : -1.0f;
    const ImVec2 pts[3] = {{c.x - h, c.y - s * h / 2}, {c.x, c.y + s * h / 2}, {c.x + h, c.y - s * h / 2}};
    ImGui::GetWindowDrawList()->AddPolyline(pts, 3, colour, ImDrawFlags_None, 1.6f * scale());
}

void check_mark(ImVec2 c, float size, ImU32 colour) {
    const ImVec2 pts[3] = {{c.x - 0.5f * size, c.y}, {c.x - 0.15f * size, c.y + 0.325f * size},
                           {c.x + 0.5f * size, c.y - 0.3f * size}};
    ImGui::GetWindowDrawList()->AddPolyline(pts, 3, colour, ImDrawFlags_None, 1.8f * scale());
}

void cross_mark(ImVec2 c, float size, ImU32 colour) {
    const float h = 0.45f * size;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddLine(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), colour, 1.8f * scale());
    dl->AddLine(ImVec2(c.x - h, c.y + h), ImVec2(c.x + h, c.y - h), colour, 1.8f * scale());
}

void spinner(ImVec2 c, float radius, ImU32 colour) {
    // The angle follows the clock at 5.5 radians a second, about 1.1 seconds a turn. The arc
    // covers 4.2 radians, roughly two thirds of the circle, and the gap makes the turning visible.
    const float a = float(ImGui::GetTime()) * 5.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(c, radius, a, a + 4.2f, 24);
    dl->PathStroke(colour, ImDrawFlags_None, 1.8f * scale());
    // The motion comes from the time and not from animate, so it is reported here on every call.
    mark_animating();
}

// Draws at the given place only and reserves no layout space.
void die(ImVec2 tl, float size) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 br(tl.x + size, tl.y + size);
    // A rounded square shaded top to bottom: the plain fill, then its
    // vertices recoloured by height.
    const int first = dl->VtxBuffer.Size;
    dl->AddRectFilled(tl, br, IM_COL32(255, 255, 255, 255), 0.215f * size);
    const ImVec4 top = ImGui::ColorConvertU32ToFloat4(IM_COL32(0xFF, 0x6F, 0xB4, 255));
    const ImVec4 bottom = ImGui::ColorConvertU32ToFloat4(IM_COL32(0xD4, 0x14, 0x6F, 255));
    // Only vertices added since first are touched, so this loop has to run before the face and
    // pips are drawn, or they would be tinted as well.
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
        ImDrawVert& v = dl->VtxBuffer[i];
        // The anti-aliased rim puts vertices slightly outside the square, where t would leave 0 to
        // 1 without the clamp.
        const float t = std::clamp((v.pos.y - tl.y) / size, 0.0f, 1.0f);
        const ImVec4 c(top.x + (bottom.x - top.x) * t, top.y + (bottom.y - top.y) * t, top.z + (bottom.z - top.z) * t,
                       1.0f);
        // The vertex keeps its own alpha: the rim's outer vertices are transparent, and
        // overwriting that would turn the soft edge hard.
        v.col = (v.col & IM_COL32_A_MASK) | (ImGui::ColorConvertFloat4ToU32(c) & ~IM_COL32_A_MASK);
    }
    const ImVec2 centre(tl.x + size / 2, tl.y + size / 2);
    // Half the side of the inner face, its corner radius and its tilt. For size 100, f is 28.5 and
    // r is 13.68, turned by 14 degrees.
    const float f = 0.285f * size, r = 0.48f * f, turn = 14.0f * 3.14159265f / 180.0f;
    const float cs = std::cos(turn), sn = std::sin(turn);
    auto rotate = [&](ImVec2 p, float dy) {
        // The shift is added after the rotation, so the shadow falls straight down the screen and
        // not along the tilted side.
        return ImVec2(centre.x + p.x * cs - p.y * sn, centre.y + p.x * sn + p.y * cs + dy);
    };
    auto face = [&](float dy, ImU32 colour) {
        ImVec2 pts[28];
        int n = 0;
        // The corner centres follow the quadrants that the angle below sweeps, so the outline runs
        // round once, clockwise on screen, as the convex fill expects. Four corners of seven
        // points fill the 28 entries exactly.
        const ImVec2 corners[4] = {{f - r, f - r}, {-(f - r), f - r}, {-(f - r), -(f - r)}, {f - r, -(f - r)}};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 7; ++j) {
                const float a = (k + j / 6.0f) * 3.14159265f / 2;
                pts[n++] = rotate(ImVec2(corners[k].x + r * std::cos(a), corners[k].y + r * std::sin(a)), dy);
            }
        dl->AddConvexPolyFilled(pts, 28, colour);
    };
    // The translucent shadow goes first, so the face covers all of it but the lower edge.
    face(0.035f * size, IM_COL32(0x6A, 0x00, 0x35, 70));
    face(0.0f, IM_COL32(0xFA, 0xF9, 0xFC, 255));
    for (float o : {-0.52f * f, 0.0f, 0.52f * f})
        dl->AddCircleFilled(rotate(ImVec2(o, o), 0), 0.063f * size, IM_COL32(0x1B, 0x1B, 0x26, 255), 24);
}

void progress_bar(uint32_t key, float fraction, float width, float height) {
    const Palette& p = palette();
    const ImRect bb = place(width, height);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, bb.Min, bb.Max, p.control, height / 2);
    const float v = animate(key, std::clamp(fraction, 0.0f, 1.0f), 6);
    if (v > 0.001f) {
        // Never narrower than the bar is high, so the rounded ends keep their shape: a bar 200 by
        // 8 at 0.01 would be 2 wide and is drawn 8 wide. At practically zero nothing is drawn.
        const float w = std::max(v * width, height);
        fill_rect(dl, bb.Min, ImVec2(bb.Min.x + w, bb.Max.y), p.accent, height / 2);
    }
    ImGui::Dummy(ImVec2(width, height));
}

bool button(const char* label, Kind kind, float min_width, bool enabled, float height) {
    const Palette& p = palette();
    // The id comes from the untranslated label, so it stays the same when the language changes.
    const ImGuiID id = ImGui::GetID(label);
    const std::string translated = localize(label);
    // Drops the "##" suffix after translation, so that neither the width nor the drawn text
    // includes it.
    const std::string shown(translated.c_str(), ImGui::FindRenderedTextEnd(translated.c_str()));
    const bool big = height >= 44;
    const Font which = big ? Font::semibold : Font::regular;
    const float size = big ? 16.0f : 14.0f;
    push_font(which, size);
    const float tw = ImGui::CalcTextSize(shown.c_str()).x;
    pop_font();
    const float w = std::max(tw + px(40), px(min_width)), h = px(height);
    const ImRect bb = place(w, h);
    bool hovered, held;
    // A disabled button is also not navigable, so it cannot take a pending focus request.
    const bool pressed = behavior(bb, id, enabled, &hovered, &held, enabled);
    // Animation values are keyed by small offsets from the widget's id; each transition within a
    // widget needs its own offset.
    const float hv = animate(id + 1, hovered ? 1.0f : 0.0f, kHover);
    const float pv = animate(id + 2, held ? 1.0f : 0.0f, kPress);
    // A kind without a case keeps fill at 0, whose alpha is zero, and fill_rect draws nothing for
    // that.
    ImU32 fill = 0, ink = p.text;
    switch (kind) {
        case Kind::primary: fill = mix(p.primary, p.primary_hover, hv); ink = p.on_primary; break;
        case Kind::secondary: fill = mix(p.control, p.control_hover, hv); break;
        case Kind::quiet: fill = fade(p.control, hv); break;
        default: break;
    }
    if (!enabled) {
        fill = fade(fill, 0.4f);
        ink = fade(ink, 0.4f);
    }
    // A held button shrinks by 1.5 percent on each side, so 200 becomes 194 at full press. Text,
    // focus ring and hit area keep using bb and stay still.
    const float dx = 0.015f * w * pv, dy = 0.015f * h * pv;
    const ImRect fb(ImVec2(bb.Min.x + dx, bb.Min.y + dy), ImVec2(bb.Max.x - dx, bb.Max.y - dy));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, fb.Min, fb.Max, fill, fb.GetHeight() / 2);
    centred_text(dl, bb, shown, which, size, ink);
    focus_ring(bb, id, h / 2, false);
    return pressed;
}

// Reports the click only; the caller flips its value and passes it back as on, which starts the
// slide.
bool toggle(const char* label, bool on) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const float w = px(42), h = px(24);
    const ImRect bb = place(w, h);
    bool hovered, held;
    const bool pressed = behavior(bb, id, true, &hovered, &held, true);
    const float s = animate(id + 1, on ? 1.0f : 0.0f, kSwitch);
    const float hv = animate(id + 2, hovered ? 1.0f : 0.0f, kHover);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, bb.Min, bb.Max, mix(mix(p.track_off, p.text_faint, 0.35f * hv), p.primary, ease_out(s)), h / 2);
    const float r = h / 2 - px(2);
    // The knob's centre travels w - h. In unscaled units it goes from 12 to 30 with radius 10,
    // which leaves a margin of 2 at either end of the 42 wide track.
    const ImVec2 c(bb.Min.x + h / 2 + (w - h) * ease_out(s), bb.Min.y + h / 2);
    fill_circle(dl, ImVec2(c.x, c.y + px(1)), r, IM_COL32(0, 0, 0, 30), 32);
    const ImU32 off = dark() ? p.text : IM_COL32(255, 255, 255, 255);
    fill_circle(dl, c, r, mix(off, p.background, s), 32);
    focus_ring(bb, id, h / 2, false);
    return pressed;
}

bool search_box(const char* label, char* buffer, size_t capacity, const char* hint, float width) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const float w = px(width), h = px(36);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImRect bb(start, ImVec2(start.x + w, start.y + h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Must hash the same string in the same id scope as the input below, because the background is
    // drawn before the input exists and needs to know whether it is being edited. The label plays
    // no part in it, so two boxes need separate id scopes.
    const ImGuiID field = ImGui::GetID("##field");
    const bool editing = ImGui::GetActiveID() == field;
    const bool over = ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
    const float v = animate(id + 1, editing || over ? 1.0f : 0.0f, kHover);
    fill_rect(dl, bb.Min, bb.Max, mix(p.control, p.control_hover, v), px(10));
    const ImVec2 mc(bb.Min.x + px(19), bb.Min.y + h / 2 - px(1));
    dl->AddCircle(mc, px(5), p.text_dim, 0, 1.6f * scale());
    // The handle starts on the lens's rim: a radius of 5 at 45 degrees is about 3.5 along each
    // axis.
    dl->AddLine(ImVec2(mc.x + 3.6f * scale(), mc.y + 3.6f * scale()), ImVec2(mc.x + 7.5f * scale(), mc.y + 7.5f * scale()),
                p.text_dim, 1.8f * scale());

    bool changed = false;
    push_font(Font::regular, 14);
    const float fh = ImGui::GetFontSize();
    ImGui::SetCursorScreenPos(ImVec2(bb.Min.x + px(34), bb.Min.y + std::round((h - fh) / 2)));
    // The frame and navigation cursor are made transparent because the box's fill and focus_ring
    // replace them. The count in PopStyleColor has to match these four pushes.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_NavCursor, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, p.text_faint);
    ImGui::PushStyleColor(ImGuiCol_Text, p.text);
    // Of the 70 units taken off, 34 are the icon's indent on the left, 34 the clear button on the
    // right and 2 a space between them.
    ImGui::SetNextItemWidth(w - px(70));
    // SetKeyboardFocusHere aims at the next item, so unlike the request in behavior this one is
    // handled before the widget is submitted.
    if (focus_requested()) {
        take_focus_request();
        ImGui::SetKeyboardFocusHere();
    }
    const std::string shown_hint = localize(hint);
    changed = ImGui::InputTextWithHint("##field", shown_hint.c_str(), buffer, capacity,
                                       ImGuiInputTextFlags_EscapeClearsAll);
    // IsItemActive refers to the input just submitted, so nothing may come between them.
    if (ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false)) ImGui::ClearActiveID();
    ImGui::PopStyleColor(4);
    pop_font();
    focus_ring(bb, field, px(10), false);

    if (buffer[0]) {
        const ImRect clear(ImVec2(bb.Max.x - px(34), bb.Min.y), bb.Max);
        ImGui::SetCursorScreenPos(clear.Min);
        bool hovered, held;
        // Not navigable, so keyboard and gamepad focus passes over the cross. It uses id + 2
        // because id + 1 already keys the hover animation.
        if (behavior(clear, id + 2, true, &hovered, &held, false)) {
            buffer[0] = 0;
            changed = true;
        }
        cross_mark(clear.GetCenter(), px(10), hovered ? p.text : p.text_dim);
    }
    // Goes back and claims the full box as one item, so the layout advances equally whether or not
    // the clear button was submitted.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(w, h));
    return changed;
}

bool nav_item(const char* label, bool selected, float width, bool navigable) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const ImRect bb = place(px(width), px(36));
    bool hovered, held;
    const bool pressed = behavior(bb, id, true, &hovered, &held, navigable);
    // Hover fades out once the item is selected; selection shows here only through the text's
    // weight and colour.
    const float hv = animate(id + 1, hovered && !selected ? 1.0f : 0.0f, kHover);
    const float m = animate(id + 2, selected ? 1.0f : 0.0f, kSelect);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!selected && hv > 0) fill_rect(dl, bb.Min, bb.Max, fade(p.control, 0.6f * hv), px(10));
    // The colour blends steadily, but the weight can only jump, so it changes halfway through the
    // transition.
    row_text(dl, bb, px(14), localize(label), m > 0.5f ? Font::semibold : Font::regular, 14,
             mix(p.text_dim, p.text, m));
    // The ring is drawn inside, so it does not spill over neighbouring rows.
    focus_ring(bb, id, px(10), true);
    return pressed;
}

bool list_item(const char* label, bool selected, float width) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const ImRect bb = place(px(width), px(34));
    bool hovered, held;
    const bool pressed = behavior(bb, id, true, &hovered, &held, true);
    const float hv = animate(id + 1, hovered ? 1.0f : 0.0f, kHover);
    const float m = animate(id + 2, selected ? 1.0f : 0.0f, kSelect);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // As m rises the selected fill takes over from the hover tint, so hovering a fully selected
    // row changes nothing.
    fill_rect(dl, bb.Min, bb.Max, mix(fade(p.control, 0.7f * hv), p.control_hover, m), px(8));
    row_text(dl, bb, px(12), localize(label), selected ? Font::semibold : Font::regular, 14, p.text);
    focus_ring(bb, id, px(8), true);
    return pressed;
}

bool key_chip(const char* label, const char* text, bool capturing, float width, ImRect* out) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const ImRect bb = place(px(width), px(34));
    // Filled before behavior runs, so the caller gets the rectangle even when the item is clipped.
    if (out) *out = bb;
    bool hovered, held;
    // While capturing, the chip counts as disabled and reports no press, yet it stays navigable
    // and can keep the focus.
    const bool pressed = behavior(bb, id, !capturing, &hovered, &held, true);
    const float hv = animate(id + 1, hovered ? 1.0f : 0.0f, kHover);
    const float c = animate(id + 2, capturing ? 1.0f : 0.0f, kCapture);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, bb.Min, bb.Max, mix(mix(p.control, p.control_hover, hv), p.accent_soft, c), px(10));
    if (c > 0.01f) dl->AddRect(bb.Min, bb.Max, fade(p.accent, c), px(10), 0, 1.5f * scale());
    // Ends 8 units before the right edge, so a long text is cut inside the chip.
    const ImVec4 clip(bb.Min.x, bb.Min.y, bb.Max.x - px(8), bb.Max.y);
    row_text(dl, bb, px(12), localize(text), Font::regular, 13, capturing ? p.accent : p.text, &clip);
    focus_ring(bb, id, px(10), false);
    return pressed;
}

// Returns true only in the frame in which a choice is activated, even if it is the current one;
// *index is written in that case alone.
bool dropdown(const char* label, const std::vector<std::string>& choices, int* index, float width) {
    const Palette& p = palette();
    const ImGuiID id = ImGui::GetID(label);
    const float w = px(width), h = px(36);
    const ImRect bb = place(w, h);
    bool hovered, held;
    const bool pressed = behavior(bb, id, true, &hovered, &held, true);
    const bool open = ImGui::IsPopupOpen(id + 7, ImGuiPopupFlags_None);
    const float v = animate(id + 1, hovered || open ? 1.0f : 0.0f, kHover);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_rect(dl, bb.Min, bb.Max, mix(p.control, p.control_hover, v), px(10));
    // An index outside the list is allowed and shows an empty field.
    const bool valid = *index >= 0 && size_t(*index) < choices.size();
    row_text(dl, bb, px(14), valid ? localize(choices[size_t(*index)].c_str()) : std::string(), Font::regular, 14,
             p.text);
    chevron(ImVec2(bb.Max.x - px(18), bb.GetCenter().y), px(8), p.text_dim, true);
    focus_ring(bb, id, px(10), false);

    if (pressed) {
        ImGui::OpenPopupEx(id + 7);
        // Restarts the opening fade, which would otherwise stay at the 1 it reached last time.
        set_value(id + 8, 0.0f);
    }
    ImGui::SetNextWindowPos(ImVec2(bb.Min.x, bb.Max.y + px(6)));
    // Fixes the width to the field's and lets the height follow the rows up to 320 units, after
    // which the popup scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, px(320)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(6), px(6)));
    bool picked = false;
    // The popup's background, border and scroll bar grab come from the
    // toolkit (window_background), cheap for SDL's software renderer.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBackground;
    // Hides the grab that Dear ImGui draws itself inside BeginPopupEx.
    for (ImGuiCol c : {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive})
        ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
    const bool shown = ImGui::BeginPopupEx(id + 7, flags);
    // Popped before window_background, which reads the same colours for its own grab and would
    // draw nothing if they were still transparent.
    ImGui::PopStyleColor(3);
    if (shown) {
        // Comes before the rows so that it lies beneath them.
        window_background();
        for (size_t i = 0; i < choices.size(); ++i) {
            // The position as id keeps choices with equal texts apart.
            ImGui::PushID(int(i));
            // The 12 units are the popup's padding of 6 on both sides.
            if (list_item(choices[i].c_str(), int(i) == *index, width - 12)) {
                *index = int(i);
                picked = true;
                ImGui::CloseCurrentPopup();
            }
            // Applies to the row just submitted, so the popup opens with the focus on the current
            // choice.
            if (int(i) == *index) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        // The fade-in is a veil of the background colour drawn last, over the rows: with q at 0.25
        // it still has 75 percent of its alpha, and at 1 it is skipped.
        const float q = ease_out(animate(id + 8, 1.0f, kOpen));
        if (q < 1.0f) {
            ImGuiWindow* popup = ImGui::GetCurrentWindow();
            fill_rect(ImGui::GetWindowDrawList(), popup->Pos,
                      ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y),
                      fade(ImGui::GetColorU32(ImGuiCol_PopupBg), 1.0f - q), ImGui::GetStyle().PopupRounding);
        }
        ImGui::EndPopup();
    }
    // Outside the branch, because the padding was pushed whether or not the popup is open.
    ImGui::PopStyleVar();
    return picked;
}

}  // namespace ui
