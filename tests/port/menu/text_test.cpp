#include "port/menu/menu_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "port/platform/system_font.h"
#include "shared/menu_words.h"
#include "tests/port/picture.h"

namespace {

using recomp::text::Canvas;
using recomp::text::Color;
using testpic::Ink;
using testpic::Picture;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr Color kWhite{255, 255, 255, 255};

// --- Built-in font -------------------------------------------------------

// A wrapped text must look exactly like its expected lines drawn one by one
// without wrapping; the menu's line count must agree with the lines drawn.
TEST(BuiltinText, WrapsLikeItsLinesDrawnOneByOne) {
    struct LineAt {
        const char* text;
        float dx, dy;
    };
    struct Case {
        const char* name;
        const char* text;
        float scale, wrap;
        std::vector<LineAt> lines;
    };
    const Case cases[] = {
        {"breaks at the space before the room ends", "aaaa bbbb cccc", 1, 60, {{"aaaa bbbb", 0, 0}, {"cccc", 0, 10}}},
        {"same at scale 2", "aaaa bbbb cccc", 2, 120, {{"aaaa bbbb", 0, 0}, {"cccc", 0, 20}}},
        {"a long word is cut after 10", "abcdefghijklmnopq", 1, 60, {{"abcdefghij", 0, 0}, {"klmnopq", 0, 10}}},
        {"narrower than a cell: one byte a line", "abc", 1, 3, {{"a", 0, 0}, {"b", 0, 10}, {"c", 0, 20}}},
        {"spaces at a break are all skipped", "aaaa     bbbb", 1, 30, {{"aaaa", 0, 0}, {"bbbb", 0, 10}}},
        {"leading spaces are drawn as blank cells", "  ab", 1, 0, {{"ab", 12, 0}}},
        {"a line feed is a glyph, not a break", "a\nb", 1, 0, {{"a?b", 0, 0}}},
        {"tabs and high control bytes too", "a\tb\x7f", 1, 0, {{"a?b?", 0, 0}}},
        {"wrap 0 keeps one line", "aaaa bbbb cccc dddd", 1, 0, {{"aaaa bbbb cccc dddd", 0, 0}}},
        {"fractional scale steps by repeated addition", "ab cd", 1.5f, 18, {{"ab", 0, 0}, {"cd", 0, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture got(160, 60), want(160, 60);
        got.Canvas().Text(3, 4, c.scale, c.wrap, kWhite, c.text);
        for (const LineAt& p : c.lines) want.Canvas().Text(3 + p.dx, 4 + p.dy, c.scale, 0, kWhite, p.text);
        EXPECT_TRUE(got.pixels == want.pixels);
        EXPECT_FALSE(Ink(got, kBlack).Empty());
        EXPECT_EQ(recomp::text::LineCount(c.text, c.scale, c.wrap), static_cast<int>(c.lines.size()));
    }
    EXPECT_EQ(recomp::text::LineCount("", 1, 60), 0);
}

TEST(BuiltinText, PlacesScalesAndMeasuresCells) {
    Picture p(80, 60);
    p.Canvas().Text(10, 20, 2, 0, kWhite, "AB");
    // "A" (columns 7E 11 11 11 7E) fills columns 10-19 and rows 20-33.
    const testpic::Box a = Ink(p, kBlack, 0, 21);
    EXPECT_EQ(a.x0, 10);
    EXPECT_EQ(a.x1, 20);
    EXPECT_EQ(a.y0, 20);
    EXPECT_EQ(a.y1, 34);
    EXPECT_EQ(p.At(10, 20), kBlack);        // column byte 7E leaves the top row clear
    EXPECT_EQ(p.At(12, 20), 0xFFFFFFFFu);   // 11 sets it
    EXPECT_EQ(Ink(p, kBlack, 20, 22).Empty(), true);  // the blank sixth column, doubled
    EXPECT_EQ(Ink(p, kBlack, 22, 80).x0, 22);         // "B" starts one cell on
    EXPECT_FLOAT_EQ(recomp::text::TextWidth("AB", 2), 24);
    EXPECT_FLOAT_EQ(recomp::text::TextWidth("abc", 1.5f), 27);
    EXPECT_FLOAT_EQ(recomp::text::TextWidth("", 2), 0);

    Picture descender(20, 20);
    descender.Canvas().Text(0, 0, 1, 0, kWhite, "g");
    EXPECT_EQ(Ink(descender, kBlack).y1, 8);  // row 7 is used by descenders
}

TEST(BuiltinText, BlendsColourBytesAndAlwaysSetsTheTopByte) {
    struct Case {
        uint32_t background;
        Color color;
        uint32_t inked;  // a pixel under a set bit
    };
    const Case cases[] = {
        {0xFF204060u, {255, 0, 0, 255}, 0xFF0000FFu},
        {0xFF204060u, {255, 0, 0, 128}, 0xFF0F1FAFu},  // (255x128 + 0x60x127) / 255 = 175, ...
        {0x00123456u, {200, 100, 50, 0}, 0xFF123456u},  // alpha 0 changes only bits 24-31
        {0x00000000u, {1, 2, 3, 1}, 0xFF000000u},
    };
    for (const Case& c : cases) {
        Picture p(10, 10, c.background);
        p.Canvas().Text(0, 0, 1, 0, c.color, "!");  // column 2, rows 0-4 and 6
        EXPECT_EQ(p.At(2, 0), c.inked);
        EXPECT_EQ(p.At(2, 6), c.inked);
        EXPECT_EQ(p.At(2, 5), c.background);
        EXPECT_EQ(p.At(1, 0), c.background);
        int changed = 0;
        for (uint32_t px : p.pixels) changed += px != c.background;
        EXPECT_EQ(changed, c.inked == c.background ? 0 : 6);
    }
}

// A canvas is a window on a larger one: what lands inside matches, nothing
// outside is written, whatever the position.
TEST(BuiltinText, ClipsAtEveryEdge) {
    struct Case {
        float x, y, scale, wrap;
    };
    const Case cases[] = {
        {-7, -3, 2, 0}, {-30, 5, 1, 0}, {15, 6, 3, 0}, {-3.5f, -2.25f, 1.5f, 0}, {2, -25, 2, 30},
    };
    for (const Case& c : cases) {
        Picture small(20, 10, 0xFF102030u), big(60, 50, 0xFF102030u);
        small.Canvas().Text(c.x, c.y, c.scale, c.wrap, kWhite, "AB gy~ 01");
        big.Canvas().Text(c.x + 20, c.y + 20, c.scale, c.wrap, kWhite, "AB gy~ 01");
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(small.At(x, y), big.At(x + 20, y + 20)) << x << "," << y;
    }
    // Far, infinite and not-a-number positions and scales draw nothing and
    // stay defined.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case away[] = {
        {1e9f, 0, 1, 0},   {-1e9f, 0, 1, 0}, {0, 3e9f, 1, 0}, {0, -1e30f, 2, 0}, {nan, 0, 1, 0},
        {0, nan, 1, 0},    {inf, 0, 1, 0},   {-inf, 0, 1, 0}, {0, 0, nan, 10},  {0, 0, -2, 0},
        {0, 0, 0, 0},      {-1e30f, -1e30f, 1e30f, 0},
    };
    for (const Case& c : away) {
        Picture p(20, 10);
        p.Canvas().Text(c.x, c.y, c.scale, c.wrap, kWhite, "AB\x7f gy");
        EXPECT_TRUE(Ink(p, kBlack).Empty()) << c.x << " " << c.y << " " << c.scale;
    }
    // At a huge scale the blank first column of "!" spans the canvas and the
    // set one starts beyond it.
    Picture p(20, 10);
    p.Canvas().Text(0, 0, 1e30f, 0, kWhite, "!");
    EXPECT_TRUE(Ink(p, kBlack).Empty());  // the first column of "!" is blank and spans the canvas
}

TEST(BuiltinText, FontHasTheKnownGlyphsAndItsMetrics) {
    struct Glyph {
        char c;
        uint8_t columns[5];
    };
    const Glyph known[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00}}, {'!', {0x00, 0x00, 0x5F, 0x00, 0x00}},
        {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}}, {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}},
        {'?', {0x02, 0x01, 0x51, 0x09, 0x06}}, {'g', {0x18, 0xA4, 0xA4, 0xA4, 0x7C}},
        {'_', {0x40, 0x40, 0x40, 0x40, 0x40}}, {'~', {0x08, 0x04, 0x08, 0x10, 0x08}},
    };
    for (const Glyph& g : known)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(recomp::text::kFont[(g.c - 32) * 5 + i], g.columns[i]) << g.c << i;
    const std::string descenders = "gjpqy";
    for (int c = 33; c <= 126; ++c) {
        bool any = false, row7 = false;
        for (int i = 0; i < 5; ++i) {
            any |= recomp::text::kFont[(c - 32) * 5 + i] != 0;
            row7 |= (recomp::text::kFont[(c - 32) * 5 + i] & 0x80) != 0;
        }
        EXPECT_TRUE(any) << char(c);
        EXPECT_EQ(row7, descenders.find(char(c)) != std::string::npos) << char(c);
    }
}

