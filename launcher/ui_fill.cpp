// Filled shapes with Dear ImGui's look, cut for a software rasteriser.
//
// SDL's software renderer truncates every vertex to a whole pixel, walks the
// bounding box of each triangle and blends each covered pixel through a
// textured path with several divisions; only two triangles that make an
// upright rectangle of one colour become a cheap rectangle fill. Dear ImGui
// fills a rounded rectangle as a fan from one corner, so a card costs its
// area once per fan triangle. Here a convex shape is cut the way that
// renderer would cover it anyway: its inside (the anti-aliased rim's inner
// edge, truncated as SDL truncates) becomes one rectangle per run of pixel
// rows with the same span, and the rim stays Dear ImGui's gradient
// triangles, except along straight upright edges, where the rim covers one
// row or column at half the alpha and is drawn as that rectangle. Large
// opaque shapes go to the renderer through a draw callback that fills
// without blending, which gives the same pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL3/SDL.h>
#include <imgui_impl_sdlrenderer3.h>

#include "launcher/ui.h"

namespace ui {

namespace {

// Opaque shapes at least this large go to the renderer directly; a callback
// splits the draw list, which costs more than blending a small shape.
constexpr float kDirectArea = 16000.0f;

struct DirectHeader {
    ImU32 colour;
    int count;  // rectangles (min x, min y, max x, max y) that follow
};

// Runs while Dear ImGui's SDL renderer backend draws: clips as the backend
// does for its own commands and fills without blending.
void direct_fill(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* state = static_cast<ImGui_ImplSDLRenderer3_RenderState*>(ImGui::GetPlatformIO().Renderer_RenderState);
    const ImDrawData* data = ImGui::GetDrawData();
    if (!state || !data || !cmd->UserCallbackData) return;
    SDL_Renderer* renderer = state->Renderer;
    DirectHeader head;
    SDL_memcpy(&head, cmd->UserCallbackData, sizeof head);
    const auto* rects = static_cast<const unsigned char*>(cmd->UserCallbackData) + sizeof head;

    float rsx = 1, rsy = 1;
    SDL_GetRenderScale(renderer, &rsx, &rsy);
    const ImVec2 scale(rsx == 1.0f ? data->FramebufferScale.x : 1.0f, rsy == 1.0f ? data->FramebufferScale.y : 1.0f);
    const ImVec2 off = data->DisplayPos;
    ImVec2 lo((cmd->ClipRect.x - off.x) * scale.x, (cmd->ClipRect.y - off.y) * scale.y);
    ImVec2 hi((cmd->ClipRect.z - off.x) * scale.x, (cmd->ClipRect.w - off.y) * scale.y);
    lo.x = std::max(lo.x, 0.0f);
    lo.y = std::max(lo.y, 0.0f);
    hi.x = std::min(hi.x, data->DisplaySize.x * scale.x);
    hi.y = std::min(hi.y, data->DisplaySize.y * scale.y);
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    const SDL_Rect clip = {int(lo.x), int(lo.y), int(hi.x - lo.x), int(hi.y - lo.y)};
    SDL_SetRenderClipRect(renderer, &clip);

    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    float r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawBlendMode(renderer, &blend);
    SDL_GetRenderDrawColorFloat(renderer, &r, &g, &b, &a);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Uint8(head.colour >> IM_COL32_R_SHIFT), Uint8(head.colour >> IM_COL32_G_SHIFT),
                           Uint8(head.colour >> IM_COL32_B_SHIFT), 255);
    for (int i = 0; i < head.count; ++i) {
        ImVec4 q;
        SDL_memcpy(&q, rects + size_t(i) * sizeof q, sizeof q);
        // The backend hands Dear ImGui's positions to SDL as they are.
        const SDL_FRect rect = {q.x, q.y, q.z - q.x, q.w - q.y};
        SDL_RenderFillRect(renderer, &rect);
    }
    SDL_SetRenderDrawBlendMode(renderer, blend);
    SDL_SetRenderDrawColorFloat(renderer, r, g, b, a);
}

// Scratch kept between shapes (interface thread only), so drawing a shape
// allocates nothing once the buffers have grown.
struct Scratch {
    std::vector<ImVec2> path, inner, outer;
    std::vector<ImVec4> rects;           // inside runs, framebuffer pixels
    std::vector<unsigned char> payload;  // a direct fill's callback data
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// Framebuffer pixels per Dear ImGui unit.
ImVec2 pixel_scale() {
    const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
    return ImVec2(fb.x > 0 ? fb.x : 1.0f, fb.y > 0 ? fb.y : 1.0f);
}

// One row run per span change of a convex polygon given in whole
// framebuffer pixels. A pixel is inside when its centre is: left edges
// take their pixels, right edges leave theirs (as the rasteriser's rule).
void inside_runs(const std::vector<ImVec2>& poly, std::vector<ImVec4>& runs) {
    runs.clear();
    float top = poly[0].y, bottom = poly[0].y;
    for (const ImVec2& p : poly) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const size_t n = poly.size();
    for (float y = top; y < bottom; ++y) {
        const float c = y + 0.5f;
        float left = 1e30f, right = -1e30f;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const ImVec2 &p = poly[j], &q = poly[i];
            if ((p.y <= c && c < q.y) || (q.y <= c && c < p.y)) {
                const float x = p.x + (c - p.y) * (q.x - p.x) / (q.y - p.y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        const float x0 = std::ceil(left - 0.5f), x1 = std::ceil(right - 0.5f);
        if (x1 <= x0) continue;
        if (!runs.empty() && runs.back().x == x0 && runs.back().z == x1 && runs.back().w == y) runs.back().w = y + 1;
        else runs.push_back(ImVec4(x0, y, x1, y + 1));
    }
}

// Vertices and indices on a block reserved for the worst case; what is not
// used is handed back at the end.
struct Writer {
    ImDrawList* dl;
    ImDrawIdx base;
    int vtx = 0, idx = 0, vtx_room, idx_room;
    ImVec2 uv;
    ImDrawVert* first;
    Writer(ImDrawList* list, int vertices, int indices)
        : dl(list), vtx_room(vertices), idx_room(indices), uv(list->_Data->TexUvWhitePixel) {
        dl->PrimReserve(indices, vertices);
        base = ImDrawIdx(dl->_VtxCurrentIdx);
        first = dl->_VtxWritePtr;
    }
    int vertex(ImVec2 p, ImU32 colour) {
        ImDrawVert& v = first[vtx];
        v.pos = p;
        v.uv = uv;
        v.col = colour;
        return vtx++;
    }
    void triangle(int a, int b, int c) {
        ImDrawIdx* out = dl->IdxBuffer.Data + (dl->IdxBuffer.Size - idx_room) + idx;
        out[0] = ImDrawIdx(base + a);
        out[1] = ImDrawIdx(base + b);
        out[2] = ImDrawIdx(base + c);
        idx += 3;
    }
    // An upright rectangle as two triangles whose shared diagonal runs from
    // the top-left to the bottom-right corner: that is the order in which
    // SDL recognises the pair as one rectangle fill.
    void rect(ImVec2 lo, ImVec2 hi, ImU32 colour) {
        const int tl = vertex(lo, colour), tr = vertex(ImVec2(hi.x, lo.y), colour), br = vertex(hi, colour),
                  bl = vertex(ImVec2(lo.x, hi.y), colour);
        triangle(tl, tr, br);
        triangle(tl, br, bl);
    }
    ~Writer() {
        dl->_VtxWritePtr = first + vtx;
        dl->_IdxWritePtr = dl->IdxBuffer.Data + (dl->IdxBuffer.Size - idx_room) + idx;
        dl->_VtxCurrentIdx += unsigned(vtx);
        dl->PrimUnreserve(idx_room - idx, vtx_room - vtx);
    }
};

// A rim edge whose inner and outer sides are both upright (or both level)
// and one pixel apart: its gradient runs across, so every pixel centre
// between the sides is half way through it. The part where both sides
// overlap along the edge is one rectangle at half the alpha; the ends
// beyond it stay triangles with the same gradient. `level` swaps the axes.
template <typename Units>
bool upright_rim(Writer& w, ImVec2 in0, ImVec2 in1, ImVec2 out0, ImVec2 out1, bool level, ImU32 colour, ImU32 half,
                 const Units& units) {
    const auto swap = [level](ImVec2 v) { return level ? ImVec2(v.y, v.x) : v; };
    in0 = swap(in0), in1 = swap(in1), out0 = swap(out0), out1 = swap(out1);
    if (in0.x != in1.x || out0.x != out1.x || std::fabs(out0.x - in0.x) != 1) return false;
    if (in0.y > in1.y) {
        std::swap(in0, in1);
        std::swap(out0, out1);
    }
    if (out0.y > out1.y) return false;  // the sides run opposite ways
    const float c0 = std::max(in0.y, out0.y), c1 = std::min(in1.y, out1.y);
    if (c1 <= c0) return false;
    const ImU32 clear = colour & ~IM_COL32_A_MASK;
    const float left = std::min(in0.x, out0.x);
    const ImVec2 lo = swap(ImVec2(left, c0)), hi = swap(ImVec2(left + 1, c1));
    w.rect(units(lo), units(hi), half);
    // The end pieces: a triangle from the side that reaches further to the
    // cut, gradient from the inner side (colour) to the outer (clear).
    const auto end = [&](ImVec2 in, ImVec2 out, float cut) {
        if (in.y == out.y) return;
        const bool inner_longer = (in.y < out.y) == (cut == c0);
        const ImVec2 tip = inner_longer ? in : out;
        const ImVec2 cut_in(in.x, cut), cut_out(out.x, cut);
        const int a = w.vertex(units(swap(tip)), inner_longer ? colour : clear);
        const int b = w.vertex(units(swap(cut_in)), colour);
        const int c = w.vertex(units(swap(cut_out)), clear);
        w.triangle(a, b, c);
    };
    end(in0, out0, c0);
    end(in1, out1, c1);
    return true;
}

// Fills the convex path (clockwise on screen, as Dear ImGui's paths run)
// with an anti-aliased rim of Dear ImGui's width.
void fill_convex(ImDrawList* dl, const std::vector<ImVec2>& path, ImU32 colour, bool direct) {
    const size_t n = path.size();
    if (n < 3) return;
    Scratch& s = scratch();
    const ImVec2 px = pixel_scale();
    const bool aa = (dl->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
    const float h = aa ? dl->_FringeScale * 0.5f : 0.0f;
    const ImU32 clear = colour & ~IM_COL32_A_MASK;

    // The rim's inner and outer edges, the points moved along the averaged
    // normals of their edges (Dear ImGui's rule); the inner one truncated.
    s.inner.resize(n);
    s.outer.resize(n);
    for (size_t i1 = 0, i0 = n - 1; i1 < n; i0 = i1++) {
        const size_t i2 = (i1 + 1) % n;
        // As Dear ImGui computes them, its approximate inverse square root
        // included, so that the truncated positions come out the same.
        auto normal = [&](size_t a, size_t b) {
            float dx = path[b].x - path[a].x, dy = path[b].y - path[a].y;
            const float d = dx * dx + dy * dy;
            if (d > 0.0f) {
                const float inv = ImRsqrt(d);
                dx *= inv;
                dy *= inv;
            }
            return ImVec2(dy, -dx);
        };
        const ImVec2 n0 = normal(i0, i1), n1 = normal(i1, i2);
        float mx = (n0.x + n1.x) * 0.5f, my = (n0.y + n1.y) * 0.5f;
        const float d = mx * mx + my * my;
        if (d > 0.000001f) {
            const float inv = std::min(1.0f / d, 100.0f);
            mx *= inv;
            my *= inv;
        }
        mx *= h;
        my *= h;
        const ImVec2 p = path[i1];
        s.inner[i1] = ImVec2(std::trunc((p.x - mx) * px.x), std::trunc((p.y - my) * px.y));  // framebuffer pixels
        s.outer[i1] = ImVec2(p.x + mx, p.y + my);
    }

    inside_runs(s.inner, s.rects);
    const auto units = [&](ImVec2 v) { return ImVec2(v.x / px.x, v.y / px.y); };
    if (direct) {
        const DirectHeader head{colour, int(s.rects.size())};
        s.payload.resize(sizeof head + s.rects.size() * sizeof(ImVec4));
        SDL_memcpy(s.payload.data(), &head, sizeof head);
        for (size_t i = 0; i < s.rects.size(); ++i) {
            const ImVec4& r = s.rects[i];
            const ImVec4 q(r.x / px.x, r.y / px.y, r.z / px.x, r.w / px.y);
            SDL_memcpy(s.payload.data() + sizeof head + i * sizeof q, &q, sizeof q);
        }
        if (!s.rects.empty()) dl->AddCallback(direct_fill, s.payload.data(), s.payload.size());
    }

    const int runs = direct ? 0 : int(s.rects.size());
    Writer w(dl, runs * 4 + (aa ? int(n) * 10 : 0), runs * 6 + (aa ? int(n) * 12 : 0));
    for (int i = 0; i < runs; ++i) {
        const ImVec4& r = s.rects[size_t(i)];
        w.rect(units(ImVec2(r.x, r.y)), units(ImVec2(r.z, r.w)), colour);
    }
    if (!aa) return;
    const ImU32 half = (colour & ~IM_COL32_A_MASK) | (((colour >> IM_COL32_A_SHIFT) & 0xFF) / 2) << IM_COL32_A_SHIFT;
    for (size_t i1 = 0, i0 = n - 1; i1 < n; i0 = i1++) {
        const ImVec2 in0 = s.inner[i0], in1 = s.inner[i1];
        const ImVec2 out0(std::trunc(s.outer[i0].x * px.x), std::trunc(s.outer[i0].y * px.y));
        const ImVec2 out1(std::trunc(s.outer[i1].x * px.x), std::trunc(s.outer[i1].y * px.y));
        if (upright_rim(w, in0, in1, out0, out1, false, colour, half, units) ||
            upright_rim(w, in0, in1, out0, out1, true, colour, half, units))
            continue;
        const int a = w.vertex(units(in0), colour), b = w.vertex(units(in1), colour);
        const int c = w.vertex(s.outer[i0], clear), d = w.vertex(s.outer[i1], clear);
        w.triangle(b, a, c);
        w.triangle(c, d, b);
    }
}

bool opaque(ImU32 colour) { return (colour & IM_COL32_A_MASK) == IM_COL32_A_MASK; }

// Whether nothing of a shape within these bounds (its rim reaches a pixel
// beyond them) can show inside the draw list's clip rectangle: rows of a
// scrolled page outside the view then cost nothing.
bool clipped_away(const ImDrawList* dl, ImVec2 a, ImVec2 b) {
    const ImVec4& clip = dl->_CmdHeader.ClipRect;
    return b.x + 1 <= clip.x || a.x - 1 >= clip.z || b.y + 1 <= clip.y || a.y - 1 >= clip.w;
}

}  // namespace

void fill_rect(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float rounding) {
    if ((colour & IM_COL32_A_MASK) == 0 || clipped_away(dl, a, b)) return;
    const bool direct = opaque(colour) && (b.x - a.x) * (b.y - a.y) >= kDirectArea;
    float r = rounding;
    if (r >= 0.5f) r = std::min(r, std::min(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) * 0.5f - 1.0f);
    if (r < 0.5f) {
        if (direct) {
            const DirectHeader head{colour, 1};
            const ImVec4 q(a.x, a.y, b.x, b.y);
            unsigned char payload[sizeof head + sizeof q];
            SDL_memcpy(payload, &head, sizeof head);
            SDL_memcpy(payload + sizeof head, &q, sizeof q);
            dl->AddCallback(direct_fill, payload, sizeof payload);
        } else {
            dl->AddRectFilled(a, b, colour);
        }
        return;
    }
    Scratch& s = scratch();
    dl->PathRect(a, b, r);
    s.path.assign(dl->_Path.Data, dl->_Path.Data + dl->_Path.Size);
    dl->PathClear();
    fill_convex(dl, s.path, colour, direct);
}

void fill_circle(ImDrawList* dl, ImVec2 c, float radius, ImU32 colour, int segments) {
    if ((colour & IM_COL32_A_MASK) == 0 || radius < 0.5f ||
        clipped_away(dl, ImVec2(c.x - radius, c.y - radius), ImVec2(c.x + radius, c.y + radius)))
        return;
    // Dear ImGui's own points for the circle.
    if (segments <= 0) {
        dl->_PathArcToFastEx(c, radius, 0, IM_DRAWLIST_ARCFAST_SAMPLE_MAX, 0);
        dl->_Path.Size--;
    } else {
        segments = std::clamp(segments, 3, IM_DRAWLIST_CIRCLE_AUTO_SEGMENT_MAX);
        dl->PathArcTo(c, radius, 0.0f, (IM_PI * 2.0f) * (float(segments) - 1.0f) / float(segments), segments - 1);
    }
    Scratch& s = scratch();
    s.path.assign(dl->_Path.Data, dl->_Path.Data + dl->_Path.Size);
    dl->PathClear();
    fill_convex(dl, s.path, colour, opaque(colour) && 4 * radius * radius >= kDirectArea);
}

void scrollbar_grab() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (!window->ScrollbarY) return;
    // Dear ImGui's own steps (its Scrollbar and ScrollbarEx) for the y axis.
    const ImRect frame = ImGui::GetWindowScrollbarRect(window, ImGuiAxis_Y);
    const float fw = frame.GetWidth(), fh = frame.GetHeight();
    if (fw <= 0 || fh <= 0) return;
    const float alpha = fh < fw ? ImSaturate(fh / ImMax(fw * 2.0f, 1.0f)) : 1.0f;
    if (alpha <= 0) return;
    ImRect bb = frame;
    bb.Expand(ImVec2(-ImClamp(IM_TRUNC((fw - 2.0f) * 0.5f), 0.0f, 3.0f), -ImClamp(IM_TRUNC((fh - 2.0f) * 0.5f), 0.0f, 3.0f)));
    const float length = bb.GetHeight();
    const ImS64 visible = ImS64(window->InnerRect.Max.y - window->InnerRect.Min.y);
    const ImS64 contents = ImS64(window->ContentSize.y + window->WindowPadding.y * 2.0f);
    const ImS64 whole = ImMax(ImMax(contents, visible), ImS64(1));
    const float grab = ImClamp(length * (float(visible) / float(whole)), ImMin(bb.GetSize().y, g.Style.GrabMinSize), length);
    const ImS64 scroll_max = ImMax(ImS64(1), contents - visible);
    const float ratio = ImSaturate(float(ImS64(window->Scroll.y)) / float(scroll_max));
    const float at = ImLerp(bb.Min.y, bb.Max.y, ratio * (length - grab) / length);
    const ImGuiID id = ImGui::GetWindowScrollbarID(window, ImGuiAxis_Y);
    const ImGuiCol colour = g.ActiveId == id    ? ImGuiCol_ScrollbarGrabActive
                            : g.HoveredId == id ? ImGuiCol_ScrollbarGrabHovered
                                                : ImGuiCol_ScrollbarGrab;
    // The window's contents are clipped short of the bar; Dear ImGui draws
    // it under the window's outer clip.
    window->DrawList->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max);
    fill_rect(window->DrawList, ImVec2(bb.Min.x, at), ImVec2(bb.Max.x, at + grab), ImGui::GetColorU32(colour, alpha),
              g.Style.ScrollbarRounding);
    window->DrawList->PopClipRect();
}

void window_background() {
    ImGuiWindow* window = GImGui->CurrentWindow;
    const ImGuiCol bg = (window->Flags & ImGuiWindowFlags_Popup)         ? ImGuiCol_PopupBg
                        : (window->Flags & ImGuiWindowFlags_ChildWindow) ? ImGuiCol_ChildBg
                                                                         : ImGuiCol_WindowBg;
    const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    window->DrawList->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max);
    fill_rect(window->DrawList, window->Pos, max, ImGui::GetColorU32(bg), window->WindowRounding);
    window->DrawList->PopClipRect();
    scrollbar_grab();
    if (window->WindowBorderSize > 0) {
        window->DrawList->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max);
        window->DrawList->AddRect(window->Pos, max, ImGui::GetColorU32(ImGuiCol_Border), window->WindowRounding, 0,
                                  window->WindowBorderSize);
        window->DrawList->PopClipRect();
    }
}

}  // namespace ui
