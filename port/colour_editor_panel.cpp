// The colour editor's panel: 13 rows of settings, the edited line's colours,
// the edited colour large beside the game's and the copied one, help and a
// status line, at the right edge of the picture.
#include "port/colour_editor_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "board/machine.h"
#include "game/colour_editor.h"
#include "game/colours.h"
#include "game/game.h"
#include "port/menu/menu_text.h"

namespace arcrun::colours {
namespace {

// The order is fixed by the row numbers in Draw: its switch, the bar arithmetic for rows 7 to 9
// and the help text for rows 10 and 12.
constexpr const char* kRowNames[13] = {"Character", "Background", "Size", "Animation", "Set", "Line", "Colour",
                                       "Red", "Green", "Blue", "Random colours", "Save set", "Load"};

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kCursor{64, 70, 110}, kBright{255, 255, 255}, kDim{150, 150, 170}, kBarBack{50, 52, 64};
constexpr Rgb kBars[3] = {{230, 60, 60}, {60, 200, 80}, {70, 110, 240}};

// Widens each 4-bit level to 8 bits by multiplying by 17, so that 0 stays 0, 8 becomes 136 and 15
// becomes exactly 255.
Rgb Of12(uint16_t rgb) {
    return {uint8_t(((rgb >> 8) & 15) * 17), uint8_t(((rgb >> 4) & 15) * 17), uint8_t((rgb & 15) * 17)};
}

// Borrows the machine's picture: pixels and canvas point at the same memory, so fills and text
// land on top of each other in call order.
struct Panel {
    uint32_t* pixels;
    int width;  // W: the picture's row length
    recomp::text::Canvas canvas;