TEST(BuiltinText, WholeFontGoldens) {
    struct Golden {
        float scale;
        uint32_t crc;
    };
    const Golden goldens[] = {{1, 0xBE679B3Au}, {2, 0xE707BFA8u}, {3, 0x3064DDA4u}};
    std::string rows[5];
    for (int c = 32; c <= 126; ++c) rows[(c - 32) / 19].push_back(static_cast<char>(c));
    for (const Golden& g : goldens) {
        const int s = static_cast<int>(g.scale);
        Picture p(19 * 6 * s + 8, 5 * 10 * s + 8, 0xFF402010u);
        for (int r = 0; r < 5; ++r)
            p.Canvas().Text(4, 4 + 10.0f * r * g.scale, g.scale, 0, Color{255, 230, 120, 255}, rows[r].c_str());
        p.Dump("font_scale" + std::to_string(s));
        EXPECT_EQ(p.Crc(), g.crc) << "scale " << g.scale << std::hex << " crc 0x" << p.Crc();
    }
}

// --- System font ---------------------------------------------------------

std::vector<uint8_t> Render(const char* utf8, int pixelHeight, int wrap, port::platform::TextBox& box) {
    const std::u16string wide = recomp::text::Utf8Wide(utf8);
    EXPECT_TRUE(port::platform::MeasureText(wide, pixelHeight, wrap, box));
    port::platform::Rendering r;
    EXPECT_TRUE(port::platform::RenderText(wide, pixelHeight, wrap, -5, -5, box.width + 10, box.height + 10, r));
    // The window is clipped to the box, which is the measured one.
    EXPECT_EQ(r.box.width, box.width);
    EXPECT_EQ(r.box.height, box.height);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, box.width);
    EXPECT_EQ(r.height, box.height);
    EXPECT_EQ(r.coverage.size(), size_t(box.width) * box.height);
    return r.coverage;
}

