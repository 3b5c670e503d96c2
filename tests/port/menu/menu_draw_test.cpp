// The menu drawn over pictures: bounds at odd sizes, the fixed pixel
// effects, and golden pictures of the game menu in the five languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "port/menu/menu.h"
#include "port/menu/menu_widget.h"
#include "tests/port/menu/menu_fixture.h"
#include "tests/port/picture.h"

namespace {

using recomp::Menu;
using recomp::MenuConfig;
using recomp::MenuRow;
using testpic::Picture;

// A fixed row with only the fields that matter set.
MenuRow Fixed(uint32_t kind) {
    MenuRow r;
    r.kind = kind;
    return r;
}

// A fixed background with every colour byte varying.
Picture Background(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.At(x, y) = 0xFF000000u | uint32_t(x * 255 / w) | uint32_t(y * 255 / h) << 8 |
                         uint32_t((x ^ y) & 0xFF) << 16;
    return p;
}

// A menu whose every text is far too long, with bytes of both renderers and
// a value of bare continuation bytes.
MenuConfig LongTexts() {
    const std::string longAscii(3000, 'W');
    std::string longJapanese;
    for (int i = 0; i < 300; ++i) longJapanese += "日本語";
    MenuConfig c;
    c.groups = {{{MenuRow::Board, 1, longAscii, longAscii}, Fixed(MenuRow::Slot)},
                {{MenuRow::Board, 2, longJapanese, longJapanese}, Fixed(MenuRow::Commands), Fixed(MenuRow::Speed)}};
    c.features = {{"", "x", "", {}}, {"P", longAscii, longJapanese, {longAscii}},
                  {"P", longJapanese, longAscii, {longJapanese}}, {"P", "y", "", {std::string(40, '\x80')}}};
    c.commands = {{"", longJapanese, longAscii}};
    c.pages = {{"P", "", longJapanese, true}};
    c.value = [](uint64_t) { return 0; };
    c.speeds = {longAscii};
    c.speedHelp = longJapanese;
    return c;
}

TEST(MenuDraw, OddSizesStayInsideThePicture) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {17, 300}, {4000, 3000}, {3, 700}, {900, 2}};
    const uint32_t kGuard = 0x5A5A5A5Au;
    for (const auto& size : sizes) {
        for (bool sub : {false, true}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + (sub ? " page" : ""));
            Menu m;
            m.Configure(LongTexts());
            m.Open();
            if (sub) m.Enter("P");
            m.message = sub ? std::string(5000, 'M') : "日本語日本語日本語日本語日本語日本語日本語日本語";
            const size_t n = size_t(size.w) * size_t(size.h);
            std::vector<unsigned> buffer(n + 2048, kGuard);
            unsigned* pixels = buffer.data() + 1024;
            for (size_t i = 0; i < n; ++i) pixels[i] = 0xFF404040u;
            m.Draw(pixels, size.w, size.h);
            for (size_t i = 0; i < 1024; ++i) {
                ASSERT_EQ(buffer[i], kGuard) << "before, " << i;
                ASSERT_EQ(buffer[1024 + n + i], kGuard) << "after, " << i;
            }
            // Every pixel was at least darkened.
            for (size_t i = 0; i < n; ++i) ASSERT_NE(pixels[i], 0xFF404040u) << i;
        }
    }
}

TEST(MenuDraw, EffectsAndPanelPlace) {
    Menu m;
    MenuConfig c;
    c.groups = {{Fixed(MenuRow::Resume)}};
    m.Configure(std::move(c));

    Picture pic(384, 224, 0x00C86432u);
    m.Draw(pic.pixels.data(), pic.width, pic.height);  // no rows yet: untouched
    EXPECT_EQ(pic.At(0, 0), 0x00C86432u);

    m.Open();
    m.Draw(pic.pixels.data(), pic.width, pic.height);
    // Darkened: 0x32 -> 20, 0x64 -> 41, 0xC8 -> 82, alpha set.
    EXPECT_EQ(pic.At(0, 0), 0xFF522914u);
    // 0.9 x 384 = 345.6 wide from x 19.2: columns 19 to 363.
    const uint32_t panel = 0xFF1E1614u;
    int top = -1;
    for (int y = 0; y < pic.height && top < 0; ++y)
        if (pic.At(19, y) == panel) top = y;
    ASSERT_GE(top, 0);
    EXPECT_EQ(pic.At(18, top), 0xFF522914u);
    EXPECT_EQ(pic.At(363, top), panel);
    EXPECT_EQ(pic.At(364, top), 0xFF522914u);
    // The one row is chosen: white at weight 40 over the panel from column
    // trunc(19.2 + 4) = 23 to trunc(23.2 + 345.6 - 8) = 360, exclusive.
    auto lift = [](uint32_t c, int shift) { return ((c >> shift & 0xFF) * 215 / 255 + 40) << shift; };
    const uint32_t lit = 0xFF000000u | lift(panel, 0) | lift(panel, 8) | lift(panel, 16);
    int row = -1;
    for (int y = top; y < pic.height && row < 0; ++y)
        if (pic.At(23, y) == lit) row = y;
    ASSERT_GE(row, 0);
    EXPECT_EQ(pic.At(22, row), panel);
    EXPECT_EQ(pic.At(359, row), lit);
    EXPECT_EQ(pic.At(360, row), panel);
}

