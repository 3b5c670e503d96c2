#include "port/platform/system_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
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

struct Layout {
    std::u32string chars;
    std::vector<FT_UInt> glyphs;
    std::vector<int32_t> advances;
    std::vector<Line> lines;
    int32_t lineHeight = 1;
    int32_t ascender = 0;
    int32_t width = 1, height = 1;
};

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, std::numeric_limits<int32_t>::max()));
}

void BreakLines(Layout& l, int wrapWidth) {
    const std::u32string& c = l.chars;
    const size_t n = c.size();
    if (wrapWidth < 0) {
        Line line{0, n, 0};
        for (int32_t a : l.advances) line.width += a;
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
                    pending += l.advances[i];
                } else {  // leading spaces of a paragraph are kept
                    line.width += l.advances[i];
                    line.end = i + 1;
                }
                ++i;
                continue;
            }
            size_t j = i;
            int64_t w = 0;
            if (IsCjk(c[i])) {
                w = l.advances[j++];
            } else {
                while (j < n && !IsSpace(c[j]) && !IsLineEnd(c[j]) && !IsCjk(c[j])) w += l.advances[j++];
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

bool MakeLayout(Face& f, std::u16string_view text, int pixelHeight, int wrapWidth, Layout& l) {
    if (!SetSize(f, pixelHeight)) return false;
    const FT_Size_Metrics& m = f.face->size->metrics;
    l.ascender = static_cast<int32_t>((m.ascender + 63) >> 6);
    l.lineHeight = std::max<int32_t>(1, static_cast<int32_t>((m.ascender - m.descender + 63) >> 6));
    l.chars = Decode(text);
    l.glyphs.resize(l.chars.size());
    l.advances.resize(l.chars.size());
    // Advances are looked up once per distinct character of this text.
    std::vector<std::pair<char32_t, int32_t>> seen;
    for (size_t i = 0; i < l.chars.size(); ++i) {
        char32_t ch = l.chars[i];
        if (IsControl(ch)) {
            l.glyphs[i] = 0;
            l.advances[i] = 0;
            continue;
        }
        l.glyphs[i] = FT_Get_Char_Index(f.face, ch);
        auto it = std::find_if(seen.begin(), seen.end(), [ch](const auto& p) { return p.first == ch; });
        if (it != seen.end()) {
            l.advances[i] = it->second;
            continue;
        }
        int32_t advance = 0;
        if (FT_Load_Glyph(f.face, l.glyphs[i], kLoadFlags) == 0)
            advance = static_cast<int32_t>((f.face->glyph->advance.x + 32) >> 6);
        l.advances[i] = advance;
        if (seen.size() < 256) seen.emplace_back(ch, advance);
    }
    BreakLines(l, wrapWidth);
    int64_t widest = 0;
    for (const Line& line : l.lines) widest = std::max(widest, line.width);
    l.width = Clamp32(widest);
    l.height = Clamp32(static_cast<int64_t>(l.lines.size()) * l.lineHeight);
    return true;
}

void Blit(const FT_Bitmap& bm, int64_t originX, int64_t originY, const Layout& l, int left, int top, int width,
          int height, uint8_t* coverage) {
    // Visible part: inside the laid-out box and inside the asked window.
    const int64_t x0 = std::max<int64_t>({originX, 0, left});
    const int64_t x1 = std::min<int64_t>({originX + bm.width, l.width, int64_t(left) + width});
    const int64_t y0 = std::max<int64_t>({originY, 0, top});
    const int64_t y1 = std::min<int64_t>({originY + bm.rows, l.height, int64_t(top) + height});
    for (int64_t y = y0; y < y1; ++y) {
        const unsigned char* row = bm.buffer + (y - originY) * bm.pitch;
        uint8_t* out = coverage + (y - top) * width;
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t bx = x - originX;
            bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[bx >> 3] >> (7 - (bx & 7))) & 1
                                                          : row[bx] >= 128;
            if (on) out[x - left] = 255;
        }
    }
}

}  // namespace

const std::string& FontFile() {
    static const std::string none;
    Face* f = TheFace();
    return f ? f->file : none;
}

bool MeasureText(std::u16string_view text, int pixelHeight, int wrapWidth, TextBox& box) {
    box = TextBox{};
    Face* f = TheFace();
    if (!f) return false;
    Layout l;
    if (!MakeLayout(*f, text, pixelHeight, wrapWidth, l)) return false;
    box.width = l.width;
    box.height = l.height;
    return true;
}

bool RenderText(std::u16string_view text, int pixelHeight, int wrapWidth, int left, int top, int width,
                int height, uint8_t* coverage) {
    if (width <= 0 || height <= 0) return true;
    std::memset(coverage, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    Face* f = TheFace();
    if (!f) return false;
    Layout l;
    if (!MakeLayout(*f, text, pixelHeight, wrapWidth, l)) return false;
    const int64_t windowRight = int64_t(left) + width;
    const int64_t windowBottom = int64_t(top) + height;
    const int64_t slack = f->size;  // a glyph's ink can reach past its advance
    for (size_t k = 0; k < l.lines.size(); ++k) {
        const int64_t lineTop = static_cast<int64_t>(k) * l.lineHeight;
        if (lineTop + l.lineHeight + slack <= top) continue;
        if (lineTop - slack >= windowBottom || lineTop >= l.height) break;
        const Line& line = l.lines[k];
        int64_t pen = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            const int64_t advance = l.advances[i];
            const bool visible = pen + advance + slack > left && pen - slack < windowRight;
            if (visible && !IsControl(l.chars[i]) && !IsSpace(l.chars[i]) &&
                FT_Load_Glyph(f->face, l.glyphs[i], kLoadFlags | FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot g = f->face->glyph;
                if (g->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(g, FT_RENDER_MODE_MONO) == 0)
                    Blit(g->bitmap, pen + g->bitmap_left, lineTop + l.ascender - g->bitmap_top, l, left, top, width,
                         height, coverage);
            }
            pen += advance;
            if (pen - slack >= windowRight) break;
        }
    }
    return true;
}

}  // namespace port::platform