TEST(SystemText, OneHighByteSendsTheWholeTextToTheSystemFont) {
    const char* plain = "Cafe au lait";
    const char* accented = "Caf\xc3\xa9 au lait";
    const float width = recomp::text::TextWidth(accented, 1);
    EXPECT_FLOAT_EQ(recomp::text::TextWidth(plain, 1), 72);
    EXPECT_NE(width, 6.0f * 12);  // not the built-in font's 6 a character
    EXPECT_EQ(width, static_cast<float>(recomp::text::UnicodeExtent(accented, 1, 0).width));
    for (float scale : {0.25f, 1.0f, 1.5f, 2.0f}) {
        const recomp::text::Extent e = recomp::text::UnicodeExtent(accented, scale, 0);
        EXPECT_GE(e.height, std::max(8, static_cast<int>(std::lround(8 * scale))));
    }
    // Even the plain "C" is drawn by the system font once the text has an "é".
    Picture a(120, 20), b(120, 20);
    a.Canvas().Text(0, 0, 1, 0, kWhite, plain);
    b.Canvas().Text(0, 0, 1, 0, kWhite, accented);
    EXPECT_FALSE(Ink(b, kBlack).Empty());
    bool same = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 6; ++x) same &= a.At(x, y) == b.At(x, y);
    EXPECT_FALSE(same);
    // UnicodeExtent measures with the system font even for plain text.
    EXPECT_NE(recomp::text::UnicodeExtent(plain, 1, 0).width, 72);
}