// --- golden pictures -----------------------------------------------------

class MenuGolden : public ::testing::Test {
protected:
    void SetUp() override {
        menutest::RegisterMenuFixture();
        arcrun::LoadFeatures("", "");
    }
    void TearDown() override {
        arcrun::LoadFeatures("", "");
        arcrun::ResetSharedState();
    }
    // Draws the menu over the background and checks the picture's CRC.
    void Expect(recomp::Menu& m, int w, int h, const std::string& name, uint32_t crc) {
        Picture p = Background(w, h);
        m.Draw(p.pixels.data(), w, h);
        p.Dump("menu_" + name);
        EXPECT_EQ(p.Crc(), crc) << name << std::hex << " crc 0x" << p.Crc();
    }
    port::Menu menu;
};

TEST_F(MenuGolden, FirstAndDisplayPagesInEveryLanguage) {
    const char* const kNames[] = {"en", "pt", "es", "ja", "fr"};
    // first 896, first 384, Display 896, Display 384, per language
    const uint32_t kCrc[5][4] = {
        {0x391EDF69u, 0xC7259818u, 0xC8FB2FB8u, 0xF1328510u}, {0x8E94FAD5u, 0x2F03868Du, 0xB326186Au, 0xA05A6D38u},
        {0xD330F4BEu, 0x3776EE4Cu, 0x494CF45Eu, 0xDC4D87A6u}, {0x62EDB44Eu, 0x8419609Cu, 0xA628FC88u, 0xBCD31819u},
        {0x9DF6F1A4u, 0x395390B7u, 0x0423B6BBu, 0x0CAD1B2Au},
    };
    for (int language = 0; language < 5; ++language) {
        arcrun::SetFeatureValue("interface_language", language);
        menu.Open(true);
        const std::string n = kNames[language];
        Expect(menu.menu, 896, 672, "first_896_" + n, kCrc[language][0]);
        Expect(menu.menu, 384, 224, "first_384_" + n, kCrc[language][1]);
        menu.menu.Enter("Display");
        menu.menu.cursor = 3;  // the language row
        Expect(menu.menu, 896, 672, "display_896_" + n, kCrc[language][2]);
        Expect(menu.menu, 384, 224, "display_384_" + n, kCrc[language][3]);
        menu.menu.Leave();
    }
}

TEST_F(MenuGolden, LongPageMessageAndShortenedValue) {
    // Fifteen rows on the training page: more than fit at 224 lines.
    menu.Open(true);
    menu.menu.Enter("Alternative modes");
    menu.menu.Enter("Training mode");
    ASSERT_EQ(menu.menu.rows.size(), 15u);
    menu.menu.cursor = 9;
    Expect(menu.menu, 384, 224, "training_384", 0x999EC818u);

    menu.menu.Leave();
    menu.menu.Leave();
    menu.menu.cursor = 2;
    menu.menu.message = "Nothing is kept in slot 3.";
    Expect(menu.menu, 384, 224, "message_384", 0x81FFC6EBu);

    // Values too long for their row: shortened on a UTF-8 boundary.
    Menu m;
    MenuConfig c;
    c.features = {{"Values", "A rather long label", "", {"x", "Some very long value text for this row"}},
                  {"Values", "とても長いラベルの行です", "", {"x", "日本語のとても長い値です日本語のとても長い値です"}},
                  {"Values", "A longer label than the panel holds, whole", "", {"x", "W"}}};
    c.value = [](uint64_t) { return 1; };
    m.Configure(std::move(c));
    m.Open();
    m.Enter("Values");
    Expect(m, 384, 224, "shortened_384", 0x1A9ED98Du);
}

}  // namespace
