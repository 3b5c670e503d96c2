#include "port/platform/system_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "shared/file_reader.h"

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
            std::fprintf(stderr, "text: cannot open font %s; non-ASCII text is not drawn\n",
                         recomp::ShownPath(path).c_str());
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

void Decode(std::u16string_view text, std::u32string& out) {
    out.clear();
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
}

struct Line {
    size_t begin = 0, end = 0;  // characters drawn, [begin, end)
    int64_t width = 0;
};

// One character as a call uses it.
struct Glyph {
    FT_UInt index = 0;
    bool control = false;  // takes no room and is not drawn
    bool kept = false;     // `on` points at the bitmap
    int32_t advance = 0;
    int32_t left = 0, top = 0;  // bitmap offset from the pen and the baseline
    int32_t width = 0, rows = 0;
    const uint8_t* on = nullptr;  // width x rows, 1 where the glyph is set
};

// Sets the glyph's bitmap metrics from the slot and writes its pixels, one
// byte each (1 set), to `to`, which has room for width x rows bytes.
void CopyBitmap(const FT_GlyphSlot slot, uint8_t* to, Glyph& g) {
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    for (int32_t y = 0; y < g.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int32_t x = 0; x < g.width; ++x)
            to[static_cast<size_t>(y) * g.width + x] =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
    }
    g.on = to;
    g.kept = true;
}

bool LoadGlyph(Face& f, FT_UInt index, bool render) {
    if (FT_Load_Glyph(f.face, index, kLoadFlags | (render ? FT_LOAD_RENDER : 0)) != 0) return false;
    const FT_GlyphSlot slot = f.face->glyph;
    return !render || slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
}

// Glyphs kept from call to call, as the system keeps the glyphs it has drawn:
// keyed by em size and character, filled with the same hinted monochrome
// rendering a call would make, so nothing drawn depends on it. Bounded in
// entries and bitmap bytes; when it is full, glyphs are kept for the call
// alone until the next call empties it whole (never within a call, whose
// layout points into it).
class GlyphCache {
public:
    struct Metrics {
        int size = 0;
        int32_t ascender = 0, lineHeight = 1;
    };

    // The face's line metrics at `size`, read from the face (which means
    // setting its size) only when not known yet.
    bool SizeMetrics(Face& f, int size, Metrics& out) {
        for (const Metrics& m : metrics_) {
            if (m.size == size) {
                out = m;
                return true;
            }
        }
        if (!SetSize(f, size)) return false;
        const FT_Size_Metrics& m = f.face->size->metrics;
        out.size = size;
        out.ascender = static_cast<int32_t>((m.ascender + 63) >> 6);
        out.lineHeight = std::max<int32_t>(1, static_cast<int32_t>((m.ascender - m.descender + 63) >> 6));
        metrics_[nextMetrics_] = out;
        nextMetrics_ = (nextMetrics_ + 1) % kSizes;
        return true;
    }

    // At the start of a call: a full cache is emptied.
    void Settle() {
        if (!full_) return;
        std::fill(slots_.begin(), slots_.end(), Entry{});
        entries_ = 0;
        block_ = 0;
        used_ = 0;
        full_ = false;
    }

    // The glyph of `c` at `size`, loaded and rendered on first use; false
    // when it is neither kept nor has room to be.
    bool Get(Face& f, int size, char32_t c, Glyph& g) {
        if (slots_.empty()) slots_.resize(kSlots);
        size_t at = Hash(size, c);
        while (slots_[at].size != 0) {
            const Entry& e = slots_[at];
            if (e.size == size && e.code == c) {
                g = e.glyph;
                return true;
            }
            at = (at + 1) & (kSlots - 1);
        }
        if (full_ || !SetSize(f, size)) return false;
        Entry e{size, c, {}};
        e.glyph.index = FT_Get_Char_Index(f.face, c);
        if (LoadGlyph(f, e.glyph.index, true)) {
            const FT_GlyphSlot slot = f.face->glyph;
            const size_t bytes = static_cast<size_t>(slot->bitmap.width) * slot->bitmap.rows;
            if (bytes > kBlockBytes) return false;  // a huge size: kept for the call alone
            uint8_t* room = Room(bytes);
            if (!room) return false;
            e.glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
            CopyBitmap(slot, room, e.glyph);
        }
        if (++entries_ >= kMaxEntries) full_ = true;
        slots_[at] = e;
        g = e.glyph;
        return true;
    }

private:
    static constexpr size_t kSlots = 4096;  // a power of two
    static constexpr size_t kMaxEntries = kSlots / 2;
    static constexpr size_t kBlockBytes = 256 << 10;
    static constexpr size_t kMaxBlocks = 16;  // 4 MB of bitmaps at most
    static constexpr int kSizes = 16;

    struct Entry {
        int size = 0;  // 0: a free slot
        char32_t code = 0;
        Glyph glyph;
    };

    static size_t Hash(int size, char32_t c) {
        return ((uint32_t(c) * 2654435761u) ^ (uint32_t(size) * 40503u)) & (kSlots - 1);
    }

