// The menu widget's pages, rows and navigation on a small configuration that
// has every row kind, a sub-page, a self-parent page and undeclared pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port/menu/menu_widget.h"

namespace {

using recomp::Menu;
using recomp::MenuConfig;
using recomp::MenuRow;
using Row = recomp::Menu::Row;

// A fixed row with only the fields that matter set.
MenuRow Fixed(uint32_t kind) {
    MenuRow r;
    r.kind = kind;
    return r;
}

// Plays the program's side of the configuration: the callbacks built by Fixture read and write it,
// so a test can preset a feature's value or the mute flag and then see what the menu did with it.
struct Store {
    std::map<uint64_t, int32_t> values;
    // Each setValue call in order. It tells "wrote 0" apart from "wrote nothing", which values
    // alone cannot, since a missing key also reads as 0.
    std::vector<std::pair<uint64_t, int32_t>> sets;
    bool muted = false;
};

// Feature positions of the fixture.
enum : uint64_t { kToggle = 0, kChoice = 1, kDeep = 2, kLoose = 3, kSelf = 4, kBottom = 5 };

// The callbacks keep a reference to s, so the Store must outlive each Menu configured with the
// result. The tests declare the Store before the Menu, which makes the Menu go first.
MenuConfig Fixture(Store& s) {
    MenuConfig c;
    // Positions count through the groups without a break: SaveState is 0, the "Empty" page row 3,
    // "Top" 4, Commands 5, Coin 8, Reset 9, kind 77 is 10 and Resume 12. The expected row values
    // below depend on this order, so inserting a row shifts them.
    c.groups = {
        {Fixed(MenuRow::SaveState), Fixed(MenuRow::LoadState), Fixed(MenuRow::Slot)},
        {{MenuRow::Page, 0, "Empty", ""}, {MenuRow::Page, 0, "Top", ""}},
        {},
        {Fixed(MenuRow::Commands), Fixed(MenuRow::Speed), Fixed(MenuRow::Sound), {MenuRow::Board, 1, "Coin", "coin help"}},
        {{MenuRow::Board, 3, "Reset", "reset help"}, Fixed(77), Fixed(MenuRow::Quit), Fixed(MenuRow::Resume)},
    };
    // The order must match the kToggle to kBottom positions. A feature with an empty choice list
    // is an on/off switch; "Choice" has three entries, so its valid values are 0 to 2.
    c.features = {
        {"Top", "Toggle", "toggle help", {}},
        {"Top", "Choice", "choice help", {"a", "b", "c"}},
        {"Sub", "Deep", "", {}},
        {"Loose", "Loose one", "", {}},
        {"Self", "Selfish", "", {}},
        {"Bottom", "Bottom", "", {}},
    };
    // The first field is the page a command sits on, and an empty one means the first page.
    // Command rows carry the position in this list: "Plain" is 0, "On top" 1, "Loose cmd" 2.
    c.commands = {{"", "Plain", "plain help"}, {"Top", "On top", ""}, {"Loose", "Loose cmd", ""}};
    c.pages = {
        {"Top", "", "top help", false},
        {"Sub", "Top", "", false},
        {"Self", "Self", "", false},
        {"Outer", "", "", false},   // only content is two levels down
        {"Middle", "Outer", "", false},
        {"Bottom", "Middle", "", false},
        {"Empty", "", "", false},
    };
    // operator[] adds a missing key with 0, so a feature that no test has set reads as off or as
    // its first choice.
    c.value = [&s](uint64_t i) { return s.values[i]; };
    c.setValue = [&s](uint64_t i, int32_t v) {
        s.values[i] = v;
        s.sets.emplace_back(i, v);
    };
    c.speeds = {"Full", "1/2", "1/4"};
    c.muted = [&s] { return s.muted; };
    c.setMuted = [&s](bool on) { s.muted = on; };
    return c;
}

// The expected fields of one row. What value means depends on the type: a fixed row holds its
// position across all groups, a Command or Feature row its position in the configured list. A link
// made from a Page row holds that row's position, other links hold 0 and are told apart by text.
struct Want {
    uint32_t type;
    uint64_t value;
    std::string text;
    int groupStart;
};

void ExpectRows(const Menu& m, const std::vector<Want>& want) {
    // Fatal on purpose: with differing sizes the loop would index past the end of m.rows. It
    // leaves just this helper, and the calling test goes on.
    ASSERT_EQ(m.rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(m.rows[i].type, want[i].type);
        EXPECT_EQ(m.rows[i].value, want[i].value);
        EXPECT_EQ(m.rows[i].text, want[i].text);
        EXPECT_EQ(m.rows[i].groupStart, want[i].groupStart);
    }
}

// Returns the first row of the type; an empty text matches any row, so on(Row::Board) finds Coin
// and not Reset. A miss is recorded as a failure and gives 0, because a function that returns a
// value cannot use the fatal ASSERT macros.
int RowOf(const Menu& m, uint32_t type, const std::string& text = "") {
    for (size_t i = 0; i < m.rows.size(); ++i)
        if (m.rows[i].type == type && (text.empty() || m.rows[i].text == text)) return int(i);
    ADD_FAILURE() << "no row of type " << type << " " << text;
    return 0;
}

TEST(MenuPages, ExistsLooksOneLevelDown) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"", true},          // the first page
        {"Top", true},       // own features and commands
        {"Sub", true},       // a sub-page with content
        {"Loose", true},     // undeclared, named by a feature
        {"Self", true},      // its own feature
        {"Middle", true},    // content one level down
        {"Outer", false},    // content only two levels down
        {"Empty", false},    // declared, nothing on it
        {"Nowhere", false},  // neither declared nor named
        {"top", false},      // names compare exactly
    };
    // "Middle" has no feature of its own but its child "Bottom" does, so it exists. "Outer" would
    // need a look at its grandchild, which Exists does not take.
    for (const auto& c : cases) EXPECT_EQ(m.Exists(c.name), c.exists) << c.name;
    EXPECT_EQ(m.Parent("Sub"), "Top");
    // An undeclared page has no entry to name a parent, so it counts as a child of the first page.
    // PageOf gives null for the same reason, though Exists accepts the name.
    EXPECT_EQ(m.Parent("Loose"), "");
    ASSERT_NE(m.PageOf("Middle"), nullptr);
    EXPECT_EQ(m.PageOf("Middle")->parent, "Outer");
    EXPECT_EQ(m.PageOf("Loose"), nullptr);
}

