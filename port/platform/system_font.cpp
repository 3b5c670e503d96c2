#include "port/platform/system_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace port::platform {

namespace {

// Glyphs are loaded hinted for monochrome output, the way a non-antialiased
// system text call draws them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO;

// Beyond this em size a glyph is larger than any picture the port shows;
// the cap keeps the engine's fixed-point sizes in range.
constexpr int kMaxPixelHeight = 2048;

// Bitmaps one call keeps while laying out; glyphs past it (only huge sizes
// or texts of thousands of distinct characters) are rendered again when drawn.
constexpr size_t kKeptBitmapBytes = 4 << 20;

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    int size = 0;  // em size currently set on the face
};

bool FindFontFile(std::string& path, int& index, std::string& error) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        error = "fontconfig could not be initialised";
        return false;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
    bool found = false;
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match) {
            // fontconfig always answers with some font; only the family asked
            // for has the Japanese glyphs and metrics the menus rely on.
            FcChar8* family = nullptr;
            bool familyMatches = false;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
                if (std::strcmp(reinterpret_cast<const char*>(family), kFontFamily) == 0) familyMatches = true;
            }
            FcChar8* file = nullptr;
            if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                path = reinterpret_cast<const char*>(file);
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                found = true;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    if (!found) error = std::string("no ") + kFontFamily + " font found (install " + kFontPackage + ")";
    return found;
}

// Opened once on first need and kept, as the system keeps its fonts.
Face* TheFace() {
    static Face* face = []() -> Face* {
        std::string path, error;
        int index = 0;
        if (!FindFontFile(path, index, error)) {
            std::fprintf(stderr, "text: %s; non-ASCII text is not drawn\n", error.c_str());
            return nullptr;
        }
        auto* f = new Face;
        if (FT_Init_FreeType(&f->library) != 0 ||
            FT_New_Face(f->library, path.c_str(), index, &f->face) != 0) {
            std::fprintf(stderr, "text: cannot open font %.200s; non-ASCII text is not drawn\n", path.c_str());
            if (f->library) FT_Done_FreeType(f->library);
            delete f;
            return nullptr;
        }
        f->file = path;
        return f;
    }();
    return face;
}

bool SetSize(Face& f, int pixelHeight) {
    int size = std::clamp(pixelHeight, 1, kMaxPixelHeight);
    if (f.size == size) return true;
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(size)) != 0) return false;
    f.size = size;
    return true;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\u3000'; }

bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r'; }

// Characters that stand as words of their own: a line may break before or
// after each of them.
bool IsCjk(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) ||  // CJK punctuation, hiragana, katakana
           (c >= 0x31F0 && c <= 0x31FF) ||  // katakana extensions
           (c >= 0x3400 && c <= 0x4DBF) ||  // ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width and half-width forms
           (c >= 0x20000 && c <= 0x3FFFF);  // ideographs beyond the first plane
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::u32string Decode(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

struct Line {
    size_t begin = 0, end = 0;  // characters drawn, [begin, end)
    int64_t width = 0;
};

// A glyph as one text call uses it: loaded once per distinct character of
// the text, its bitmap kept only when the call renders.
struct Glyph {
    FT_UInt index = 0;
    bool kept = false;  // `on` holds the bitmap
    int32_t advance = 0;
    int32_t left = 0, top = 0;  // bitmap offset from the pen and the baseline
    int32_t width = 0, rows = 0;
    std::vector<uint8_t> on;  // width x rows, 1 where the glyph is set
};

struct Layout {
    std::u32string chars;
    std::vector<int32_t> glyph;  // index into glyphs, per character; -1 for controls
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    int32_t lineHeight = 1;
    int32_t ascender = 0;
    int32_t width = 1, height = 1;

    int32_t Advance(size_t i) const { return glyph[i] < 0 ? 0 : glyphs[glyph[i]].advance; }
};

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, std::numeric_limits<int32_t>::max()));
}

