// The menu drawn over a picture: darkened picture, centred panel, title,
// rows with values, highlight, help or message, hint line. Every size grows
// in whole steps with the picture height.
#include <algorithm>
#include <cmath>
#include <string>

#include "port/menu/menu_text.h"
#include "port/menu/menu_widget.h"

namespace recomp {

namespace {

using text::Color;

constexpr Color kOn{110, 220, 120, 255};
constexpr Color kDim{160, 164, 176, 255};
constexpr Color kWhite{255, 255, 255, 255};

// The translator gets this sentence whole as its key, so confirmLabel and closeLabel have a part
// only in the hint built without a translator.
const char kHint[] = "Up/Down: choose   Left/Right or Enter or A: change   Esc: close";

struct Described {
    std::string label;
    std::string value;
    Color color = kWhite;
    std::string help;
};

// Each colour byte c of a pixel becomes c x keep / 255 + add (keep + add at
// most 255), with 255 in bits 24 to 31. Red and blue share one word as two
// 16-bit lanes; (x + 1 + (x >> 8)) >> 8 is x / 255 exactly for x up to
// 255 x 255.
inline uint32_t Blend(uint32_t px, uint32_t keep, uint32_t add) {
    uint32_t rb = (px & 0x00FF00FFu) * keep;
    uint32_t g = ((px >> 8) & 0xFFu) * keep;
    // A lane holds at most 65025 + 1 + 254 = 65280, so nothing carries from red into blue. The
    // inner mask keeps blue's low bits from sliding into the red lane. For c = 100 and keep = 215:
    // 21500 + 1 + 83 = 21584, and 21584 >> 8 = 84.
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = ((g + 1 + (g >> 8)) >> 8) & 0xFFu;
    return 0xFF000000u | (rb + (add | add << 16)) | (g + add) << 8;
}

// The whole picture at 105 / 255. Byte by byte in 16-bit lanes, which the
// compiler vectorises; the alpha bytes are overwritten after.
void Darken(uint32_t* pixels, size_t count) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (size_t i = 0, n = count * 4; i < n; ++i) {
        // The product is at most 255 x 105 = 26775, which fits 16 bits. A byte of 200 gives 21000,
        // then 21083 >> 8 = 82.
        const uint16_t x = uint16_t(bytes[i] * 105);
        bytes[i] = uint8_t((x + 1 + (x >> 8)) >> 8);
    }
    for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
}

// Applies f to the pixels of [x0, x1) x [y0, y1), truncated and clamped to
// the picture.
template <typename F>
void ForRect(unsigned* pixels, int w, int h, float fx0, float fy0, float fx1, float fy1, F&& f) {
    // Coordinates may lie outside the picture: the clamp leaves an empty loop when nothing is
    // visible. Rectangles that share an edge value truncate it alike, so they neither overlap nor
    // leave a seam.
    const int x0 = std::max(0, int(fx0)), x1 = std::min(w, int(fx1));
    const int y0 = std::max(0, int(fy0)), y1 = std::min(h, int(fy1));
    for (int y = y0; y < y1; ++y) {
        unsigned* line = pixels + size_t(y) * size_t(w);
        for (int x = x0; x < x1; ++x) line[x] = f(line[x]);
    }
}

// Drops the last UTF-8 character, never stepping before the first byte.
void DropLast(std::string& s) {
    // The string must not be empty, or the subtraction wraps round. Continuation bytes have 10 as
    // their top two bits, so the loop stops at the lead byte: a two-byte character goes as a
    // whole.
    size_t i = s.size() - 1;
    while (i > 0 && (uint8_t(s[i]) & 0xC0) == 0x80) --i;
    s.resize(i);
}

// Reads the live state for one row. Stale positions and unknown types leave the fields empty
// instead of indexing out of range. Draw calls this for all rows to measure the help and again for
// the visible ones, so the value and muted callbacks run more than once per picture.
Described Describe(const Menu& m, const Menu::Row& row) {
    Described d;
    using Row = Menu::Row;
    switch (row.type) {
    case Row::SaveState:
        d.label = "Save state";
        d.help = "Keeps the game as it is now in the slot.";
        break;
    case Row::LoadState:
        d.label = "Load state";
        d.help = "Goes back to the game kept in the slot.";
        break;
    case Row::Slot:
        d.label = "Slot";
        d.value = std::to_string(m.slot);
        d.help = "Left/Right: the slot (1-9) that Save state and Load state use.";
        break;
    case Row::Speed:
        // A row left from an earlier configuration is shown empty.
        if (m.speed < 0 || size_t(m.speed) >= m.speeds.size()) break;
        d.label = "Speed";
        d.value = m.speeds[size_t(m.speed)];
        d.color = m.speed != 0 ? kOn : kDim;
        d.help = m.speedHelp;
        break;
    case Row::Board:
        if (row.value >= m.rowCopies.size()) break;
        d.label = m.rowCopies[row.value].label;
        d.help = m.rowCopies[row.value].help;
        break;
    case Row::Quit:
        d.label = "Quit game";
        d.help = "Closes the game.";
        break;
    case Row::Resume:
        d.label = "Resume";
        d.help = "Back to the game.";
        break;
    case Row::Command:
        if (row.value >= m.commands.size()) break;
        d.label = m.commands[row.value].label;
        d.help = m.commands[row.value].help;
        break;
    case Row::Link: {
        d.label = row.text;
        const MenuPage* p = m.PageOf(row.text);
        d.help = p && !p->description.empty() ? p->description : row.text;
        int k = 0;
        // A page without an entry in pages is counted as if showCount were set. Features on its
        // sub-pages are not included. Two non-zero features give "2  >".
        if ((!p || p->showCount) && m.value) {
            for (size_t i = 0; i < m.features.size(); ++i)
                if (m.features[i].page == row.text && m.value(i) != 0) ++k;
        }
        d.value = k == 0 ? ">" : std::to_string(k) + "  >";
        d.color = k == 0 ? kDim : kOn;
        break;
    }
    case Row::Feature: {
        if (row.value >= m.features.size()) break;
        const MenuFeature& f = m.features[row.value];
        const int32_t v = m.value ? m.value(row.value) : 0;
        d.label = f.label;
        d.help = f.help;
        if (f.choices.empty())
            d.value = v != 0 ? "On" : "Off";
        else
            d.value = f.choices[size_t(std::clamp<int64_t>(v, 0, int64_t(f.choices.size()) - 1))];
        // The colour follows the stored value, not the clamped choice: a value of 7 with three
        // choices shows the last one in the kOn colour.
        d.color = v != 0 ? kOn : kDim;
        break;
    }
    case Row::Back: {
        d.label = "Back";
        const std::string parent = m.Parent(m.page);
        d.help = parent.empty() ? "To the first page (Left does the same)." : parent;
        break;
    }
    case Row::Sound: {
        if (!m.muted) break;
        const bool off = m.muted();
        d.label = "Sound";
        d.value = off ? "Muted" : "On";
        d.color = off ? kOn : kDim;
        d.help = "Switches the game's sound off and on.";
        break;
    }
    default:
        break;
    }
    // Translation comes last, so the lookups above compare untranslated names. The callback also
    // receives empty strings and composed values such as the count of a link.
    if (m.translate) {
        d.label = m.translate(d.label);
        d.value = m.translate(d.value);
        d.help = m.translate(d.help);
    }
    return d;
}

}  // namespace

