/*
 * Draws the game's published boxes and text lines straight into a finished picture. DrawHud blends
 * the boxes first and then copies in the panels from HudPanels, so text covers boxes. Each panel
 * is rendered in its own buffer and already lies wholly inside the picture, which is why the row
 * copies need no clipping. Pixels hold red in the low byte, then green and blue, with alpha on
 * top.
 */
#include "port/menu/hud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/game.h"
#include "port/menu/menu_text.h"

namespace port {

namespace {

constexpr uint32_t kPanelBackground = 0xFF1E1614;  // red 20, green 22, blue 30, opaque

// Weighted average in integers, rounded down: red 200 at a = 128 over 100 gives (25600 + 12700) /
// 255 = 150. The weight must stay within 0 to 255, or keep would wrap around. The result is opaque
// whatever alpha the pixel had.
void Blend(uint32_t& pixel, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const uint32_t keep = 255 - a;
    const uint32_t red = (r * a + (pixel & 0xFF) * keep) / 255;
    const uint32_t green = (g * a + ((pixel >> 8) & 0xFF) * keep) / 255;
    const uint32_t blue = (b * a + ((pixel >> 16) & 0xFF) * keep) / 255;
    pixel = 0xFF000000u | red | green << 8 | blue << 16;
}

// An edge past the picture comes out as an empty (or reversed) span.
void Fill(unsigned* pixels, int width, int64_t x0, int64_t x1, int64_t y0, int64_t y1, uint32_t word) {
    // A reversed x span must not reach std::fill; a reversed y span simply ends the loop at once.
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y) std::fill(pixels + y * width + x0, pixels + y * width + x1, word);
}

void DrawBox(unsigned* pixels, int width, int height, const arcrun::HudBox& box) {
    // 64-bit edges: x + w of two 32-bit fields must not overflow.
    const int64_t x = box.x, y = box.y, w = box.w, h = box.h;
    if (!(x < width && y < height && x + w > 0 && y + h > 0)) return;
    const int64_t x0 = std::max<int64_t>(0, x), x1 = std::min<int64_t>(width, x + w);
    const int64_t y0 = std::max<int64_t>(0, y), y1 = std::min<int64_t>(height, y + h);
    for (int64_t row = y0; row < y1; ++row)
        for (int64_t col = x0; col < x1; ++col) Blend(pixels[row * width + col], box.r, box.g, box.b, box.a);
    // On an opaque box the frame would have the colour already drawn, and a box one pixel thick
    // has no inside to frame.
    if (box.a == 255 || w <= 1 || h <= 1) return;
    const uint32_t frame = 0xFF000000u | box.r | uint32_t(box.g) << 8 | uint32_t(box.b) << 16;
    // Each edge is clipped by itself, so one outside the picture vanishes instead of sliding to
    // the border: y = -5 gives the span 0 to -4, which Fill skips.
    Fill(pixels, width, x0, x1, std::max<int64_t>(0, y), std::min<int64_t>(height, y + 1), frame);
    Fill(pixels, width, x0, x1, std::max<int64_t>(0, y + h - 1), std::min<int64_t>(height, y + h), frame);
    Fill(pixels, width, std::max<int64_t>(0, x), std::min<int64_t>(width, x + 1), y0, y1, frame);
    Fill(pixels, width, std::max<int64_t>(0, x + w - 1), std::min<int64_t>(width, x + w), y0, y1, frame);
}

// trunc(size x fraction) in single precision. A non-finite anchor (game code
// may publish a NaN x) reads as 0, and the product is kept in range before it
// becomes an integer.
int64_t Anchor(int size, float fraction) {
    if (!std::isfinite(fraction)) fraction = 0;
    const float v = static_cast<float>(size) * fraction;
    // Values this large still leave room for HudPanels to subtract a panel width before it clamps
    // the position.
    if (v >= 1e12f) return int64_t(1e12);
    if (v <= -1e12f) return -int64_t(1e12);
    return static_cast<int64_t>(v);
}

}  // namespace

std::vector<HudPanel> HudPanels(int width, int height) {
    std::vector<HudPanel> panels;
    if (width <= 0 || height <= 0) return panels;
    // Text scale is the height over 224, rounded to nearest and at least 1: 335 rows give 1, 336
    // give 2.
    const int s = height < 112 ? 1 : (height + 112) / 224;
    const int margin = 3 * s;
    // Eight glyph rows and a margin above and below: at scale 2 that is 16 + 12 = 28.
    const int64_t panelHeight = 8 * s + 2 * margin;
    for (const arcrun::HudLine& line : arcrun::Hud()) {
        if (line.text.empty()) continue;
        const double textWidth = recomp::text::TextWidth(line.text.c_str(), static_cast<float>(s));
        if (!(textWidth < static_cast<double>(width) + 1)) continue;  // far too wide; keeps the cast in range
        const int64_t panelWidth = static_cast<int64_t>(textWidth) + 2 * margin;
        // A line that does not fit is dropped, not wrapped or cut; the clamps below rely on the
        // panel being no larger than the picture.
        if (panelWidth > width || panelHeight > height) continue;
        int64_t px = Anchor(width, line.x);
        // The anchor is the panel's right edge, centre or left edge for positive, zero or negative
        // align. With the anchor at 192 and a panel 100 wide, px becomes 92, 142 or 192.
        if (line.align > 0) px -= panelWidth;
        else if (line.align == 0) px -= panelWidth / 2;
        px = px < 0 ? 0 : std::min<int64_t>(px, std::max<int64_t>(0, width - panelWidth));
        int64_t py = Anchor(height, line.y);
        py = py < 0 ? 0 : std::min<int64_t>(py, std::max<int64_t>(0, height - panelHeight));

        HudPanel panel;
        panel.x = static_cast<int32_t>(px);
        panel.y = static_cast<int32_t>(py);
        panel.w = static_cast<int32_t>(panelWidth);
        panel.h = static_cast<int32_t>(panelHeight);
        panel.pixels.assign(static_cast<size_t>(panel.w) * static_cast<size_t>(panel.h), kPanelBackground);
        const recomp::text::Canvas canvas{panel.pixels.data(), panel.w, panel.h};
        // A wrap width of 0 keeps the text on one line, as it was measured for the panel's width.
        canvas.Text(static_cast<float>(margin), static_cast<float>(margin), static_cast<float>(s), 0,
                    recomp::text::Color{255, 255, 255, 255}, line.text.c_str());
        panels.push_back(std::move(panel));
    }
    return panels;
}

void DrawHud(unsigned* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    for (const arcrun::HudBox& box : arcrun::Boxes()) DrawBox(pixels, width, height, box);
    for (const HudPanel& panel : HudPanels(width, height)) {
        for (int32_t i = 0; i < panel.h; ++i)
            std::memcpy(pixels + static_cast<size_t>(panel.y + i) * width + panel.x,
                        panel.pixels.data() + static_cast<size_t>(i) * panel.w, sizeof(uint32_t) * panel.w);
    }
}

}  // namespace port
