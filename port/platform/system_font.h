#pragma once
// The system font behind non-ASCII text: a Japanese-capable gothic face laid
// out and rasterised without anti-aliasing. This is the one place that knows
// the font engine; callers see only measured sizes and coverage bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The part of a laid-out text that a caller can show.
struct Rendering {
    TextBox box;  // the whole layout, as MeasureText gives it
    // The window asked for, clipped to the box: coverage bytes, 0 or 255
    // (white on black), `width` x `height` of them, row after row, for the
    // box's columns from `left` and rows from `top`.
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};

// Lays the text out as MeasureText does and renders the part of it inside
// [left, left + width) x [top, top + height). Rendering only what can be
// shown keeps memory bounded by the caller's picture, whatever the text.
// Returns false, with an empty rendering, when no face is available.
bool RenderText(std::u16string_view text, int pixelHeight, int wrapWidth, int left, int top, int width,
                int height, Rendering& out);

// True when the face has a glyph for every character of the text (line
// feeds and other controls excepted); false without a face.
bool CanShow(std::u16string_view text);

// The font file in use, found on first need and kept for the process;
// empty when none was found.
const std::string& FontFile();

// The family looked up, and the package that provides it.
inline constexpr const char* kFontFamily = "IPAGothic";
inline constexpr const char* kFontPackage = "fonts-ipafont-gothic";

}  // namespace port::platform
