// The game menu on the program's registry: the configuration it builds, its
// actions, the input word it takes, and its slow-motion speed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "port/menu/menu.h"
#include "tests/port/menu/menu_fixture.h"

namespace {

using port::Menu;
using recomp::MenuRow;
using Row = recomp::Menu::Row;
namespace fs = std::filesystem;

// Gives each test a freshly filled registry and a port menu that has not been opened, so a test
// calls Open before it looks at rows. Most tests find rows by label, since a row's index depends
// on what the registry holds.
class GameMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration clears the shared state before it fills the registry. Loading comes second,
        // so it acts on the features just registered.
        menutest::RegisterMenuFixture();
        arcrun::LoadFeatures("", "");
    }
    void TearDown() override {
        arcrun::LoadFeatures("", "");
        arcrun::ResetSharedState();
    }
    // The label a row shows, from the widget's own lists.
    static std::string Label(const recomp::Menu& m, const Row& r) {
        // A row's value is an index whose list depends on the row's type, so the type must be
        // checked before the value is used. Links get a "> " prefix to set them apart from rows
        // with the same words, and the remaining types are named by number, such as "#0" for the
        // save row.
        switch (r.type) {
        case Row::Board: return m.rowCopies[r.value].label;
        case Row::Command: return m.commands[r.value].label;
        case Row::Feature: return m.features[r.value].label;
        case Row::Link: return "> " + r.text;
        default: return "#" + std::to_string(r.type);
        }
    }
    static std::vector<std::string> Labels(const recomp::Menu& m) {
        std::vector<std::string> out;
        for (const Row& r : m.rows) out.push_back(Label(m, r));
        return out;
    }
    // Compares whole labels, so "Start" does not match "Start over", and returns the first match.
    // A missing label marks the test as failed but still returns 0, so the caller goes on with the
    // first row.
    static int Find(const recomp::Menu& m, const std::string& label) {
        for (size_t i = 0; i < m.rows.size(); ++i)
            if (Label(m, m.rows[i]) == label) return int(i);
        ADD_FAILURE() << "no row " << label;
        return 0;
    }
    Menu menu;
};

TEST_F(GameMenu, FirstPageRowsInOrder) {
    menu.Open(true);
    const std::vector<std::string> want = {
        "> Alternative modes", "#0", "#1", "#2",  // the root link, then the state rows
        "> Dummy", "> Display", "> Game", "> Sound",  // undeclared sections, by first feature
        "#3", "#11", "Insert coin", "Player 2 joins", "Test menu",  // speed, sound, board
        "Reset", "#5", "#6",  // reset, quit, resume
    };
    EXPECT_EQ(Labels(menu.menu), want);
    EXPECT_TRUE(menu.menu.open);
    // Gaps before the states, the commands group and the last group.
    std::vector<int> starts;
    // The group starts are the rows "#0", "> Dummy" and "Reset", at indices 1, 4 and 13 of the
    // list above. Row 0 is not marked, though it is the first row of all.
    for (size_t i = 0; i < menu.menu.rows.size(); ++i)
        if (menu.menu.rows[i].groupStart) starts.push_back(int(i));
    EXPECT_EQ(starts, (std::vector<int>{1, 4, 13}));
    // The widget's lists cover the whole registry, not just this page: both commands belong to the
    // training page and are counted here all the same.
    EXPECT_EQ(menu.menu.features.size(), arcrun::TheGame().features.size());
    EXPECT_EQ(menu.menu.commands.size(), 2u);
    EXPECT_EQ(menu.menu.speeds, (std::vector<std::string>{"Full", "1/2", "1/4", "1/8"}));
    EXPECT_EQ(menu.menu.confirmLabel, "Enter or A");

    // Without the state rows, and without a root link, the rows shrink.
    arcrun::TheGame().groups[0].rootLink = false;
    // groups[0] is "Alternative modes", the first group the fixture registers. The change shows
    // only after the next Open, which builds the configuration again.
    menu.Open(false);
    // Fatal, because the next line indexes the first group.
    ASSERT_FALSE(menu.menu.groups.empty());
    EXPECT_EQ(menu.menu.groups[0][0].kind, uint32_t(MenuRow::Commands));
    menu.Open(true);
    EXPECT_EQ(menu.menu.groups[0][0].kind, uint32_t(MenuRow::SaveState));
    EXPECT_EQ(Label(menu.menu, menu.menu.rows[0]), "#0");
    // "Alternative modes" holds only a sub-page: without its root link
    // nothing leads there.
    EXPECT_EQ(Label(menu.menu, menu.menu.rows[3]), "> Dummy");
    for (const Row& r : menu.menu.rows) EXPECT_NE(r.text, "Alternative modes");
}

