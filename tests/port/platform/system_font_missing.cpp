// Runs with fontconfig given no fonts at all (system_font_missing.cmake):
// without a face, system-font text draws nothing and measures 1, and the
// built-in font still works.
#include <gtest/gtest.h>

#include "port/menu/menu_text.h"
#include "port/platform/system_font.h"
#include "tests/port/picture.h"

namespace {

using testpic::Ink;
using testpic::Picture;

TEST(SystemFontMissing, DrawsNothingAndMeasuresOne) {
    EXPECT_TRUE(port::platform::FontFile().empty());
    const recomp::text::Extent e = recomp::text::UnicodeExtent("ゲーム", 2, 0);
    EXPECT_EQ(e.width, 1);
    EXPECT_EQ(e.height, 1);
    EXPECT_FLOAT_EQ(recomp::text::TextWidth("é", 1), 1);
    EXPECT_EQ(recomp::text::LineCount("ゲーム", 1, 100), 1);
    const recomp::text::Color white{255, 255, 255, 255};
    Picture p(40, 20);
    p.Canvas().Text(0, 0, 1, 0, white, "ゲーム");
    EXPECT_TRUE(Ink(p, 0xFF000000u).Empty());
    p.Canvas().Text(0, 0, 1, 0, white, "Plain");
    EXPECT_FALSE(Ink(p, 0xFF000000u).Empty());
}

}  // namespace