TEST(MenuPages, FirstPageRows) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    m.Open();
    // "Empty" yields nothing and its group's gap passes on to the link to
    // "Top"; "Top" is linked once, by its Page row, not again by Commands;
    // of the pages named only by features, undeclared "Loose" is linked,
    // "Sub", "Bottom" (sub-pages) and "Self" (its own parent) are not.
    ExpectRows(m, {
                      {Row::SaveState, 0, "", 0},
                      {Row::LoadState, 1, "", 0},
                      {Row::Slot, 2, "", 0},
                      {Row::Link, 4, "Top", 1},
                      {Row::Command, 0, "", 1},
                      {Row::Link, 0, "Loose", 0},
                      {Row::Speed, 6, "", 0},
                      {Row::Sound, 7, "", 0},
                      {Row::Board, 8, "", 0},
                      {Row::Board, 9, "", 1},
                      {Row::Quit, 11, "", 0},
                      {Row::Resume, 12, "", 0},
                  });
    // Rows that show nothing still take a position: "Empty" uses up 3 and kind 77 uses up 10,
    // which is why Top's link has value 4 and Quit has 11.
    ASSERT_EQ(m.rowCopies.size(), 13u);  // the unknown kind 77 is kept too
    EXPECT_EQ(m.rowCopies[10].kind, 77u);
    EXPECT_EQ(m.rowCopies[9].bits, 3u);
}