    void Fill(int x, int y, int w, int h, Rgb c) const {
        // Red sits in the lowest byte and alpha in the highest; the blend in Draw takes pixels
        // apart in the same order.
        const uint32_t v = 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
        // The rectangle is cut to the picture on all four sides, so callers may pass one that
        // sticks out.
        for (int row = std::max(y, 0); row < std::min(y + h, Machine::kPictureLines); ++row)
            for (int col = std::max(x, 0); col < std::min(x + w, width); ++col) pixels[row * width + col] = v;
    }
    void Text(int x, int y, Rgb c, const char* text) const {
        canvas.Text(float(x), float(y), 1.0f, 0.0f, {c.r, c.g, c.b, 255}, text);
    }
    void Right(int y, Rgb c, const char* text) const {
        const int w = std::max(1, int(recomp::text::TextWidth(text, 1.0f)));
        Text(width - 10 - w, y, c, text);
    }
};

}  // namespace

// The character is checked here because Draw hands it to the name and colour lookups as it is.
void EditorFrame(Machine& machine) {
    if (Editor().active && Editor().character >= 0) Draw(machine);
}

void Draw(Machine& machine) {
    const EditorState& g = Editor();
    const Description& d = TheDescription();
    const int W = machine.pitch;
    // The panel starts at column W - 144, which would be negative in a narrower picture, and the
    // blend below writes its pixels without the clipping that Fill does. A buffer shorter than the
    // full picture is refused for the same reason.
    if (W < 144 || machine.picture.size() < size_t(W) * Machine::kPictureLines) return;
    const Panel p{machine.picture.data(), W, {machine.picture.data(), W, Machine::kPictureLines}};

    // 1. Background, blended.
    for (int row = 4; row <= 219; ++row)
        for (int col = W - 144; col <= W - 5; ++col) {
            uint32_t& px = p.pixels[row * W + col];
            // The picture keeps 20 parts in 255 and the panel's dark tone gets 235, so the picture
            // only shimmers through: a red of 255 becomes (5100 + 4230) / 255 = 36, and a red of 0
            // becomes 16.
            const uint32_t r = ((px & 0xFF) * 20 + 18 * 235) / 255;
            const uint32_t gr = ((px >> 8 & 0xFF) * 20 + 20 * 235) / 255;
            const uint32_t b = ((px >> 16 & 0xFF) * 20 + 30 * 235) / 255;
            px = 0xFF000000u | b << 16 | gr << 8 | r;
        }
    // 2. Title.
    p.Text(W - 138, 8, kBright, "COLOUR EDITOR");

    // 3. Rows.
    const uint16_t edited = Colour(g.character, g.set, g.line, g.colour);
    for (int r = 0; r < 13; ++r) {
        // Rows are 10 pixels apart, from y = 19 to y = 139; the last highlight ends at 147, just
        // above the swatches that start at 151.
        const int y = 19 + 10 * r;
        const bool cursor = r == g.row;
        if (cursor) p.Fill(W - 142, y - 1, 136, 10, kCursor);
        const Rgb text = cursor ? kBright : kDim;
        p.Text(W - 138, y, text, kRowNames[r]);
        // A case that leaves this empty draws no value, as rows 10 and 11 do without the cursor.
        char value[32] = "";
        switch (r) {
        case 0: std::snprintf(value, sizeof value, "%s", Name(g.character)); break;
        case 1: std::snprintf(value, sizeof value, "%s", ChoiceName("model_background", d.backgroundNames).c_str()); break;
        case 2: std::snprintf(value, sizeof value, "%s", ChoiceName("model_size", {}).c_str()); break;
        case 3: {
            // Value 0, a value outside the list and a missing name all show as "Standing".
            const int v = FeatureValue("colours_animation");
            const auto& names = AnimationNames();
            std::snprintf(value, sizeof value, "%s",
                          v > 0 && size_t(v) < names.size() && names[size_t(v)] ? names[size_t(v)] : "Standing");
            break;
        }
        case 4:
            std::snprintf(value, sizeof value, "%s",
                          size_t(g.set) < d.setNames.size() && d.setNames[size_t(g.set)] ? d.setNames[size_t(g.set)]
                                                                                         : "");
            break;
        case 5:
            if (size_t(g.line) < d.lineNames.size() && d.lineNames[size_t(g.line)])
                std::snprintf(value, sizeof value, "%s", d.lineNames[size_t(g.line)]);
            else if (g.line == 0)
                std::snprintf(value, sizeof value, "Body");
            else
                std::snprintf(value, sizeof value, "Effect %d", g.line);
            break;
        // Colours count from 0 inside the editor and from 1 on screen.
        case 6: std::snprintf(value, sizeof value, "%d", g.colour + 1); break;
        case 7:
        case 8:
        case 9: {
            // Rows 7, 8 and 9 shift by 8, 4 and 0 bits to reach red, green and blue: 0xF80 gives
            // 15, 8 and 0.
            const int level = (edited >> ((9 - r) * 4)) & 15;
            p.Fill(W - 92, y + 1, 64, 6, kBarBack);
            // The bar is 4 pixels wide at level 0, so it never vanishes, and fills the whole 64 at
            // level 15.
            p.Fill(W - 92, y + 1, level * 4 + 4, 6, kBars[r - 7]);
            std::snprintf(value, sizeof value, "%d", level);
            break;
        }
        case 10:
        case 11:
            if (cursor) std::snprintf(value, sizeof value, "< >");
            break;
        case 12:
            // loadIndex counts from 1, with 0 for no set chosen, hence the - 1 when indexing and
            // the <= in the range check.
            if (g.loadIndex > 0 && size_t(g.loadIndex) <= g.savedSets.size())
                std::snprintf(value, sizeof value, "%s",
                              ShortName(g.savedSets[size_t(g.loadIndex - 1)], 15).c_str());
            else if (cursor)
                std::snprintf(value, sizeof value, "%s", g.savedSets.empty() ? "none saved" : "< >");
            break;
        }
        if (value[0]) p.Right(y, text, value);
    }

    // 4. The edited line's colours 0 to 14.
    for (int k = 0; k < 15; ++k) {
        const int x = W - 138 + 8 * k;
        const Rgb c = Of12(Colour(g.character, g.set, g.line, k));
        // Swatches are 7 wide at a step of 8. The white frame is 9 wide and takes just the free
        // column on either side, so it covers no neighbour; the black ring keeps it apart from a
        // light colour.
        if (k == g.colour) {
            p.Fill(x - 1, 151, 9, 10, kBright);
            p.Fill(x, 152, 7, 8, {0, 0, 0});
            p.Fill(x + 1, 153, 5, 6, c);
        } else {
            p.Fill(x, 152, 7, 8, c);
        }
    }
    // 5. The edited colour large, with its value.
    const Rgb big = Of12(edited);
    p.Fill(W - 138, 164, 26, 18, big);
    // Holds exactly "#", six digits and the closing zero. Since levels are multiples of 17, each
    // pair repeats one digit: 0xF80 prints as #FF8800.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", big.r, big.g, big.b);
    p.Text(W - 106, 165, kBright, hex);
    // 6. The game's colour and the copied one.
    p.Text(W - 106, 175, kDim, "game");
    p.Fill(W - 80, 175, 10, 8, Of12(GameColour(g.character, g.set, g.line, g.colour)));
    // A negative value means that nothing has been copied, and the swatch is left out.
    if (g.copied >= 0) {
        p.Text(W - 64, 175, kDim, "copy");
        p.Fill(W - 38, 175, 10, 8, Of12(uint16_t(g.copied)));
    }
    // 7. Help.
    const char* help1 = "Arrows: choose/change";
    const char* help2 = "LP copy  MP paste";
    const char* third = "HP game's colour";
    // The first match wins: the load row replaces all three lines, an undo on offer comes next,
    // and the hint for row 10 shows only when there is nothing to undo. The third line appears
    // only while the status line has neither a message nor "Saving..." to show.
    if (g.row == 12) {
        help1 = "Left/Right: try one";
        help2 = "LP load it  MK delete";
        third = "Up/Down: put it back";
    } else if (g.canUndo) {
        third = "HK undo random";
    } else if (g.row == 10) {
        third = "LK twice: random";
    }
    p.Text(W - 138, 186, kDim, help1);
    p.Text(W - 138, 196, kDim, help2);
    // 8. Status line.
    if (g.messageFrames > 0)
        p.Text(W - 138, 206, kBright, g.message.c_str());
    else if (g.sinceChange < 0)
        p.Text(W - 138, 206, kDim, third);
    else
        p.Text(W - 138, 206, kDim, "Saving...");
}

}  // namespace arcrun::colours
