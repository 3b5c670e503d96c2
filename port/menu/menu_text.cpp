#include "port/menu/menu_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "port/platform/system_font.h"

namespace recomp::text {

// clang-format off
const uint8_t kFont[95 * kGlyphColumns] = {
    0x00, 0x00, 0x00, 0x00, 0x00,  // space
    0x00, 0x00, 0x5F, 0x00, 0x00,  // !
    0x00, 0x07, 0x00, 0x07, 0x00,  // "
    0x14, 0x7F, 0x14, 0x7F, 0x14,  // #
    0x24, 0x2A, 0x7F, 0x2A, 0x12,  // $
    0x23, 0x13, 0x08, 0x64, 0x62,  // %
    0x36, 0x49, 0x55, 0x22, 0x50,  // &
    0x00, 0x05, 0x03, 0x00, 0x00,  // '
    0x00, 0x1C, 0x22, 0x41, 0x00,  // (
    0x00, 0x41, 0x22, 0x1C, 0x00,  // )
    0x08, 0x2A, 0x1C, 0x2A, 0x08,  // *
    0x08, 0x08, 0x3E, 0x08, 0x08,  // +
    0x00, 0x50, 0x30, 0x00, 0x00,  // ,
    0x08, 0x08, 0x08, 0x08, 0x08,  // -
    0x00, 0x60, 0x60, 0x00, 0x00,  // .
    0x20, 0x10, 0x08, 0x04, 0x02,  // /
    0x3E, 0x51, 0x49, 0x45, 0x3E,  // 0
    0x00, 0x42, 0x7F, 0x40, 0x00,  // 1
    0x42, 0x61, 0x51, 0x49, 0x46,  // 2
    0x21, 0x41, 0x45, 0x4B, 0x31,  // 3
    0x18, 0x14, 0x12, 0x7F, 0x10,  // 4
    0x27, 0x45, 0x45, 0x45, 0x39,  // 5
    0x3C, 0x4A, 0x49, 0x49, 0x30,  // 6
    0x01, 0x71, 0x09, 0x05, 0x03,  // 7
    0x36, 0x49, 0x49, 0x49, 0x36,  // 8
    0x06, 0x49, 0x49, 0x29, 0x1E,  // 9
    0x00, 0x36, 0x36, 0x00, 0x00,  // :
    0x00, 0x56, 0x36, 0x00, 0x00,  // ;
    0x08, 0x14, 0x22, 0x41, 0x00,  // <
    0x14, 0x14, 0x14, 0x14, 0x14,  // =
    0x00, 0x41, 0x22, 0x14, 0x08,  // >
    0x02, 0x01, 0x51, 0x09, 0x06,  // ?
    0x32, 0x49, 0x79, 0x41, 0x3E,  // @
    0x7E, 0x11, 0x11, 0x11, 0x7E,  // A
    0x7F, 0x49, 0x49, 0x49, 0x36,  // B
    0x3E, 0x41, 0x41, 0x41, 0x22,  // C
    0x7F, 0x41, 0x41, 0x22, 0x1C,  // D
    0x7F, 0x49, 0x49, 0x49, 0x41,  // E
    0x7F, 0x09, 0x09, 0x09, 0x01,  // F
    0x3E, 0x41, 0x49, 0x49, 0x7A,  // G
    0x7F, 0x08, 0x08, 0x08, 0x7F,  // H
    0x00, 0x41, 0x7F, 0x41, 0x00,  // I
    0x20, 0x40, 0x41, 0x3F, 0x01,  // J
    0x7F, 0x08, 0x14, 0x22, 0x41,  // K
    0x7F, 0x40, 0x40, 0x40, 0x40,  // L
    0x7F, 0x02, 0x0C, 0x02, 0x7F,  // M
    0x7F, 0x04, 0x08, 0x10, 0x7F,  // N
    0x3E, 0x41, 0x41, 0x41, 0x3E,  // O
    0x7F, 0x09, 0x09, 0x09, 0x06,  // P
    0x3E, 0x41, 0x51, 0x21, 0x5E,  // Q
    0x7F, 0x09, 0x19, 0x29, 0x46,  // R
    0x46, 0x49, 0x49, 0x49, 0x31,  // S
    0x01, 0x01, 0x7F, 0x01, 0x01,  // T
    0x3F, 0x40, 0x40, 0x40, 0x3F,  // U
    0x1F, 0x20, 0x40, 0x20, 0x1F,  // V
    0x3F, 0x40, 0x38, 0x40, 0x3F,  // W
    0x63, 0x14, 0x08, 0x14, 0x63,  // X
    0x07, 0x08, 0x70, 0x08, 0x07,  // Y
    0x61, 0x51, 0x49, 0x45, 0x43,  // Z
    0x00, 0x7F, 0x41, 0x41, 0x00,  // [
    0x02, 0x04, 0x08, 0x10, 0x20,  // backslash
    0x00, 0x41, 0x41, 0x7F, 0x00,  // ]
    0x04, 0x02, 0x01, 0x02, 0x04,  // ^
    0x40, 0x40, 0x40, 0x40, 0x40,  // _
    0x00, 0x01, 0x02, 0x04, 0x00,  // `
    0x20, 0x54, 0x54, 0x54, 0x78,  // a
    0x7F, 0x48, 0x44, 0x44, 0x38,  // b
    0x38, 0x44, 0x44, 0x44, 0x20,  // c
    0x38, 0x44, 0x44, 0x48, 0x7F,  // d
    0x38, 0x54, 0x54, 0x54, 0x18,  // e
    0x08, 0x7E, 0x09, 0x01, 0x02,  // f
    0x18, 0xA4, 0xA4, 0xA4, 0x7C,  // g
    0x7F, 0x08, 0x04, 0x04, 0x78,  // h
    0x00, 0x44, 0x7D, 0x40, 0x00,  // i
    0x40, 0x80, 0x84, 0x7D, 0x00,  // j
    0x7F, 0x10, 0x28, 0x44, 0x00,  // k
    0x00, 0x41, 0x7F, 0x40, 0x00,  // l
    0x7C, 0x04, 0x18, 0x04, 0x78,  // m
    0x7C, 0x08, 0x04, 0x04, 0x78,  // n
    0x38, 0x44, 0x44, 0x44, 0x38,  // o
    0xFC, 0x24, 0x24, 0x24, 0x18,  // p
    0x18, 0x24, 0x24, 0x24, 0xFC,  // q
    0x7C, 0x08, 0x04, 0x04, 0x08,  // r
    0x48, 0x54, 0x54, 0x54, 0x20,  // s
    0x04, 0x3F, 0x44, 0x40, 0x20,  // t
    0x3C, 0x40, 0x40, 0x20, 0x7C,  // u
    0x1C, 0x20, 0x40, 0x20, 0x1C,  // v
    0x3C, 0x40, 0x30, 0x40, 0x3C,  // w
    0x44, 0x28, 0x10, 0x28, 0x44,  // x
    0x1C, 0xA0, 0xA0, 0xA0, 0x7C,  // y
    0x44, 0x64, 0x54, 0x4C, 0x44,  // z
    0x00, 0x08, 0x36, 0x41, 0x00,  // {
    0x00, 0x00, 0x7F, 0x00, 0x00,  // |
    0x00, 0x41, 0x36, 0x08, 0x00,  // }
    0x08, 0x04, 0x08, 0x10, 0x08,  // ~
};
// clang-format on

namespace {

// A pixel coordinate from a float expression: truncated toward zero and kept
// within [0, limit], decided in floating point so no value (NaN, infinities,
// huge numbers) reaches an undefined conversion.
int32_t Clip(double v, int32_t limit) {
    if (!(v > 0)) return 0;
    if (v >= limit) return limit;
    return static_cast<int32_t>(v);
}

inline void Blend(uint32_t& pixel, uint32_t color, uint32_t weight) {
    // The two ends of the rule need no division.
    if (weight == 255) {
        pixel = 0xFF000000u | (color & 0xFFFFFFu);
        return;
    }
    if (weight == 0) {
        pixel |= 0xFF000000u;
        return;
    }
    const uint32_t keep = 255 - weight;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (color >> shift) & 0xFF;
        const uint32_t o = (pixel >> shift) & 0xFF;
        out |= ((c * weight + o * keep) / 255) << shift;
    }
    pixel = out;
}

uint32_t Word(Color c) {
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
}

// Characters a line holds: wrapWidth / (6 x scale) truncated, at least 1;
// the whole text when not wrapping.
size_t CharactersPerLine(float scale, float wrapWidth, size_t length) {
    if (!(wrapWidth > 0)) return length ? length : 1;
    const double q = static_cast<double>(wrapWidth / (kCellWidth * scale));
    if (!(q >= 1)) return 1;
    if (q >= static_cast<double>(length)) return length ? length : 1;
    return static_cast<size_t>(q);
}

// The built-in font's line breaking, one line per call: the line is
// [start, start + size); the spaces after it are skipped. Breaks at the last
// space within reach, else cuts hard after n bytes. Drawing and the menu's
// line count both walk the lines with this.
struct PlainLines {
    const char* text;
    size_t length;
    size_t n;
    size_t pos = 0;