void BreakLines(Layout& l, int wrapWidth) {
    const std::u32string& c = l.chars;
    const size_t n = c.size();
    if (wrapWidth < 0) {
        Line line{0, n, 0};
        for (size_t i = 0; i < n; ++i) line.width += l.Advance(i);
        if (n) l.lines.push_back(line);
        return;
    }
    size_t i = 0;
    bool afterWrap = false;
    while (i < n) {
        if (afterWrap) {
            while (i < n && IsSpace(c[i])) ++i;  // spaces at a break are dropped
            if (i == n) break;
        }
        Line line{i, i, 0};
        int64_t pending = 0;  // spaces after the last word, counted once another word follows
        bool hasWord = false, wrapped = false;
        while (i < n) {
            if (IsLineEnd(c[i])) {
                if (c[i] == U'\r' && i + 1 < n && c[i + 1] == U'\n') ++i;
                ++i;
                break;
            }
            if (IsSpace(c[i])) {
                if (hasWord) {
                    pending += l.Advance(i);
                } else {  // leading spaces of a paragraph are kept
                    line.width += l.Advance(i);
                    line.end = i + 1;
                }
                ++i;
                continue;
            }
            size_t j = i;
            int64_t w = 0;
            if (IsCjk(c[i])) {
                w = l.Advance(j++);
            } else {
                while (j < n && !IsSpace(c[j]) && !IsLineEnd(c[j]) && !IsCjk(c[j])) w += l.Advance(j++);
            }
            if (hasWord && line.width + pending + w > wrapWidth) {
                wrapped = true;
                break;
            }
            line.width += pending + w;
            pending = 0;
            line.end = j;
            hasWord = true;
            i = j;
        }
        l.lines.push_back(line);
        afterWrap = wrapped;
    }
}

void KeepBitmap(const FT_GlyphSlot slot, Glyph& g) {
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.on.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int32_t y = 0; y < g.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int32_t x = 0; x < g.width; ++x)
            g.on[static_cast<size_t>(y) * g.width + x] =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
    }
    g.kept = true;
}

bool LoadGlyph(Face& f, FT_UInt index, bool render) {
    if (FT_Load_Glyph(f.face, index, kLoadFlags | (render ? FT_LOAD_RENDER : 0)) != 0) return false;
    const FT_GlyphSlot slot = f.face->glyph;
    return !render || slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
}

bool MakeLayout(Face& f, std::u16string_view text, int pixelHeight, int wrapWidth, bool render, Layout& l) {
    if (!SetSize(f, pixelHeight)) return false;
    const FT_Size_Metrics& m = f.face->size->metrics;
    l.ascender = static_cast<int32_t>((m.ascender + 63) >> 6);
    l.lineHeight = std::max<int32_t>(1, static_cast<int32_t>((m.ascender - m.descender + 63) >> 6));
    l.chars = Decode(text);
    l.glyph.assign(l.chars.size(), -1);
    std::unordered_map<char32_t, int32_t> seen;
    size_t keptBytes = 0;
    for (size_t i = 0; i < l.chars.size(); ++i) {
        const char32_t ch = l.chars[i];
        if (IsControl(ch)) continue;
        const auto [it, added] = seen.emplace(ch, static_cast<int32_t>(l.glyphs.size()));
        l.glyph[i] = it->second;
        if (!added) continue;
        Glyph& g = l.glyphs.emplace_back();
        g.index = FT_Get_Char_Index(f.face, ch);
        // Past the budget only the advance is needed now; the renderer
        // loads what it draws.
        const bool keep = render && keptBytes < kKeptBitmapBytes;
        if (!LoadGlyph(f, g.index, keep)) continue;
        const FT_GlyphSlot slot = f.face->glyph;
        g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        const size_t bytes = static_cast<size_t>(slot->bitmap.width) * slot->bitmap.rows;
        if (keep && keptBytes + bytes <= kKeptBitmapBytes) {
            keptBytes += bytes;
            KeepBitmap(slot, g);
        }
    }
    BreakLines(l, wrapWidth);
    int64_t widest = 0;
    for (const Line& line : l.lines) widest = std::max(widest, line.width);
    l.width = Clamp32(widest);
    l.height = Clamp32(static_cast<int64_t>(l.lines.size()) * l.lineHeight);
    return true;
}

