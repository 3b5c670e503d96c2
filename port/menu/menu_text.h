#pragma once
// UTF-8 text on 32-bit pictures. Plain 7-bit text uses the built-in 5 x 8
// font, drawn in blocks of scale x scale pixels without allocating; any text
// with a byte of 0x80 or above goes whole to the system font.
#include <cstddef>
#include <cstdint>
#include <string>

namespace recomp::text {

// Bytes in pixel order, so the colour travels as one 32-bit word with red in
// bits 0-7 and alpha (the blend weight) in bits 24-31.
struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A picture the text is drawn on; it does not own the pixels.
struct Canvas {
    uint32_t* pixels = nullptr;  // rows of exactly `width` pixels
    int32_t width = 0;
    int32_t height = 0;

    // Draws NUL-terminated UTF-8 text with its top-left corner at (x, y).
    // wrapWidth > 0 breaks it into lines that fit; 0 or less keeps one line.
    // Nothing outside the canvas is touched.
    void Text(float x, float y, float scale, float wrapWidth, Color color, const char* text) const;
};

// Width of the text on one line at that scale.
float TextWidth(const char* text, float scale);

struct Extent {
    int32_t width = 1;
    int32_t height = 1;
};

// Width and height (each at least 1) as the system font lays the text out,
// whatever the text holds; wrapped when wrapWidth > 0.
Extent UnicodeExtent(const char* text, float scale, float wrapWidth);

// UTF-16 code units of UTF-8 text; each malformed sequence becomes U+FFFD.
std::u16string Utf8Wide(const char* text);

// Lines the menu counts for a text at scale `scale` wrapped to wrapWidth:
// 0 for empty text, the lines Canvas::Text draws for 7-bit text, and
// max(1, ceil(height / (10 x scale))) of the system font's extent otherwise.
int LineCount(const char* text, float scale, float wrapWidth);

// Glyphs for the bytes 32 to 126: five column bytes each, leftmost first,
// bit 0 the top row; row 7 carries only descenders.
inline constexpr int kGlyphColumns = 5;
inline constexpr int kCellWidth = 6;
inline constexpr int kLineHeight = 10;
extern const uint8_t kFont[95 * kGlyphColumns];

// True when every byte is below 0x80, so the built-in font draws the text.
bool IsPlain(const char* text);

}  // namespace recomp::text