    bool Next(size_t& start, size_t& size) {
        if (pos >= length) return false;
        start = pos;
        size_t end;
        if (length - pos <= n) {
            end = length;
        } else {
            end = pos + n;  // hard cut unless a space is found
            for (size_t k = n; k >= 1; --k) {
                if (text[pos + k] == ' ') {
                    end = pos + k;
                    break;
                }
            }
        }
        size = end - start;
        pos = end;
        while (pos < length && text[pos] == ' ') ++pos;
        return true;
    }
};

void DrawGlyphs(const Canvas& c, float x, float top, float scale, uint32_t color, uint32_t alpha, const char* s,
                size_t size) {
    float pen = x;
    for (size_t b = 0; b < size; ++b, pen += kCellWidth * scale) {
        const unsigned char ch = static_cast<unsigned char>(s[b]);
        const uint8_t* glyph = kFont + ((ch >= 32 && ch <= 126) ? ch - 32 : '?' - 32) * kGlyphColumns;
        if (!(pen < static_cast<float>(c.width)) && scale >= 0) break;  // the rest of the line is off to the right
        for (int i = 0; i < kGlyphColumns; ++i) {
            const uint8_t bits = glyph[i];
            if (!bits) continue;
            const int32_t x0 = Clip(std::trunc(pen + i * scale), c.width);
            const int32_t x1 = Clip(std::trunc(pen + i * scale + scale), c.width);
            if (x0 >= x1) continue;
            for (int j = 0; j < 8; ++j) {
                if (!((bits >> j) & 1)) continue;
                const int32_t y0 = Clip(std::trunc(top + j * scale), c.height);
                const int32_t y1 = Clip(std::trunc(top + j * scale + scale), c.height);
                for (int32_t y = y0; y < y1; ++y) {
                    uint32_t* row = c.pixels + static_cast<size_t>(y) * static_cast<size_t>(c.width);
                    for (int32_t px = x0; px < x1; ++px) Blend(row[px], color, alpha);
                }
            }
        }
    }
}

// The system font's em size for a scale: max(8, round(8 x scale)), halves
// away from zero.
int PixelHeight(float scale) {
    const double h = std::round(8.0 * static_cast<double>(scale));
    if (!(h > 8)) return 8;
    if (h > 1 << 20) return 1 << 20;  // the font layer caps it further
    return static_cast<int>(h);
}

// The layout width: trunc(wrapWidth) when wrapping, -1 for one line.
int WrapPixels(float wrapWidth) {
    if (!(wrapWidth > 0)) return -1;
    if (wrapWidth >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int>(wrapWidth);
}

// Largest window worth asking for: the canvas plus a pixel on each side
// that a fractional position can pull in.
int WindowStart(double offset) { return static_cast<int>(std::max(0.0, std::min(std::floor(-offset) - 1, 2e9))); }

void DrawSystem(const Canvas& c, float x, float y, float scale, float wrapWidth, Color color, const char* text) {
    const std::u16string wide = Utf8Wide(text);
    if (wide.empty()) return;
    const double dx = x, dy = y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // Bitmap column cx lands on trunc(x + cx) .. trunc(x + cx + 1): only the
    // columns and rows that can reach the canvas are rendered.
    const int left = WindowStart(dx), top = WindowStart(dy);
    const double right = std::ceil(c.width - dx) + 1, bottom = std::ceil(c.height - dy) + 1;
    if (!(right > left) || !(bottom > top)) return;
    const int w = static_cast<int>(std::min(right - left, double(c.width) + 3));
    const int h = static_cast<int>(std::min(bottom - top, double(c.height) + 3));
    port::platform::Rendering r;
    if (!port::platform::RenderText(wide, PixelHeight(scale), WrapPixels(wrapWidth), left, top, w, h, r)) return;
    const uint32_t word = Word(color);
    for (int row = 0; row < r.height; ++row) {
        const double py = dy + (r.top + row);
        const int32_t y0 = Clip(std::trunc(py), c.height), y1 = Clip(std::trunc(py + 1), c.height);
        if (y0 >= y1) continue;
        const uint8_t* cov = r.coverage.data() + static_cast<size_t>(row) * r.width;
        for (int col = 0; col < r.width; ++col) {
            if (!cov[col]) continue;
            const double px = dx + (r.left + col);
            const int32_t x0 = Clip(std::trunc(px), c.width), x1 = Clip(std::trunc(px + 1), c.width);
            const uint32_t weight = cov[col] * uint32_t(color.alpha) / 255;
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int32_t xx = x0; xx < x1; ++xx)
                    Blend(c.pixels[static_cast<size_t>(yy) * static_cast<size_t>(c.width) + xx], word, weight);
        }
    }
}

}  // namespace

