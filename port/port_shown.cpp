// The picture the player sees: the board's picture with the HUD and, while
// the game is stopped or slowed, a status line near the bottom; and the
// enlarged copy the menu is drawn over.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port/menu/hud.h"
#include "port/menu/menu_text.h"
#include "port/native_port.h"

namespace port {

namespace {

constexpr int kRows = arcrun::Machine::kPictureLines;
constexpr int kPanelTop = 211, kPanelRows = 12, kTextTop = 213;
constexpr uint32_t kPanel[3] = {20, 22, 30};
constexpr uint32_t kPanelWeight = 220;

}  // namespace

void Port::Shown(std::vector<uint32_t>& out) const {
    const arcrun::Machine& m = *machine;
    const int w = m.pitch;
    out.assign(m.picture.begin(), m.picture.begin() + size_t(w) * kRows);
    DrawHud(out.data(), w, kRows);

    char text[64];
    if (paused)
        std::snprintf(text, sizeof text, "STOPPED  frame %llu", (unsigned long long)frame);
    else if (menu.SlowBy() >= 2)
        std::snprintf(text, sizeof text, "SPEED 1/%d", menu.SlowBy());
    else
        return;

    // Always ASCII, so the built-in font's 6-pixel cells give the width.
    const float f = 6.0f * float(std::strlen(text));
    const float mid = (float(w) - f) / 2.0f;
    const int from = std::max(0, int(mid - 3.0f));
    const int to = std::min(w, int(mid + f + 3.0f));
    for (int y = kPanelTop; y < kPanelTop + kPanelRows; ++y) {
        uint32_t* row = out.data() + size_t(y) * w;
        for (int x = from; x < to; ++x) {
            uint32_t p = row[x], blended = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p >> (8 * c)) & 0xFF;
                blended |= ((v * (255 - kPanelWeight) + kPanel[c] * kPanelWeight) / 255) << (8 * c);
            }
            row[x] = blended;
        }
    }
    const recomp::text::Canvas canvas{out.data(), w, kRows};
    canvas.Text(mid, float(kTextTop), 1.0f, 0.0f, {255, 255, 255, 255}, text);
}

void Port::MenuPicture(std::vector<uint32_t>& out, unsigned& width, unsigned& height) const {
    std::vector<uint32_t> shown;
    Shown(shown);
    const unsigned w = unsigned(machine->pitch);
    width = w * 896 / 384;
    height = 672;
    out.resize(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y) {
        const uint32_t* src = shown.data() + size_t(y / 3) * w;
        uint32_t* dst = out.data() + size_t(y) * width;
        for (unsigned x = 0; x < width; ++x) dst[x] = src[x * w / width];
    }
}

}  // namespace port