TEST_F(GameMenu, ActionsOfTheRows) {
    menu.Open(true);
    const struct {
        const char* row;
        Menu::Action action;
    } cases[] = {
        {"Insert coin", Menu::InsertCoin}, {"Player 2 joins", Menu::PlayerTwoStart}, {"Test menu", Menu::TestMenu},
        {"Reset", Menu::Reset},           {"#0", Menu::SaveState},                  {"#1", Menu::LoadState},
        {"#5", Menu::Quit},               {"#6", Menu::None},
    };
    for (const auto& c : cases) {
        // Opened again for each row, because an action may close the menu or move the cursor.
        // Resume yields None: the caller has nothing to carry out.
        menu.Open(true);
        menu.menu.cursor = Find(menu.menu, c.row);
        EXPECT_EQ(menu.Press(recomp::Menu::kConfirm), c.action) << c.row;
    }

    // Any bits but exactly one of the three low ones mean Reset.
    const struct {
        // The word is compared as a whole, not bit by bit: 3 holds both the coin and the player 2
        // bit and still means Reset, and so does 0x80000001, the coin bit with a stray high bit.
        uint32_t bits;
        Menu::Action action;
    } bits[] = {{1, Menu::InsertCoin}, {2, Menu::PlayerTwoStart}, {4, Menu::TestMenu}, {0, Menu::Reset},
                {3, Menu::Reset},      {6, Menu::Reset},          {8, Menu::Reset},    {0x80000001u, Menu::Reset}};
    for (const auto& b : bits) {
        menu.Open(true);
        const int row = Find(menu.menu, "Insert coin");
        // Patches the widget's copy of the row, found through the row's value, and leaves the
        // registry alone.
        menu.menu.rowCopies[menu.menu.rows[size_t(row)].value].bits = b.bits;
        menu.menu.cursor = row;
        EXPECT_EQ(menu.Press(recomp::Menu::kConfirm), b.action) << b.bits;
    }
}

TEST_F(GameMenu, CommandOnItsPage) {
    menu.Open(true);
    // The cursor starts on row 0, the link to "Alternative modes". Confirm enters a link here, and
    // Right does the same for the next one.
    EXPECT_EQ(menu.Press(recomp::Menu::kConfirm), Menu::None);  // into Alternative modes
    EXPECT_EQ(Labels(menu.menu), (std::vector<std::string>{"> Training mode", "#10"}));
    EXPECT_EQ(menu.Press(recomp::Menu::kRight), Menu::None);
    ASSERT_EQ(menu.menu.page, "Training mode");
    menu.menu.cursor = Find(menu.menu, "Start over");
    EXPECT_EQ(menu.Press(recomp::Menu::kConfirm), Menu::GameCommand);
    // GameCommand says only that a command was chosen; menu.command says which. Here the number is
    // both the command's place in the registry and the last field it was registered with.
    EXPECT_EQ(menu.command, 1);
    // Found without opening the menu again: running a command leaves the page and its rows in
    // place.
    menu.menu.cursor = Find(menu.menu, "Start");
    EXPECT_EQ(menu.Press(recomp::Menu::kConfirm), Menu::GameCommand);
    EXPECT_EQ(menu.command, 0);
}

