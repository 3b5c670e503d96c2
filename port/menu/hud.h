#pragma once
// The HUD over the board's picture: the published boxes blended and framed,
// then each text line as a small opaque panel of white text on dark grey.
#include <cstdint>
#include <vector>

namespace port {

// One rendered text line, placed inside the picture.
struct HudPanel {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> pixels;  // w x h, row after row
};

// Draws arcrun::Boxes() and arcrun::Hud() onto a picture of width x height
// pixels (rows of exactly `width` pixels).
void DrawHud(unsigned* pixels, int width, int height);

// Renders and places the current HUD lines for a picture of that size, in
// list order, leaving out lines that cannot be shown.
std::vector<HudPanel> HudPanels(int width, int height);

}  // namespace port