TEST(SystemText, CoverageIsAlwaysZeroOrFull) {
    for (int size : {8, 12, 16, 23}) {
        port::platform::TextBox box;
        const std::vector<uint8_t> cov = Render("設定を保存しました。 Réglages enregistrés & ça va", size, -1, box);
        int on = 0;
        for (uint8_t v : cov) {
            ASSERT_TRUE(v == 0 || v == 255) << int(v);
            on += v == 255;
        }
        EXPECT_GT(on, 50);
    }
    // Drawn at alpha 128 over black every touched pixel has exactly one grey.
    Picture p(200, 30);
    p.Canvas().Text(2.5f, 3, 2, 0, Color{255, 255, 255, 128}, "ゲームに戻ります。");
    int touched = 0;
    for (uint32_t px : p.pixels) {
        ASSERT_TRUE(px == kBlack || px == 0xFF808080u) << std::hex << px;
        touched += px != kBlack;
    }
    EXPECT_GT(touched, 100);
}

TEST(SystemText, LaysOutLinesByTheWrapRules) {
    const recomp::text::Extent one = recomp::text::UnicodeExtent("あ", 1, 0);
    const int lineHeight = one.height;
    const int wide = one.width;  // full-width characters advance one em
    ASSERT_EQ(wide, 8);
    struct Case {
        const char* name;
        const char* text;
        float wrap;
        int width, lines;  // width < 0: not checked
    };
    const Case cases[] = {
        {"one line", "あいうえお", 0, 5 * wide, 1},
        {"breaks between kana", "あいうえお", 20, 2 * wide, 3},
        {"a line feed ends a wrapped line", "あい\nう", 100, 2 * wide, 2},
        {"on one line a line feed takes no room", "あい\nう", 0, 3 * wide, 1},
        {"a word wider than the wrap widens the box", "xxxxxxxxxxxxxxxxé", 20, -1, 1},
        {"the ideographic space is a break", "あい\u3000うえ", 2.0f * wide + 1, 2 * wide, 2},
        {"wrap width under one pixel: a word a line", "あい", 0.5f, wide, 2},
        {"empty text measures 1", "", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const recomp::text::Extent e = recomp::text::UnicodeExtent(c.text, 1, c.wrap);
        if (c.width >= 0) {
            EXPECT_EQ(e.width, c.width);
        }
        EXPECT_EQ(e.height, *c.text ? c.lines * lineHeight : 1);
    }
    // Breaking at spaces: three words that fit two to a line.
    const int word = recomp::text::UnicodeExtent("ééé", 1, 0).width;
    const int space = recomp::text::UnicodeExtent("é é", 1, 0).width - 2 * recomp::text::UnicodeExtent("é", 1, 0).width;
    const recomp::text::Extent words = recomp::text::UnicodeExtent("ééé ééé ééé", 1, 2.0f * word + space);
    EXPECT_EQ(words.height, 2 * lineHeight);
    EXPECT_EQ(words.width, 2 * word + space);
    // A too-long word keeps its line and makes the box wider than the wrap.
    const recomp::text::Extent longWord = recomp::text::UnicodeExtent("é ééééééééééééé é", 1, 3.0f * word);
    EXPECT_EQ(longWord.height, 3 * lineHeight);
    EXPECT_EQ(longWord.width, recomp::text::UnicodeExtent("ééééééééééééé", 1, 0).width);
    EXPECT_GT(longWord.width, 3 * word);
    // "&" is plain text: it takes room and is drawn.
    EXPECT_GT(recomp::text::UnicodeExtent("é&é", 1, 0).width, recomp::text::UnicodeExtent("éé", 1, 0).width);
}

// The menu counts lines of a help text as max(1, ceil(height / 10t)) at its
// text width; at 384 x 224 that width is 0.9 x 384 - 16.
TEST(SystemText, MenuLineCountOfAJapaneseHelpText) {
    const float menuWidth = 0.9f * 384 - 16;  // 329.6: 41 full-width characters
    const std::string help = std::string(port::Localize("Restores both fighters' health every frame so a training "
                                                        "round does not end by knockout.",
                                                        port::kJapanese)) +
                             std::string(port::Localize("Keeps both super meters full during training.",
                                                        port::kJapanese));
    const size_t characters = recomp::text::Utf8Wide(help.c_str()).size();
    ASSERT_GT(characters, 41u);
    const int lineHeight = recomp::text::UnicodeExtent("あ", 1, 0).height;
    const int lines = static_cast<int>((characters + 40) / 41);
    const recomp::text::Extent e = recomp::text::UnicodeExtent(help.c_str(), 1, menuWidth);
    EXPECT_EQ(e.height, lines * lineHeight);
    EXPECT_LE(e.width, 329);
    EXPECT_EQ(recomp::text::LineCount(help.c_str(), 1, menuWidth), (lines * lineHeight + 9) / 10);
    EXPECT_EQ(recomp::text::LineCount("あ", 1, menuWidth), 1);
}

TEST(SystemText, DrawsOnlyInsideTheCanvas) {
    const char* text = "上下：選択　左右・Enter：変更";
    const recomp::text::Extent e = recomp::text::UnicodeExtent(text, 2, 0);
    // Drawn partly off the top-left corner, the visible part matches a
    // larger picture's same window.
    for (float x : {-13.0f, -0.5f, 7.25f}) {
        Picture small(60, 12), big(140, 60);
        small.Canvas().Text(x, -5, 2, 0, kWhite, text);
        big.Canvas().Text(x + 40, 35, 2, 0, kWhite, text);
        for (int y = 0; y < 12; ++y)
            for (int xx = 0; xx < 60; ++xx) ASSERT_EQ(small.At(xx, y), big.At(xx + 40, y + 40)) << x;
        EXPECT_FALSE(Ink(small, kBlack).Empty());
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {1e9f, -1e9f, nan, inf, -static_cast<float>(e.width)}) {
        Picture p(40, 20);
        p.Canvas().Text(x, 0, 2, 0, kWhite, text);
        EXPECT_TRUE(Ink(p, kBlack).Empty()) << x;
    }
}

TEST(SystemText, Utf8WideReplacesEachMalformedSequence) {
    struct Case {
        const char* utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"\xe5\x86\x8d\xe9\x96\x8b", u"\u518d\u958b"},
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00"},  // beyond 16 bits: a surrogate pair
        {"\xc3", u"\ufffd"},                    // cut short at the end
        {"a\xe3\x81z", u"a\ufffdz"},            // cut short before a letter: one replacement
        {"\x80\xbf", u"\ufffd\ufffd"},          // stray continuation bytes
        {"\xc0\xaf", u"\ufffd\ufffd"},          // overlong form
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
        {"\xff&", u"\ufffd&"},
    };
    for (const Case& c : cases) EXPECT_EQ(recomp::text::Utf8Wide(c.utf8), c.wide) << c.utf8;
    // A malformed text still measures and draws.
    EXPECT_GT(recomp::text::UnicodeExtent("\xc3(\xe3\x81", 1, 0).width, 1);
}

