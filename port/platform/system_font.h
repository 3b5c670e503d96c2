#pragma once
// The system font behind non-ASCII text: a Japanese-capable gothic face laid
// out and rasterised without anti-aliasing. This is the one place that knows
// the font engine; callers see only measured sizes and coverage bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace port::platform {

struct TextBox {
    int32_t width = 1;   // widest line in whole-pixel advances, at least 1
    int32_t height = 1;  // lines x line height, at least 1
};

// Lays the UTF-16 text out at `pixelHeight` (the em size in pixels). With
// wrapWidth >= 0 the text is broken into lines of at most that many pixels
// (at spaces and between CJK characters; a word too wide stays whole and
// widens the box) and a line feed ends a line; with wrapWidth < 0 it is one
// line and a line feed takes no room. Returns false, with a 1 x 1 box, when
// no face is available.
bool MeasureText(std::u16string_view text, int pixelHeight, int wrapWidth, TextBox& box);

// Renders the window [left, left + width) x [top, top + height) of the same
// layout, white on black: one byte a pixel, 0 or 255, row after row. Asking
// for a window rather than the whole box keeps memory bounded by what the
// caller can show. Returns false, with the window all 0, without a face.
bool RenderText(std::u16string_view text, int pixelHeight, int wrapWidth, int left, int top,
                int width, int height, uint8_t* coverage);

// The font file in use, found on first need and kept for the process;
// empty when none was found.
const std::string& FontFile();

// The family looked up, and the package that provides it.
inline constexpr const char* kFontFamily = "IPAGothic";
inline constexpr const char* kFontPackage = "fonts-ipafont-gothic";

}  // namespace port::platform