TEST_F(GameMenu, InputWord) {
    menu.Open(true);
    menu.menu.message = "Nothing is kept in slot 1.";
    EXPECT_EQ(menu.Buttons(0x0800), Menu::None);  // coin only: the message goes
    EXPECT_EQ(menu.menu.message, "");
    EXPECT_EQ(menu.menu.cursor, 0);

    menu.menu.cursor = Find(menu.menu, "#0");
    EXPECT_EQ(menu.Buttons(0x0400), Menu::SaveState);  // start confirms
    // Bits 4 to 9, the six buttons, confirm just as start does. The menu is not reopened between
    // presses, so saving a state must leave it open.
    for (unsigned button = 0x10; button <= 0x200; button <<= 1) {
        EXPECT_EQ(menu.Buttons(uint16_t(button)), Menu::SaveState) << button;
    }
    // Directions: bit 0 right, 1 left, 2 down, 3 up.
    menu.menu.cursor = Find(menu.menu, "#2");
    menu.menu.slot = 5;
    menu.Buttons(0x1);
    EXPECT_EQ(menu.menu.slot, 6);
    menu.Buttons(0x2);
    EXPECT_EQ(menu.menu.slot, 5);
    // "#2" is the last row of its group. Down goes straight to the next group's first row, since
    // the gap between them is not a row.
    menu.Buttons(0x4);
    EXPECT_EQ(Label(menu.menu, menu.menu.rows[size_t(menu.menu.cursor)]), "> Dummy");
    menu.Buttons(0x8);
    EXPECT_EQ(Label(menu.menu, menu.menu.rows[size_t(menu.menu.cursor)]), "#2");

    // A closed menu keeps its message whatever comes.
    menu.menu.open = false;
    menu.menu.message = "kept";
    EXPECT_EQ(menu.Buttons(0x0800), Menu::None);
    EXPECT_EQ(menu.menu.message, "kept");
}

TEST_F(GameMenu, SlowMotion) {
    // The speed keys work before the menu was ever opened.
    menu.SetSlowBy(4);
    EXPECT_EQ(menu.SlowBy(), 4);
    menu.Open(true);
    EXPECT_EQ(menu.menu.speed, 2);  // an opening keeps the speed
    // The registry has a slow motion of its own, and the larger divisor wins; they are not
    // multiplied. 2 against the menu's 4 gives 4, and further down 6 against full speed gives 6.
    arcrun::SetSlowMotion(2);
    menu.menu.speed = 2;  // "1/4"
    EXPECT_EQ(menu.SlowBy(), 4);
    arcrun::SetSlowMotion(6);
    menu.menu.speed = 0;
    EXPECT_EQ(menu.SlowBy(), 6);
    // Back to 1, or the registry's divisor would hide the smaller menu speeds checked below.
    arcrun::SetSlowMotion(1);
    const int kDivisors[] = {1, 2, 4, 8};
    const struct {
        int divisor, speed;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 3}};
    for (const auto& c : cases) {
        menu.SetSlowBy(c.divisor);
        EXPECT_EQ(menu.menu.speed, c.speed) << c.divisor;
        EXPECT_EQ(menu.SlowBy(), kDivisors[c.speed]);
    }
}

TEST_F(GameMenu, FeaturesSoundAndLanguageGoThroughTheRegistry) {
    // The process id keeps test programs that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("menu_game_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string settings = (dir / "settings.ini").string();
    arcrun::LoadFeatures(settings, "");
    menu.Open(true);
    menu.menu.cursor = Find(menu.menu, "> Display");
    menu.Press(recomp::Menu::kConfirm);
    menu.menu.cursor = Find(menu.menu, "Interface language");
    // Each press moves one choice on, from 0 to 3, which is Japanese.
    menu.Press(recomp::Menu::kRight);
    menu.Press(recomp::Menu::kRight);
    menu.Press(recomp::Menu::kRight);
    EXPECT_EQ(arcrun::FeatureSetting("interface_language"), 3);
    // The file is read while the menu is still open, so the change must have been saved by the key
    // press itself.
    std::ifstream in(settings);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("interface_language"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("3"), std::string::npos) << text.str();
    // The language is read at every call.
    EXPECT_EQ(menu.menu.translate("Resume"), "再開");
    arcrun::SetFeatureValue("interface_language", 4);
    EXPECT_EQ(menu.menu.translate("Resume"), "Reprendre");
    arcrun::SetFeatureValue("interface_language", 0);
    EXPECT_EQ(menu.menu.translate("Resume"), "Resume");

    // The training aid reads its stored value, not the gated one.
    arcrun::SetFeatureValue("training_health", 1);
    EXPECT_EQ(arcrun::FeatureValue("training_health"), 0);
    EXPECT_EQ(menu.menu.value(1), 1);
    // An id that belongs to no feature reads as 0.
    EXPECT_EQ(menu.menu.value(9999), 0);

    // Leaves the Display page, because the sound row "#11" is on the first page.
    menu.Press(recomp::Menu::kBack);
    menu.menu.cursor = Find(menu.menu, "#11");
    menu.Press(recomp::Menu::kConfirm);
    EXPECT_TRUE(menu.muted);
    menu.Press(recomp::Menu::kLeft);
    EXPECT_FALSE(menu.muted);
    // The features are loaded afresh before the directory is removed, so that no later change is
    // saved into it.
    arcrun::LoadFeatures("", "");
    fs::remove_all(dir);
}