TEST(MenuPages, FirstPageGapPassesOnAndOptionalRows) {
    Store s;
    MenuConfig c = Fixture(s);
    c.groups = {{Fixed(MenuRow::Resume)}, {{MenuRow::Page, 0, "Empty", ""}, Fixed(MenuRow::Speed), Fixed(MenuRow::Sound), Fixed(MenuRow::Quit)}};
    c.speeds.clear();
    // The muted reader stays set, so this shows that one callable of the two is not enough for a
    // Sound row.
    c.setMuted = nullptr;
    Menu m;
    m.Configure(std::move(c));
    m.Open();
    // Neither the empty page's link, nor speed without names, nor sound
    // without both callables: the group's gap lands on Quit.
    ExpectRows(m, {{Row::Resume, 0, "", 0}, {Row::Quit, 4, "", 1}});

    // With no groups there are no rows at all. The cursor is then 0 without being a valid index,
    // so code that reads rows[cursor] must check for an empty list first.
    Menu none;
    none.Configure(MenuConfig{});
    none.Open();
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.cursor, 0);
}

TEST(MenuPages, SubPageRows) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    m.Open();
    // Enter takes a page name directly, without a link row under the cursor; the calls below go
    // from page to page although no link joins them.
    m.Enter("Top");
    ExpectRows(m, {{Row::Command, 1, "", 0},
                   {Row::Link, 0, "Sub", 0},
                   {Row::Feature, kToggle, "", 0},
                   {Row::Feature, kChoice, "", 0},
                   {Row::Back, 0, "", 0}});
    m.Enter("Self");  // a page that is its own parent does not link to itself
    ExpectRows(m, {{Row::Feature, kSelf, "", 0}, {Row::Back, 0, "", 0}});
    m.Enter("Loose");  // undeclared: its feature and command still show
    ExpectRows(m, {{Row::Command, 2, "", 0}, {Row::Feature, kLoose, "", 0}, {Row::Back, 0, "", 0}});
}

TEST(MenuPages, ReconfiguredPageVanishesToOutermostCursor) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    m.Open();
    // Goes in through link rows and Confirm, as a player would, so that each step down saves the
    // cursor it leaves.
    m.cursor = RowOf(m, Row::Link, "Top");
    m.Buttons(Menu::kConfirm);
    ASSERT_EQ(m.page, "Top");
    m.cursor = RowOf(m, Row::Link, "Sub");
    m.Buttons(Menu::kConfirm);
    ASSERT_EQ(m.page, "Sub");
    // Row 3 of the first page is the link to "Top", and row 1 of "Top" is the link to "Sub". The
    // outermost cursor is at the front.
    EXPECT_EQ(m.cursorStack, (std::vector<int32_t>{3, 1}));

    MenuConfig c = Fixture(s);
    // kDeep has to go first: erasing the two features before it would move "Deep" from position 2
    // to 0.
    c.features.erase(c.features.begin() + kDeep);  // Sub loses its only row
    c.features.erase(c.features.begin(), c.features.begin() + 2);
    c.commands.erase(c.commands.begin() + 1);  // and Top its content
    m.Configure(std::move(c));
    // The menu is open, so Configure rebuilds the rows at once. "Sub" is gone and so is its parent
    // "Top", which leaves the first page as the place to land.
    EXPECT_EQ(m.page, "");
    EXPECT_EQ(m.cursor, 3);  // the outermost saved cursor
    EXPECT_TRUE(m.cursorStack.empty());
}