    uint8_t* Room(size_t bytes) {
        if (block_ < blocks_.size() && used_ + bytes > kBlockBytes) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size()) {
            if (blocks_.size() == kMaxBlocks) {
                full_ = true;
                return nullptr;
            }
            blocks_.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
        }
        uint8_t* room = blocks_[block_].get() + used_;
        used_ += bytes;
        return room;
    }

    std::vector<Entry> slots_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;  // kept when emptied
    size_t block_ = 0, used_ = 0, entries_ = 0;
    bool full_ = false;
    Metrics metrics_[kSizes];
    int nextMetrics_ = 0;
};

struct Layout {
    std::u32string chars;
    std::vector<Glyph> glyph;  // per character
    std::vector<std::vector<uint8_t>> own;  // bitmaps kept for this call alone
    std::unordered_map<char32_t, size_t> seen;  // first character of each glyph kept for this call
    std::vector<Line> lines;
    int32_t lineHeight = 1;
    int32_t ascender = 0;
    int32_t width = 1, height = 1;

    int32_t Advance(size_t i) const { return glyph[i].advance; }

    void Clear() {
        chars.clear();
        glyph.clear();
        own.clear();
        seen.clear();
        lines.clear();
    }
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

GlyphCache& TheCache() {
    static GlyphCache cache;
    return cache;
}

// Loads a glyph for this call alone, when the cache has no room for it: its
// bitmap kept while the call's budget lasts, else loaded again when drawn.
void LoadForCall(Face& f, int size, char32_t ch, bool render, size_t& keptBytes, Layout& l, Glyph& g) {
    if (!SetSize(f, size)) return;
    g.index = FT_Get_Char_Index(f.face, ch);
    // Past the budget only the advance is needed now; the renderer loads
    // what it draws.
    const bool keep = render && keptBytes < kKeptBitmapBytes;
    if (!LoadGlyph(f, g.index, keep)) return;
    const FT_GlyphSlot slot = f.face->glyph;
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    const size_t bytes = static_cast<size_t>(slot->bitmap.width) * slot->bitmap.rows;
    if (keep && keptBytes + bytes <= kKeptBitmapBytes) {
        keptBytes += bytes;
        CopyBitmap(slot, l.own.emplace_back(bytes).data(), g);
    }
}

bool MakeLayout(Face& f, std::u16string_view text, int pixelHeight, int wrapWidth, bool render, Layout& l) {
    l.Clear();
    const int size = std::clamp(pixelHeight, 1, kMaxPixelHeight);
    GlyphCache& cache = TheCache();
    cache.Settle();
    GlyphCache::Metrics m;
    if (!cache.SizeMetrics(f, size, m)) return false;
    l.ascender = m.ascender;
    l.lineHeight = m.lineHeight;
    Decode(text, l.chars);
    l.glyph.resize(l.chars.size());
    size_t keptBytes = 0;
    for (size_t i = 0; i < l.chars.size(); ++i) {
        const char32_t ch = l.chars[i];
        Glyph& g = l.glyph[i];
        if (IsControl(ch)) {
            g.control = true;
            continue;
        }
        if (!l.seen.empty()) {
            const auto it = l.seen.find(ch);
            if (it != l.seen.end()) {
                g = l.glyph[it->second];
                continue;
            }
        }
        if (cache.Get(f, size, ch, g)) continue;
        l.seen.emplace(ch, i);
        LoadForCall(f, size, ch, render, keptBytes, l, g);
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
        const uint8_t* src = g.on + (y - originY) * g.width;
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
    std::u32string chars;
    Decode(text, chars);
    for (char32_t c : chars)
        if (!IsControl(c) && FT_Get_Char_Index(f->face, c) == 0) return false;
    return true;
}

bool MeasureText(std::u16string_view text, int pixelHeight, int wrapWidth, TextBox& box) {
    box = TextBox{};
    Face* f = TheFace();
    if (!f) return false;
    static Layout l;  // one thread draws text; its buffers are kept warm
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
    static Layout l;  // one thread draws text; its buffers are kept warm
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
    const int size = std::clamp(pixelHeight, 1, kMaxPixelHeight);
    const int64_t slack = size;  // a glyph's ink can reach past its advance and its line
    for (size_t k = 0; k < l.lines.size(); ++k) {
        const int64_t lineTop = static_cast<int64_t>(k) * l.lineHeight;
        if (lineTop + l.lineHeight + slack <= y0) continue;
        if (lineTop - slack >= y1) break;
        const Line& line = l.lines[k];
        int64_t pen = 0;
        for (size_t i = line.begin; i < line.end && pen - slack < x1; ++i) {
            const Glyph& g = l.glyph[i];
            if (g.control) continue;
            if (pen + g.advance + slack > x0 && !IsSpace(l.chars[i])) {
                if (g.kept) {
                    Blit(g, pen + g.left, lineTop + l.ascender - g.top, out);
                } else if (SetSize(*f, size) && LoadGlyph(*f, g.index, true)) {
                    const FT_GlyphSlot slot = f->face->glyph;
                    std::vector<uint8_t> bitmap(static_cast<size_t>(slot->bitmap.width) * slot->bitmap.rows);
                    Glyph again;
                    CopyBitmap(slot, bitmap.data(), again);
                    Blit(again, pen + again.left, lineTop + l.ascender - again.top, out);
                }
            }
            pen += g.advance;
        }
    }
    return true;
}

}  // namespace port::platform
