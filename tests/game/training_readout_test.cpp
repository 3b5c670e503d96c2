// Input notation, the input history and the damage readout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/training.h"

namespace arcrun::fight {
namespace {

std::vector<std::string> Texts(const std::vector<HudLine>& lines) {
    std::vector<std::string> out;
    for (const HudLine& l : lines) out.push_back(l.text);
    return out;
}

TEST(Notation, DigitFromFacingAndButtonsInBitOrder) {
    struct Case {
        unsigned short input;
        bool facingLeft;
        const char* text;
    } cases[] = {
        {0x0000, false, "5"},
        {0x0001 | 0x0004 | 0x0010, false, "3 LP"},  // down-forward facing right
        {0x0001 | 0x0020 | 0x0200, true, "4 MP HK"},  // right is back when facing left
        {0x0002, true, "6"},
        {0x0002 | 0x0008, false, "7"},
        {0x0003, false, "4"},             // both horizontals: back
        {0x0003 | 0x0008, true, "7"},
        {0x0003 | 0x0004, false, "1"},
        {0x000C, false, "2"},             // up with down: down
        {0x0001 | 0x0008, false, "9"},
        {0xFC00, false, "5"},             // start, coin and the rest are no input
        {0x03F0, false, "5 LP MP HP LK MK HK"},
    };
    for (const Case& c : cases) EXPECT_EQ(Notation(c.input, c.facingLeft), c.text) << std::hex << c.input;
}

TEST(InputHistory, EntriesCountHeldFramesNewestFirst) {
    InputHistory h{};
    std::vector<HudLine> lines;
    h.Hud(0, lines, 0.3f, 0.062f);
    EXPECT_TRUE(lines.empty());

    for (int i = 0; i < 3; ++i) h.Push(0, 0, false);  // three frames of nothing pressed
    for (int i = 0; i < 3; ++i) h.Push(1, 0, true);
    h.Hud(0, lines, 0.3f, 0.062f);
    h.Hud(1, lines, 0.3f, 0.062f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "  3  5");
    EXPECT_EQ(lines[0].align, -1);
    EXPECT_FLOAT_EQ(lines[0].x, 0.03f);
    EXPECT_EQ(lines[1].text, "5    3");
    EXPECT_EQ(lines[1].align, 1);
    EXPECT_FLOAT_EQ(lines[1].x, 0.97f);

    // Facing changes and bits 10-15 make no new entry; the entry keeps the
    // facing of its first frame.
    h.Push(0, 0x0001, false);
    h.Push(0, 0x0401, true);
    h.Push(0, 0x8001, true);
    lines.clear();
    h.Hud(0, lines, 0.3f, 0.062f);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"  3  6", "  3  5"}));
    EXPECT_FLOAT_EQ(lines[1].y, 0.3f + 0.062f);
    EXPECT_EQ(h.rows[1][1].held, 0);  // player 2's row untouched
}

TEST(InputHistory, HeldStopsAt999AndTheEighthInputPushesTheOldestOut) {
    InputHistory h{};
    for (int i = 0; i < 1500; ++i) h.Push(0, 0x0010, false);
    EXPECT_EQ(h.rows[0][0].held, 999);
    for (unsigned short in = 2; in <= 8; ++in) h.Push(0, uint16_t(in << 4), false);
    std::vector<HudLine> lines;
    h.Hud(0, lines, 0.3f, 0.062f);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].text, "  1  5 LK");
    EXPECT_EQ(lines[6].text, "  1  5 MP");         // the 999-frame LP is gone
}

TEST(Combos, HitsChainIntoCombosAndKeepTheBest) {
    Combos c;
    c.Reset();
    std::vector<HudLine> lines;
    c.Hud(1, lines, 0.17f, true, "", false);
    EXPECT_TRUE(lines.empty());
    c.Frame();
    EXPECT_EQ(c.players[1].framesSinceHit, Combos::kLongAgo);

    c.Hit(1, 12, 0, false);
    c.Hud(1, lines, 0.17f, false, "", false);
    EXPECT_EQ(Texts(lines), std::vector<std::string>{"12"});
    EXPECT_EQ(lines[0].align, 1);
    c.Hit(1, 8, 0, true);
    lines.clear();
    c.Hud(1, lines, 0.17f, true, "", false);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"2 hits  20", "best 20"}));
    EXPECT_FLOAT_EQ(lines[1].y, 0.17f + 0.06f);

    c.Hit(1, 5, 0, true);  // 3 hits, 25
    c.Hit(1, 7, 0, false);  // not chained: a new combo
    lines.clear();
    c.Hud(1, lines, 0.17f, true, "", false);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"7", "best 25"}));
    EXPECT_EQ(c.players[0].hits, 0);  // player 1 took nothing
}

TEST(Combos, ShownBelow240FramesSplitLineAndNote) {
    Combos c;
    c.Reset();
    c.Hit(0, 15, 0, false);
    c.Hit(0, 5, 5, true);  // 20, of which 5 can come back
    for (int i = 0; i < 239; ++i) c.Frame();
    std::vector<HudLine> lines;
    c.Hud(0, lines, 0.17f, true, "note", false);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"2 hits  20", "15 for good, 5 back   best 20", "note"}));
    EXPECT_FLOAT_EQ(lines[2].y, 0.17f + 0.12f);
    c.Frame();  // 240: the readout goes, the note stays where the readout began
    lines.clear();
    c.Hud(0, lines, 0.17f, true, "note", false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "note");
    EXPECT_FLOAT_EQ(lines[0].y, 0.17f);

    Combos d;
    d.Reset();
    d.Hit(0, 9, 0, false);
    lines.clear();
    d.Hud(0, lines, 0.2f, true, "", true);  // split line asked for with nothing back
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"9", "9 for good, 0 back   best 9"}));
}

}  // namespace
}  // namespace arcrun::fight