TEST(MenuPages, ReopenKeepsPlaceClampedToRows) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    m.Open();
    m.Enter("Top");
    // "Top" has five rows here: a command, the link to "Sub", two features and Back at 4.
    m.cursor = 4;  // Back
    m.message = "old";
    m.open = false;

    MenuConfig c = Fixture(s);
    c.features.erase(c.features.begin(), c.features.begin() + 2);  // Top keeps a command and a link
    m.Configure(std::move(c));
    EXPECT_EQ(m.cursor, 4);  // closed: rows are not rebuilt by Configure
    m.Open();
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.page, "Top");
    EXPECT_EQ(m.message, "");
    ASSERT_EQ(m.rows.size(), 3u);
    // Three rows remain (command, link, Back), so the saved cursor 4 is cut to the last index, 2.
    EXPECT_EQ(m.cursor, 2);
}

// One input step from a prepared state; each case says what must follow.
struct StepCase {
    const char* name;
    // Runs after Open on a fresh menu and brings the cursor, page and stored values to the
    // starting point of the step.
    std::function<void(Menu&, Store&)> setup;
    unsigned flags;
    // What Buttons must return: 0 when the owner has nothing to do, else an action. Board and
    // Command add an argument shifted up by 32 bits, the row's bits or the command's position.
    uint64_t result;
    // May be null when the returned value says it all.
    std::function<void(const Menu&, const Store&)> check;
};