// Paints from back to front, each step over the one before, and leaves the menu's state unchanged.
// It shows rows as the last Fill left them.
void Menu::Draw(unsigned int* pixels, int w, int h) const {
    if (rows.empty() || !pixels || w <= 0 || h <= 0) return;
    const text::Canvas canvas{pixels, w, h};
    // Heights below 600 give 1, 720 gives 2 and 1080 gives 3. The layout below is in units of t
    // pixels.
    const int ti = h < 300 ? 1 : h / 300;
    const float t = float(ti);
    const float p = 8 * t;
    const float PW = std::min(0.9f * float(w), 450 * t);
    const float TW = PW - 16 * t;

    const std::string hint =
        translate ? translate(kHint)
                  : "Up/Down: choose   Left/Right or " + confirmLabel + ": change   " + closeLabel + ": close";
    const int hintLines = text::LineCount(hint.c_str(), t, TW);

    // The help area fits the longest help of all rows, and at least three lines, so the panel
    // keeps its height as the cursor moves.
    int help = 3;
    int gaps = 0;
    for (const Row& r : rows) {
        help = std::max(help, text::LineCount(Describe(*this, r).help.c_str(), t, TW));
        gaps += r.groupStart ? 1 : 0;
    }
    const int msg = text::LineCount(message.c_str(), t, TW);
    const int bottom = std::max(help, msg);

    // Translating one known word shows whether the system font will be in use; rows then get a
    // minimum of 20 units instead of 15.
    const float m = translate && !text::IsPlain(translate("Menu").c_str()) ? 20.f : 15.f;
    // Units left for rows. At height 720, t is 2; with three help lines, one hint line and no gaps
    // that is 360 - 90 = 270, room for 18 rows of 15. If it falls below one row, V is still 1.
    const float A = float(h) / t - float(10 * bottom + 10 * hintLines + 50) - 9.f * float(gaps);
    const int n = int(rows.size());
    const int V = std::min(n, std::max(1, int(std::floor(A / m))));
    const float RH = std::min(24.f, std::max(m, A / float(V))) * t;
    // The fixed 50 units are the top margin 8, title 16, space 6, space under the rows 8, space
    // above the hint 4 and bottom margin 8. Changing one of these offsets below means changing
    // this sum and the 50 in A.
    const float PH = 50 * t + float(V) * RH + 9 * t * float(gaps) + 10 * t * float(bottom + hintLines);
    const float PX = (float(w) - PW) / 2;
    const float PY = (float(h) - PH) / 2;

    // Darken the whole picture, then the opaque panel.
    Darken(pixels, size_t(w) * size_t(h));
    ForRect(pixels, w, h, PX, PY, PX + PW, PY + PH, [](uint32_t) { return 0xFF000000u | 30u << 16 | 22u << 8 | 20u; });

    const std::string title = page.empty() ? "Menu" : page;
    canvas.Text(PX + p, PY + p, 2 * t, 0, kWhite, (translate ? translate(title) : title).c_str());

    if (V < n) {
        const std::string where = std::to_string(cursor + 1) + " / " + std::to_string(n);
        canvas.Text(PX + p + TW - text::TextWidth(where.c_str(), t), PY + p + 4 * t, t, 0, kDim, where.c_str());
    }

    // Keeps the cursor near the middle except at the ends. With 30 rows and V = 18, cursor 3
    // starts at 0, cursor 20 at 11 and cursor 28 at 12, the last full window.
    const int first = std::min(std::max(0, cursor - V / 2), n - V);
    float y = PY + p + 16 * t + 6 * t;
    Described chosen;
    for (int i = first; i < first + V; ++i) {
        const Row& row = rows[size_t(i)];
        // No separator goes above the first visible row. PH has counted all gaps, so a skipped one
        // leaves spare room in the panel.
        if (row.groupStart && i > first) {
            ForRect(pixels, w, h, PX + p, y + 4 * t, PX + p + TW, y + 5 * t,
                    [](uint32_t c) { return Blend(c, 185, 70); });
            y += 9 * t;
        }
        if (i == cursor)
            ForRect(pixels, w, h, PX + p / 2, y, PX + p / 2 + PW - p, y + RH,
                    [](uint32_t c) { return Blend(c, 215, 40); });
        Described d = Describe(*this, row);
        // Seven glyph rows at scale 2t are 14t high; they are centred, and descenders hang below.
        const float ly = y + (RH - 14 * t) / 2;
        canvas.Text(PX + p, ly, 2 * t, 0, kWhite, d.label.c_str());
        if (!d.value.empty()) {
            // The label keeps its full size and the value gets what is left. A value that does not
            // fit is tried at half size, then shortened with two dots. The size check in that loop
            // keeps DropLast off an empty string and ends it even when a long label leaves no
            // room.
            const float room = TW - text::TextWidth(d.label.c_str(), 2 * t) - 6 * t;
            const float right = PX + p + TW;
            const float wide = text::TextWidth(d.value.c_str(), 2 * t);
            if (wide <= room) {
                canvas.Text(right - wide, ly, 2 * t, 0, d.color, d.value.c_str());
            } else {
                std::string v = d.value;
                if (text::TextWidth(v.c_str(), t) > room) {
                    while (v.size() >= 2 && text::TextWidth((v + "..").c_str(), t) > room) DropLast(v);
                    v += "..";
                }
                canvas.Text(right - text::TextWidth(v.c_str(), t), ly + 4 * t, t, 0, d.color, v.c_str());
            }
        }
        // Moved only after drawing, so the help below needs no further Describe call.
        if (i == cursor) chosen = std::move(d);
        y += RH;
    }

    const float yb = y + p;
    if (!message.empty())
        canvas.Text(PX + p, yb, t, TW, kWhite, message.c_str());
    else
        canvas.Text(PX + p, yb, t, TW, kDim, chosen.help.c_str());
    // Placed by bottom, not by the length of the text above it, so the hint does not jump when a
    // short help replaces a long one.
    canvas.Text(PX + p, yb + 10 * t * float(bottom) + 4 * t, t, TW, kDim, hint.c_str());
}

}  // namespace recomp