bool IsPlain(const char* text) {
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

void Canvas::Text(float x, float y, float scale, float wrapWidth, Color color, const char* text) const {
    if (!text || !*text || !pixels || width <= 0 || height <= 0) return;
    if (!IsPlain(text)) {
        DrawSystem(*this, x, y, scale, wrapWidth, color, text);
        return;
    }
    const size_t length = std::strlen(text);
    PlainLines lines{text, length, CharactersPerLine(scale, wrapWidth, length)};
    const uint32_t word = Word(color);
    size_t start = 0, size = 0;
    for (int m = 0; lines.Next(start, size); ++m) {
        const float top = y + static_cast<float>(kLineHeight * m) * scale;
        if (scale > 0 && !(top < static_cast<float>(height))) break;  // later lines are lower still
        DrawGlyphs(*this, x, top, scale, word, color.alpha, text + start, size);
    }
}

float TextWidth(const char* text, float scale) {
    if (!text || !*text) return 0;
    if (IsPlain(text)) return static_cast<float>(kCellWidth * std::strlen(text)) * scale;
    const std::u16string wide = Utf8Wide(text);
    port::platform::TextBox box;
    port::platform::MeasureText(wide, PixelHeight(scale), -1, box);
    return static_cast<float>(box.width);
}

Extent UnicodeExtent(const char* text, float scale, float wrapWidth) {
    Extent e;
    if (!text || !*text) return e;
    const std::u16string wide = Utf8Wide(text);
    port::platform::TextBox box;
    port::platform::MeasureText(wide, PixelHeight(scale), WrapPixels(wrapWidth), box);
    e.width = box.width;
    e.height = box.height;
    return e;
}

int LineCount(const char* text, float scale, float wrapWidth) {
    if (!text || !*text) return 0;
    if (!IsPlain(text)) {
        if (!(scale > 0)) return 1;  // no line height to divide by
        const double lines = std::ceil(UnicodeExtent(text, scale, wrapWidth).height / (10.0 * scale));
        if (!(lines > 1)) return 1;
        if (lines > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        return static_cast<int>(lines);
    }
    const size_t length = std::strlen(text);
    PlainLines lines{text, length, CharactersPerLine(scale, wrapWidth, length)};
    int count = 0;
    size_t start, size;
    while (lines.Next(start, size) && count < std::numeric_limits<int>::max()) ++count;
    return count;
}

std::u16string Utf8Wide(const char* text) {
    std::u16string out;
    if (!text) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const size_t n = std::strlen(text);
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        char32_t cp;
        size_t need;
        char32_t min;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F, need = 1, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F, need = 2, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07, need = 3, min = 0x10000;
        } else {
            out.push_back(0xFFFD);  // a stray continuation or an invalid lead byte
            ++i;
            continue;
        }
        // A malformed sequence is the longest valid prefix: one U+FFFD for it,
        // and the byte that broke it starts afresh.
        size_t k = 1;
        bool ok = true;
        for (; k <= need; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            const unsigned char c = s[i + k];
            if (k == 1 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) ||
                           (b == 0xF4 && c > 0x8F))) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok || cp < min) {
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += need + 1;
    }
    return out;
}

}  // namespace recomp::text