TEST(MenuInput, StepTable) {
    // Builds a setup that puts the cursor on a first-page row. The returned closure copies type
    // and text, because the parameters are gone by the time a case runs.
    auto on = [](uint32_t type, const std::string& text = "") {
        return [type, text](Menu& m, Store&) { m.cursor = RowOf(m, type, text); };
    };
    // Builds a setup inside "Top", entered through its link so that cursor 3 is saved and Back has
    // somewhere to return to. It matches by value, since the feature rows there all have an empty
    // text.
    auto inTop = [](uint32_t type, uint64_t value) {
        return [type, value](Menu& m, Store&) {
            m.cursor = RowOf(m, Row::Link, "Top");
            m.Buttons(Menu::kConfirm);
            for (size_t i = 0; i < m.rows.size(); ++i)
                if (m.rows[i].type == type && m.rows[i].value == value) m.cursor = int(i);
        };
    };
    // Builds a check of one stored value. The Store is const here, which rules out operator[], so
    // a missing key is counted as 0 by hand.
    auto feature = [](uint64_t f, int32_t v) {
        return [f, v](const Menu&, const Store& s) {
            EXPECT_EQ(s.values.count(f) ? s.values.at(f) : 0, v);
        };
    };
    // Builds a check of the page, the type of the row under the cursor and whether the menu is
    // still open.
    auto at = [](const char* page, uint32_t type, bool open = true) {
        return [page, type, open](const Menu& m, const Store&) {
            EXPECT_EQ(m.page, page);
            ASSERT_LT(size_t(m.cursor), m.rows.size());
            EXPECT_EQ(m.rows[size_t(m.cursor)].type, type);
            EXPECT_EQ(m.open, open);
        };
    };
    // The first page of the fixture has twelve rows, so its last index is 11.
    const int last = 11;
    // Confirm on a choice stores (value + 1) % 3, without clamping first: 7 gives 8 % 3 = 2, and
    // -5 gives -4 % 3 = -1, as C++ division truncates toward zero. INT32_MAX + 1 needs 64 bits and
    // leaves 2. Left and Right clamp instead: 7 goes to 2 and -4 to 0. Where flags are combined,
    // Back beats Confirm and Confirm beats Left: speed 2 with both goes round to 0, where Left
    // alone would give 1.
    const StepCase cases[] = {
        {"up wraps to the last row", on(Row::SaveState), Menu::kUp, 0,
         [&](const Menu& m, const Store&) { EXPECT_EQ(m.cursor, last); }},
        {"down wraps to the first row", [&](Menu& m, Store&) { m.cursor = last; }, Menu::kDown, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.cursor, 0); }},
        {"up with down stays and acts", on(Row::Slot), Menu::kUp | Menu::kDown | Menu::kRight, 0,
         [](const Menu& m, const Store&) {
             EXPECT_EQ(m.rows[size_t(m.cursor)].type, Row::Slot);
             // The slot starts at 1, so Right still took effect although Up and Down cancelled
             // each other.
             EXPECT_EQ(m.slot, 2);
         }},
        {"back on the first page closes", on(Row::Slot), Menu::kBack | Menu::kConfirm, 0, at("", Row::Slot, false)},
        {"back on a sub-page returns to its link", inTop(Row::Feature, kChoice), Menu::kBack, 0,
         [](const Menu& m, const Store&) {
             EXPECT_EQ(m.page, "");
             // The saved position of Top's link, taken off the stack, and not the row the cursor
             // had inside "Top".
             EXPECT_EQ(m.cursor, 3);
             EXPECT_TRUE(m.cursorStack.empty());
         }},
        {"back from a sub-sub-page to its parent's link",
         [](Menu& m, Store&) {
             m.cursor = RowOf(m, Row::Link, "Top");
             m.Buttons(Menu::kConfirm);
             m.cursor = RowOf(m, Row::Link, "Sub");
             m.Buttons(Menu::kRight);
         },
         Menu::kBack, 0, at("Top", Row::Link)},
        {"left on a command of a sub-page goes back", inTop(Row::Command, 1), Menu::kLeft, 0, at("", Row::Link)},
        {"left on a link of the first page does nothing", on(Row::Link, "Loose"), Menu::kLeft, 0,
         at("", Row::Link)},
        {"left with right on a first-page link enters", on(Row::Link, "Loose"), Menu::kLeft | Menu::kRight, 0,
         at("Loose", Row::Command)},
        {"right on a link enters", on(Row::Link, "Top"), Menu::kRight, 0, at("Top", Row::Command)},
        {"right on a plain row does nothing", on(Row::SaveState), Menu::kRight, 0, at("", Row::SaveState)},
        {"left with confirm confirms", on(Row::LoadState), Menu::kLeft | Menu::kConfirm, Menu::LoadState,
         at("", Row::LoadState)},
        {"slot right from 9 gives 1", [&](Menu& m, Store& s) { on(Row::Slot)(m, s), m.slot = 9; }, Menu::kRight, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.slot, 1); }},
        {"slot left from 1 gives 9", on(Row::Slot), Menu::kLeft, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.slot, 9); }},
        {"speed left stops at the first", on(Row::Speed), Menu::kLeft, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.speed, 0); }},
        {"speed right stops at the last", [&](Menu& m, Store& s) { on(Row::Speed)(m, s), m.speed = 2; },
         Menu::kRight, 0, [](const Menu& m, const Store&) { EXPECT_EQ(m.speed, 2); }},
        {"speed right steps", on(Row::Speed), Menu::kRight, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.speed, 1); }},
        {"speed confirm cycles to the first", [&](Menu& m, Store& s) { on(Row::Speed)(m, s), m.speed = 2; },
         Menu::kConfirm | Menu::kLeft, 0, [](const Menu& m, const Store&) { EXPECT_EQ(m.speed, 0); }},
        {"sound left switches", on(Row::Sound), Menu::kLeft, 0,
         [](const Menu&, const Store& s) { EXPECT_TRUE(s.muted); }},
        {"sound confirm switches back", [&](Menu& m, Store& s) { on(Row::Sound)(m, s), s.muted = true; },
         Menu::kConfirm, 0, [](const Menu&, const Store& s) { EXPECT_FALSE(s.muted); }},
        {"on/off right does nothing", inTop(Row::Feature, kToggle), Menu::kRight, 0,
         [&](const Menu& m, const Store& s) {
             // Checks the calls and not the value: a needless write of the same 0 would go unseen
             // otherwise.
             EXPECT_TRUE(s.sets.empty());
             at("Top", Row::Feature)(m, s);
         }},
        {"on/off left leaves the sub-page", inTop(Row::Feature, kToggle), Menu::kLeft, 0,
         [](const Menu& m, const Store& s) {
             EXPECT_TRUE(s.sets.empty());
             EXPECT_EQ(m.page, "");
         }},
        {"on/off confirm 0 gives 1", inTop(Row::Feature, kToggle), Menu::kConfirm, 0, feature(kToggle, 1)},
        {"on/off confirm 5 gives 0",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kToggle)(m, s), s.values[kToggle] = 5; }, Menu::kConfirm, 0,
         feature(kToggle, 0)},
        {"choice right steps", inTop(Row::Feature, kChoice), Menu::kRight, 0, feature(kChoice, 1)},
        {"choice left stops at 0", inTop(Row::Feature, kChoice), Menu::kLeft, 0, feature(kChoice, 0)},
        {"choice out of range clamps on right",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = 7; }, Menu::kRight, 0,
         feature(kChoice, 2)},
        {"choice out of range clamps on left",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = -4; }, Menu::kLeft, 0,
         feature(kChoice, 0)},
        {"choice confirm cycles forward",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = 2; }, Menu::kConfirm, 0,
         feature(kChoice, 0)},
        {"choice confirm keeps the truncated remainder",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = 7; }, Menu::kConfirm, 0,
         feature(kChoice, 2)},
        {"choice confirm remainder of a negative value",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = -5; }, Menu::kConfirm, 0,
         feature(kChoice, -1)},
        {"choice confirm at the largest value does not overflow",
         [&](Menu& m, Store& s) { inTop(Row::Feature, kChoice)(m, s), s.values[kChoice] = INT32_MAX; },
         Menu::kConfirm, 0, feature(kChoice, int32_t((int64_t(INT32_MAX) + 1) % 3))},
        {"resume closes", on(Row::Resume), Menu::kConfirm, 0, at("", Row::Resume, false)},
        {"save state stays open", on(Row::SaveState), Menu::kConfirm, Menu::SaveState, at("", Row::SaveState)},
        {"quit", on(Row::Quit), Menu::kConfirm, Menu::Quit, at("", Row::Quit)},
        {"board gives its bits", on(Row::Board), Menu::kConfirm, Menu::Board | uint64_t(1) << 32, nullptr},
        {"command gives its position", inTop(Row::Command, 1), Menu::kConfirm, Menu::Command | uint64_t(1) << 32,
         nullptr},
        {"back row leaves", inTop(Row::Back, 0), Menu::kConfirm, 0, at("", Row::Link)},
        {"any accepted input clears the message", [&](Menu& m, Store& s) { on(Row::SaveState)(m, s), m.message = "x"; },
         Menu::kLeft, 0, [](const Menu& m, const Store&) { EXPECT_EQ(m.message, ""); }},
        {"no flags keep the message", [](Menu& m, Store&) { m.message = "x"; }, 0, 0,
         [](const Menu& m, const Store&) { EXPECT_EQ(m.message, "x"); }},
        {"a closed menu ignores input",
         [](Menu& m, Store&) {
             m.message = "x";
             m.open = false;
         },
         Menu::kConfirm | Menu::kDown, 0,
         [](const Menu& m, const Store&) {
             EXPECT_EQ(m.message, "x");
             // Down would have moved the cursor off row 0, and Confirm there would have returned
             // SaveState, so neither flag got through.
             EXPECT_EQ(m.cursor, 0);
         }},
    };
    // Each case gets its own Store and Menu, so no slot, speed or cursor carries over and the
    // order of the cases does not matter.
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        Menu m;
        m.Configure(Fixture(s));
        m.Open();
        c.setup(m, s);
        // Drops writes made while setting up, so that sets holds those of the tested step alone.
        s.sets.clear();
        EXPECT_EQ(m.Buttons(c.flags), c.result);
        // Calling an empty std::function throws, and the Board and Command cases have none.
        if (c.check) c.check(m, s);
    }
}