// Copies a glyph's set pixels that fall inside the rendering's window.
void Blit(const Glyph& g, int64_t originX, int64_t originY, Rendering& out) {
    const int64_t x0 = std::max<int64_t>(originX, out.left);
    const int64_t x1 = std::min<int64_t>(originX + g.width, int64_t(out.left) + out.width);
    const int64_t y0 = std::max<int64_t>(originY, out.top);
    const int64_t y1 = std::min<int64_t>(originY + g.rows, int64_t(out.top) + out.height);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = g.on.data() + (y - originY) * g.width;
        uint8_t* dst = out.coverage.data() + (y - out.top) * out.width;
        for (int64_t x = x0; x < x1; ++x)
            if (src[x - originX]) dst[x - out.left] = 255;
    }
}

}  // namespace

const std::string& FontFile() {
    static const std::string none;
    Face* f = TheFace();
    return f ? f->file : none;
}

bool CanShow(std::u16string_view text) {
    Face* f = TheFace();
    if (!f) return false;
    for (char32_t c : Decode(text))
        if (!IsControl(c) && FT_Get_Char_Index(f->face, c) == 0) return false;
    return true;
}

bool MeasureText(std::u16string_view text, int pixelHeight, int wrapWidth, TextBox& box) {
    box = TextBox{};
    Face* f = TheFace();
    if (!f) return false;
    Layout l;
    if (!MakeLayout(*f, text, pixelHeight, wrapWidth, false, l)) return false;
    box.width = l.width;
    box.height = l.height;
    return true;
}

bool RenderText(std::u16string_view text, int pixelHeight, int wrapWidth, int left, int top, int width,
                int height, Rendering& out) {
    out = Rendering{};
    Face* f = TheFace();
    if (!f) return false;
    Layout l;
    if (!MakeLayout(*f, text, pixelHeight, wrapWidth, true, l)) return false;
    out.box = TextBox{l.width, l.height};
    const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(l.width, int64_t(left) + width);
    const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(l.height, int64_t(top) + height);
    if (x0 >= x1 || y0 >= y1) return true;
    out.left = static_cast<int32_t>(x0);
    out.top = static_cast<int32_t>(y0);
    out.width = static_cast<int32_t>(x1 - x0);
    out.height = static_cast<int32_t>(y1 - y0);
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    const int64_t slack = f->size;  // a glyph's ink can reach past its advance and its line
    for (size_t k = 0; k < l.lines.size(); ++k) {
        const int64_t lineTop = static_cast<int64_t>(k) * l.lineHeight;
        if (lineTop + l.lineHeight + slack <= y0) continue;
        if (lineTop - slack >= y1) break;
        const Line& line = l.lines[k];
        int64_t pen = 0;
        for (size_t i = line.begin; i < line.end && pen - slack < x1; ++i) {
            if (l.glyph[i] < 0) continue;
            const Glyph& g = l.glyphs[l.glyph[i]];
            if (pen + g.advance + slack > x0 && !IsSpace(l.chars[i])) {
                if (g.kept) {
                    Blit(g, pen + g.left, lineTop + l.ascender - g.top, out);
                } else if (LoadGlyph(*f, g.index, true)) {
                    Glyph again;
                    KeepBitmap(f->face->glyph, again);
                    Blit(again, pen + again.left, lineTop + l.ascender - again.top, out);
                }
            }
            pen += g.advance;
        }
    }
    return true;
}

}  // namespace port::platform