// Every input word and every flag set, from every kind of row, keeps the
// slot, the speed and the cursor in range.
TEST_F(GameMenu, EveryInputKeepsStateInRange) {
    // A command without a page lands on the first page, so command rows are tried from there as
    // well.
    arcrun::TheGame().commands.push_back({"plain", "", "Plain", "", menutest::NoOp, 0});
    menu.Open(true);
    struct Start {
        std::string page;
        int cursor;
    };
    std::vector<Start> starts;
    std::vector<uint32_t> seen;
    auto collect = [&](const std::string& page) {
        for (size_t i = 0; i < menu.menu.rows.size(); ++i) {
            const Row& r = menu.menu.rows[i];
            const bool choices = r.type == Row::Feature && !menu.menu.features[r.value].choices.empty();
            // Packs the row type and whether the feature has choices into one number: type x 2,
            // plus 1 with choices. Only the first row of each kind becomes a starting point, which
            // keeps the sweep to 13 rows x (65536 words + 256 flag sets).
            const uint32_t kind = r.type * 2 + (choices ? 1 : 0);
            if (std::find(seen.begin(), seen.end(), kind) == seen.end()) {
                seen.push_back(kind);
                starts.push_back({page, int(i)});
            }
        }
    };
    collect("");
    menu.menu.Enter("Training mode");
    collect("Training mode");
    EXPECT_EQ(seen.size(), 13u);  // the twelve row types, features of both kinds

    // Puts the menu back into a known state before each input, since the input before may have
    // closed it, changed the page or moved the cursor. The rows are filled again only when the
    // page differs, which saves work over the many rounds.
    auto place = [&](const Start& s, unsigned n) {
        menu.menu.open = true;
        if (menu.menu.page != s.page) {  // rows depend on the page alone here
            menu.menu.page = s.page;
            menu.menu.Fill();
        }
        // A sub-page gets one remembered cursor, 3. The training page's parent, "Alternative
        // modes", has only two rows, so going back must bring that cursor into range.
        menu.menu.cursorStack.assign(s.page.empty() ? 0 : 1, 3);
        menu.menu.cursor = s.cursor;
        // Slots run from 1 to 9 and speeds from 0 to 3, picked by the input's number: input 8
        // starts with slot 9 and speed 0, input 9 with slot 1 and speed 1.
        menu.menu.slot = int(1 + n % 9);
        menu.menu.speed = int(n % 4);
    };
    // A fatal assertion in here ends only this lambda, so the sweep goes on with the next input.
    // The input's number is printed to tell which one failed.
    auto check = [&](int action, unsigned n) {
        const recomp::Menu& m = menu.menu;
        ASSERT_GE(m.slot, 1) << n;
        ASSERT_LE(m.slot, 9) << n;
        ASSERT_GE(m.speed, 0) << n;
        // The lower bound is checked first, because a negative speed turned into size_t would
        // become a huge number.
        ASSERT_LT(size_t(m.speed), m.speeds.size()) << n;
        ASSERT_GE(m.cursor, 0) << n;
        // With no rows there is no valid index, so then only the lower bound counts.
        ASSERT_TRUE(m.rows.empty() || size_t(m.cursor) < m.rows.size()) << n;
        ASSERT_GE(action, Menu::None) << n;
        ASSERT_LE(action, Menu::Quit) << n;
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.page + " row " + std::to_string(s.cursor));
        // The counter is wider than the 16-bit word on purpose: a uint16_t would wrap from 0xFFFF
        // to 0 and the loop would never end.
        for (unsigned word = 0; word <= 0xFFFF; ++word) {
            place(s, word);
            check(menu.Buttons(uint16_t(word)), word);
        }
        // Press takes a set of flags, so combinations such as left with right are tried too, not
        // just single keys.
        for (unsigned flags = 0; flags < 0x100; ++flags) {
            place(s, flags);
            check(menu.Press(flags), flags);
        }
    }
}

}  // namespace