TEST(MenuInput, NoRowsIgnoresInputAndKeepsMessage) {
    Menu m;
    m.Configure(MenuConfig{});
    m.Open();
    m.message = "kept";
    // With rows present, Back on the first page would close the menu; without rows even that is
    // ignored, and the message is not cleared.
    EXPECT_EQ(m.Buttons(Menu::kConfirm | Menu::kBack), 0u);
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.message, "kept");
}

TEST(MenuInput, SetSpeedClampsToNames) {
    Store s;
    Menu m;
    // The first element is spelled out as a pair so that the type of the list can be deduced. The
    // fixture has three speed names, so -3 becomes 0 and 9 becomes 2.
    for (auto [index, want] : {std::pair{-3, 0}, {1, 1}, {9, 2}}) {
        m.Configure(Fixture(s));
        m.SetSpeed(index);
        EXPECT_EQ(m.speed, want) << index;
    }
    // Set directly, so that the Configure below has an index past its empty name list to correct.
    m.speed = 2;
    m.Configure(MenuConfig{});  // no names: back to 0
    EXPECT_EQ(m.speed, 0);
}

// A closed menu keeps its rows across Configure; rows that point past the new
// lists must neither be read nor confirm to anything.
TEST(MenuInput, StaleRowsConfirmToNothing) {
    Store s;
    Menu m;
    m.Configure(Fixture(s));
    m.Open();
    m.Enter("Top");
    // A copy, because handling an input may rebuild m.rows and the loop needs the old rows again.
    const std::vector<Row> top = m.rows;
    m.open = false;
    m.Configure(MenuConfig{});  // closed: rows stay, the lists are gone
    ASSERT_EQ(m.rows.size(), top.size());
    m.open = true;  // an owner may reopen by hand without Open
    for (size_t i = 0; i < m.rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Put back for each row: confirming Back or pressing Left can leave the page, and the next
        // row must start from the same stale state.
        m.rows = top;
        m.page = "Top";
        m.cursor = int(i);
        for (unsigned flags : {unsigned(Menu::kConfirm), unsigned(Menu::kRight), unsigned(Menu::kLeft)})
            EXPECT_EQ(m.Buttons(flags), 0u);
        // A step may have closed the menu, and a closed one returns 0 for any input, which would
        // make the remaining passes prove nothing.
        m.open = true;
    }

    // First-page rows of every kind against an emptied configuration, with
    // the row copies gone as a Fill on another page leaves them.
    Menu f;
    f.Configure(Fixture(s));
    f.Open();
    const std::vector<Row> first = f.rows;
    f.open = false;
    f.Configure(MenuConfig{});
    // Fixed rows carry positions up to 12 into this list, so with it empty each such lookup is out
    // of range.
    f.rowCopies.clear();
    f.open = true;
    for (size_t i = 0; i < first.size(); ++i) {
        f.rows = first;
        f.rowCopies.clear();
        f.page.clear();
        f.cursor = int(i);
        const uint64_t r = f.Buttons(Menu::kConfirm);
        const uint32_t type = first[i].type;
        // These two build their result from a looked-up entry or position, so they must give 0.
        // The action of a row such as SaveState or Quit needs no list, so here such rows just have
        // to get through without a bad read.
        if (type == Row::Board || type == Row::Command) {
            EXPECT_EQ(r, 0u) << i;
        }
        // Confirming Resume closes the menu, and the rows after it would then be ignored.
        f.open = true;
    }
    // Exactly width times height pixels, so a write past the picture leaves the allocation and can
    // be noticed.
    std::vector<unsigned> picture(64 * 48, 0xFF808080u);
    // The loop's last confirm may have replaced the rows, so Draw is handed the stale ones again.
    f.rows = first;
    f.Draw(picture.data(), 64, 48);  // the sanitizers watch the reads
}

}  // namespace