// --- Goldens of the system font -------------------------------------------

// Goldens of system-font text hold only for the font file they were made with.
constexpr uint32_t kFontFileCrc = 0xE98A36A7u;  // ipag.ttf of fonts-ipafont-gothic 00303

void ExpectTheGoldenFont() {
    const std::string& file = port::platform::FontFile();
    ASSERT_FALSE(file.empty()) << "no IPAGothic face: install " << port::platform::kFontPackage;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    ASSERT_EQ(crc, kFontFileCrc) << file << " is not the font file the goldens were made with; they need "
                                 << port::platform::kFontPackage << " version 00303";
}

TEST(TextGolden, HelpAndHintLinesInEveryLanguage) {
    ExpectTheGoldenFont();
    struct Golden {
        float scale;
        uint32_t crc;
    };
    const Golden goldens[] = {{1, 0x739E50F7u}, {2, 0xFDDB18F4u}};
    const auto words = port::MenuWords();
    for (const Golden& g : goldens) {
        Picture p(420, g.scale == 1 ? 260 : 560, 0xFF1E1614u);
        float y = 4;
        for (int row : {110, 113}) {
            for (int lang = 0; lang < port::kMenuLanguages; ++lang) {
                const std::string text(words[row][lang]);
                p.Canvas().Text(10, y, g.scale, 400, Color{160, 164, 176, 255}, text.c_str());
                y += 10 * g.scale * recomp::text::LineCount(text.c_str(), g.scale, 400) + 4 * g.scale;
            }
        }
        p.Dump("words_scale" + std::to_string(static_cast<int>(g.scale)));
        EXPECT_EQ(p.Crc(), g.crc) << "scale " << g.scale << std::hex << " crc 0x" << p.Crc();
    }
}

}  // namespace

