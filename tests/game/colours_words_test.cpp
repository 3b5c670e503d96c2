// Colour words, their text form and the saved copy of the game's colours.
#include <gtest/gtest.h>

#include "tests/game/colours_fixture.h"

namespace arcrun::colours::testing {
namespace {

// Pairs of digits go to the nearest of sixteen levels 17 apart: 0x08 is under half a step and
// gives 0, 0x09 is over it and gives 1. Three digits are the levels themselves. The other lengths
// tried, a missing # and digits outside hex give -1.
TEST(ColourText, ParseColour) {
    const struct {
        const char* word;
        int rgb;
    } cases[] = {
        {"#808080", 0x888}, {"#7F7F7F", 0x777}, {"#080808", 0x000}, {"#090909", 0x111}, {"#ABC", 0xABC},
        {"#abc", 0xABC},    {"#FFFFFF", 0xFFF}, {"#00ff88", 0x0F8}, {"#12345", -1},     {"#GGGGGG", -1},
        {"ABC", -1},        {"#", -1},          {"-", -1},          {"#1234567", -1},   {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseColour(c.word), c.rgb) << c.word;
}

// A # opens a comment unless its word is a colour: #white ends the line, so the #000 after it is
// not returned, while #ace is three hex digits and stays. The \r of a CR LF line end is dropped
// like a blank.
TEST(ColourText, WordsStopAtComments) {
    using V = std::vector<std::string>;
    const struct {
        const char* line;
        V words;
    } cases[] = {
        {"#FFF # a comment #000", V{"#FFF"}},
        {"#FFF #white #000", V{"#FFF"}},
        {"#FFF #ace", V{"#FFF", "#ace"}},
        {"  - \t#123\r", V{"-", "#123"}},
        {"#note", V{}},
        {"", V{}},
        {"[light] #FFF", V{"[light]", "#FFF"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST(ColourText, WrittenFormReadsBackTheSameLevels) {
    // The step is 273 / 3 = 91, so the loop meets both ends, 0 and 45 * 91 = 4095 (0xFFF). Writing
    // doubles each digit, which is the level's exact value, so reading back rounds nothing.
    for (int rgb = 0; rgb < 0x1000; rgb += 0x111 / 3) EXPECT_EQ(ParseColour(WrittenColour(uint16_t(rgb))), rgb);
    EXPECT_EQ(WrittenColour(0x0F8), "#00FF88");
    EXPECT_STREQ(CountWord(4, false), "four");
    EXPECT_STREQ(CountWord(1, true), "One");
    EXPECT_STREQ(CountWord(9, true), "several");
}

TEST_F(ColoursTest, ColourKeepsBrightnessAndGameColourStays) {
    Start();
    // Line 3 colour 15 lies 126 bytes after the set; its brightness is 0 there
    // ((3 + 15) % 3), so take line 1 colour 0 (brightness 8) for the write.
    EXPECT_EQ(Colour(20, 2, 3, 15), GameRgb(1, 2, 3, 15));
    EXPECT_EQ(Word(kRook + 256 + 126) & 0xFFF, GameRgb(1, 2, 3, 15));
    // Has to come before the write: GameColour answers from the copy kept here once the image has
    // changed.
    ASSERT_TRUE(Prepare());
    const uint32_t a = kRook + 32;
    // Brightness 8 differs from the F in the argument below, so the 8 in 0x8123 can only come from
    // the image.
    ASSERT_EQ(Word(a) >> 12, 8);
    SetColour(20, 0, 1, 0, 0xF123);  // brightness bits of the argument are ignored
    EXPECT_EQ(Word(a), 0x8123);
    EXPECT_EQ(Colour(20, 0, 1, 0), 0x123);
    EXPECT_EQ(GameColour(20, 0, 1, 0), GameRgb(1, 0, 1, 0));
    EXPECT_STREQ(Name(5), "Vex");
    EXPECT_STREQ(Name(6), "");
}

std::vector<std::pair<uint32_t, uint32_t>> g_cases;
uint32_t g_readAt = 0;
std::vector<std::pair<uint32_t, uint32_t>> CaseRanges() { return g_cases; }
uint32_t ReadAt(int, int) { return g_readAt; }

// Prepare saves one span from the lowest start to the highest end, whatever the list's order:
// 0x0800 to 0x1200 in the first case. Ends are exclusive, so a range may end at kImageSize but not
// past it. With a patched copy, ranges must also lie inside that copy: 0x1100 is past its end at
// 0x1000.
TEST_F(ColoursTest, PrepareCases) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        uint32_t romBase, romSize;  // romSize 0: no patched copy
        bool ok;
        uint32_t savedFrom, savedEnd;
    } cases[] = {
        {"gap kept", {{0x1000, 0x1200}, {0x0800, 0x0900}}, 0, 0, true, 0x0800, 0x1200},
        {"empty list", {}, 0, 0, false, 0, 0},
        {"to the last byte", {{0x1F00, kImageSize}}, 0, 0, true, 0x1F00, kImageSize},
        {"one byte past the end", {{0x1F00, kImageSize + 1}}, 0, 0, false, 0, 0},
        {"inverted", {{0x0900, 0x0800}}, 0, 0, false, 0, 0},
        {"outside the patched copy", {{0x0800, 0x1100}}, 0, 0x1000, false, 0, 0},
        {"before the patched copy", {{0x0800, 0x0900}}, 0x0900, 0x100, false, 0, 0},
        // 32-bit addition would wrap to 0xF0 and refuse ranges the copy holds.
        {"copy reaching past 4 GB", {{0x0800, 0x0900}}, 0x0100, 0xFFFFFFF0, true, 0x0800, 0x0900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Prepare remembers its outcome, a refusal included, so without this a case would get the
        // answer of the one before.
        ResetModule();
        Description& d = TheDescription();
        Describe(d);
        g_cases = c.ranges;
        d.colourRanges = CaseRanges;
        d.setAddress = ReadAt;
        d.romFile = c.romSize ? "bmk.p01" : nullptr;
        d.romBase = c.romBase;
        d.romSize = c.romSize;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Prepare(), c.ok);
        EXPECT_EQ(Prepare(), c.ok);  // never prepared twice, the message only once
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.ok ? "" : "custom colours: the ROM is not as expected; left alone\n");
        if (!c.ok) continue;
        // The copy spans [savedFrom, savedEnd), the gap included: a change
        // anywhere in it after preparing leaves GameColour at the old value.
        for (uint32_t a : {c.savedFrom, (c.savedFrom + c.savedEnd) / 2 & ~1u, c.savedEnd - 2}) {
            // The first case visits 0x0800, then 0x0D00 in the gap between its ranges, then
            // 0x11FE, the last word saved.
            g_readAt = a;
            const uint16_t game = Colour(0, 0, 0, 0);
            image_[a + 1] ^= 0x5A;
            EXPECT_EQ(GameColour(0, 0, 0, 0), game) << std::hex << a;
            EXPECT_NE(Colour(0, 0, 0, 0), game);
        }
        // One byte before the copy is not in it: GameColour reads the image.
        g_readAt = c.savedFrom - 1;
        EXPECT_EQ(GameColour(0, 0, 0, 0), Colour(0, 0, 0, 0));
    }
}

// Unlike an empty list, a null function is no refusal: Prepare fails silently and remembers
// nothing, so a later call can succeed.
TEST_F(ColoursTest, PrepareWithoutRangesFunctionStaysUnprepared) {
    TheDescription().colourRanges = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    TheDescription().colourRanges = TestRanges;  // found later: still prepares
    EXPECT_TRUE(Prepare());
}

// Runs of digits compare as numbers and letters without case. Both directions are asked because
// equal names, such as Hero 01 and Hero 1, must be before each other in neither, as sorting
// requires. The 30-digit numbers fit no built-in integer, so a comparison that converted them
// would overflow.
TEST(ColourLibrary, NaturalOrder) {
    const struct {
        const char* a;
        const char* b;
        bool before, after;
    } cases[] = {
        {"Hero 2", "Hero 10", true, false},
        {"hero 3", "Hero 4", true, false},
        {"Hero", "Hero 1", true, false},
        {"Hero 01", "Hero 1", false, false},
        {"A 9", "a 10", true, false},
        {"a 10", "B 1", true, false},
        {"", "x", true, false},
        {"", "", false, false},
        {"x 123456789012345678901234567890", "x 123456789012345678901234567891", true, false},
        {"x 99999999999999999999999999999", "x 4294967296", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Before(c.a, c.b), c.before) << c.a << " < " << c.b;
        EXPECT_EQ(Before(c.b, c.a), c.after) << c.b << " < " << c.a;
    }
}

}  // namespace
}  // namespace arcrun::colours::testing