namespace {

// Every menu text can be shown by the face found: no missing-glyph boxes.
TEST(SystemText, FaceHasEveryCharacterOfTheWordTable) {
    EXPECT_TRUE(port::platform::CanShow(u"ゲーム"));
    EXPECT_FALSE(port::platform::CanShow(u"\U0001F600"));  // the checker does say no
    for (const auto& row : port::MenuWords())
        for (int lang = 0; lang < port::kMenuLanguages; ++lang) {
            const std::string cell(row[lang]);
            EXPECT_TRUE(port::platform::CanShow(recomp::text::Utf8Wide(cell.c_str()))) << cell;
        }
}

}  // namespace

namespace {

// Glyphs are kept from call to call up to a bound; past it a call keeps a
// bounded amount of bitmaps of its own, and the glyphs past both are rendered
// when drawn. At this size a few dozen distinct glyphs take every path, and
// each looks the same; the next call, which empties the full store, draws
// as the first did.
TEST(SystemText, GlyphsPastTheKeptBitmapsAreDrawnAlike) {
    const int size = 600;
    std::u16string text;
    for (char16_t c = u'\u3041'; c <= u'\u3093'; ++c) text += c;  // hiragana
    for (char16_t c = u'\u30A1'; c <= u'\u30F6'; ++c) text += c;  // katakana
    const std::u16string last = u"\u9F8D";                         // a character seen only at the end
    port::platform::TextBox before;
    ASSERT_TRUE(port::platform::MeasureText(text, size, -1, before));
    text += last;
    port::platform::Rendering alone, inText, again;
    ASSERT_TRUE(port::platform::RenderText(last, size, -1, 0, 0, size, 2 * size, alone));
    ASSERT_TRUE(port::platform::RenderText(text, size, -1, before.width, 0, size, 2 * size, inText));
    ASSERT_TRUE(port::platform::RenderText(last, size, -1, 0, 0, size, 2 * size, again));
    ASSERT_EQ(alone.width, size);
    ASSERT_EQ(inText.width, size);
    ASSERT_EQ(inText.height, alone.height);
    int on = 0;
    for (uint8_t v : alone.coverage) on += v != 0;
    EXPECT_GT(on, 1000);
    EXPECT_TRUE(alone.coverage == inText.coverage);
    EXPECT_TRUE(alone.coverage == again.coverage);
    // The first kana, drawn early in the long text, also looks as it does alone.
    port::platform::Rendering first, firstInText;
    ASSERT_TRUE(port::platform::RenderText(text.substr(0, 1), size, -1, 0, 0, size, 2 * size, first));
    ASSERT_TRUE(port::platform::RenderText(text, size, -1, 0, 0, size, 2 * size, firstInText));
    EXPECT_TRUE(first.coverage == firstInText.coverage);
}

}  // namespace
