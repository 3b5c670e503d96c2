/*
 * Checks how key and gamepad bindings are read from a settings file over a table of defaults. Most
 * tests write a small file into a temporary folder, load it and compare the whole result with an
 * expected Bindings, so a change in an unrelated slot fails as well. The cases cover the section
 * and line syntax, the names SDL gives to keys and buttons, and tables larger than the bindings
 * can hold. The game's own table is checked on its own first, since the file cases address its
 * rows by number.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/bindings.h"
#include "tests/shared/temp_folder.h"

namespace {

using brmark_test::PutBytes;
using brmark_test::TempFolder;
using recomp::Bindings;
using recomp::PadInput;

// Every slot that differs, as "keys[p][r] got/want" lines; empty when equal.
std::string Differences(const Bindings& got, const Bindings& want) {
    std::string out;
    // The loops cover the full room, not just the rows a table uses, so a stray write beyond the
    // table's last row is reported too.
    for (int p = 0; p < recomp::kBindPlayers; ++p) {
        for (int r = 0; r < recomp::kBindRows; ++r) {
            const std::string at = "[" + std::to_string(p) + "][" + std::to_string(r) + "] ";
            if (got.keys[p][r] != want.keys[p][r]) {
                out += "keys" + at + std::to_string(got.keys[p][r]) + " want " + std::to_string(want.keys[p][r]) +
                       "\n";
            }
            const PadInput g = got.pads[p][r], w = want.pads[p][r];
            if (!(g == w)) {
                out += "pads" + at + "{" + std::to_string(g.button) + "," + std::to_string(g.axis) + "} want {" +
                       std::to_string(w.button) + "," + std::to_string(w.axis) + "}\n";
            }
        }
    }
    return out;
}

// The game's defaults, written out by number: player 1's keys, and the
// gamepad input both players share.
Bindings GameDefaults() {
    // SDL scancodes, with 0 for no key. They are kept as plain numbers, apart from the table under
    // test, so that an accidental change there cannot change the expectation as well.
    const int32_t keys[14] = {82, 81, 80, 79, 4, 22, 7, 29, 27, 6, 30, 34, 0, 0};
    const PadInput pads[14] = {{11, -1}, {12, -1}, {13, -1}, {14, -1}, {2, -1},  {3, -1},  {10, -1},
                               {0, -1},  {1, -1},  {-1, 5},  {6, -1},  {4, -1},  {-1, -1}, {-1, -1}};
    // Player 2's keys are not filled in below and stay as a fresh Bindings has them: the game
    // gives that player no default keys.
    Bindings b;
    for (int r = 0; r < 14; ++r) {
        b.keys[0][r] = keys[r];
        b.pads[0][r] = pads[r];
        b.pads[1][r] = pads[r];
    }
    return b;
}

TEST(BindingTable, GameActionsInOrder) {
    const recomp::BindTable& table = port::BindingTable();
    ASSERT_EQ(table.rowCount, 14);
    ASSERT_EQ(table.players, 2);
    const char* keys[14] = {"up", "down", "left", "right", "lp", "mp", "hp",
                            "lk", "mk",   "hk",   "start", "coin", "ppp", "kkk"};
    uint16_t all = 0;
    for (int r = 0; r < 14; ++r) {
        EXPECT_STREQ(table.rows[r].key, keys[r]);
        EXPECT_STREQ(table.rows[r].key, port::kBoundActions[r].key);
        EXPECT_STREQ(table.rows[r].label, port::kBoundActions[r].label);
        if (r < 12) {
            // The four directions run backwards, up being bit 3 and right bit 0; from row 4 on the
            // bit is the row number, so lp is 0x010 and coin 0x800.
            EXPECT_EQ(port::kBoundActions[r].bits, 1u << (r < 4 ? 3 - r : r)) << keys[r];  // one bit per action
            all |= port::kBoundActions[r].bits;
        }
    }
    EXPECT_EQ(all, 0xFFF);
    // The shortcuts combine the single actions: 0x070 is lp, mp and hp (bits 4 to 6), 0x380 is lk,
    // mk and hk (bits 7 to 9).
    EXPECT_EQ(port::kBoundActions[12].bits, 0x070);
    EXPECT_EQ(port::kBoundActions[13].bits, 0x380);
    EXPECT_STREQ(table.rows[9].label, "Hard kick");
    EXPECT_STREQ(table.rows[12].label, "3 punches");
    EXPECT_EQ(&table, &port::BindingTable());  // built once
}

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    // key and pad are optional so that one change can touch a single device: {1, 4, 20, {}} sets
    // player 2's lp to scancode 20, the Q key, and leaves the gamepad slot at its default.
    struct Change {
        int player, row;
        std::optional<int32_t> key;
        std::optional<PadInput> pad;
    };
    std::vector<Change> changes;  // from the game's defaults; everything else stays
};

// Keys and gamepads treat a name SDL does not know differently: a key keeps its default, a gamepad
// slot becomes unbound. That is why up=None changes nothing under [keyboard1] but clears the slot
// under [gamepad1].
const LoadCase kLoadCases[] = {
    {"no settings file", std::nullopt, {}},
    {"empty file", "", {}},
    {"other sections left alone", "[features]\npreset=pure\nlp=Q\n[game]\nup=W\n", {}},
    {"player 2's key", "[keyboard2]\nlp=Q\n", {{1, 4, 20, {}}}},
    {"player 1's key", "[keyboard1]\nhk=Left Shift\n", {{0, 9, 225, {}}}},
    {"unknown key name keeps the default", "[keyboard1]\nlp=Nonsense\n", {}},
    {"empty key name keeps the default", "[keyboard1]\nlp=\n", {}},
    {"unknown gamepad name unbinds", "[gamepad1]\nlp=nonsense\n", {{0, 4, {}, PadInput{-1, -1}}}},
    {"left trigger", "[gamepad1]\nhk=lefttrigger\n", {{0, 9, {}, PadInput{-1, 4}}}},
    {"a stick axis unbinds", "[gamepad1]\nhk=leftx\n", {{0, 9, {}, PadInput{-1, -1}}}},
    {"gamepad buttons by name", "[gamepad2]\nlp=y\nmp=start\nhk=rightshoulder\nup=dpdown\n",
     {{1, 4, {}, PadInput{3, -1}}, {1, 5, {}, PadInput{6, -1}}, {1, 9, {}, PadInput{10, -1}},
      {1, 0, {}, PadInput{12, -1}}}},
    {"right trigger on a shortcut", "[gamepad1]\nppp=righttrigger\n", {{0, 12, {}, PadInput{-1, 5}}}},
    {"blanks inside the brackets: no binding section", "[ keyboard1 ]\nlp=Q\n", {}},
    {"a note after the brackets still opens the section", "[keyboard1] ; note\nlp=Q\n", {{0, 4, 20, {}}}},
    {"no closing bracket opens the section", "[gamepad1\nlp=none\n", {{0, 4, {}, PadInput{-1, -1}}}},
    {"a bracket line with = is a section line", "[keyboard2]=x\nlp=Q\n", {{1, 4, 20, {}}}},
    {"blanks around key, = and value", "[keyboard1]\n \t up \t= \t Down \t\r\n", {{0, 0, 81, {}}}},
    {"crlf line ends", "[keyboard1]\r\nlp=Q\r\n[gamepad2]\r\nlp=none\r\n", {{0, 4, 20, {}}, {1, 4, {}, PadInput{}}}},
    {"exact none clears", "[keyboard1]\nup=none\n[gamepad2]\nup=none\n", {{0, 0, 0, {}}, {1, 0, {}, PadInput{}}}},
    {"other spellings of none go to SDL", "[keyboard1]\nup=None\ndown=NONE\n[gamepad1]\nup=None\n",
     {{0, 0, {}, PadInput{}}}},
    {"keys and sections are case-sensitive", "[keyboard1]\nLP=Q\n[Keyboard1]\nlp=Q\n[KEYBOARD2]\nlp=Q\n", {}},
    {"comment marks make other keys", "[keyboard1]\n;lp=Q\n#lp=Q\n; lp=Q\n", {}},
    {"later lines override, sections repeat",
     "[keyboard1]\nlp=Q\n[gamepad1]\nlp=b\n[keyboard1]\nlp=W\n[gamepad1]\nlp=a\n",
     {{0, 4, 26, {}}, {0, 4, {}, PadInput{0, -1}}}},
    {"a line without = is passed over", "[keyboard1]\nlp Q\nmp=Q\n", {{0, 5, 20, {}}}},
    {"no section before the first section line", "lp=Q\n[keyboard1]\n", {}},
    {"player 3 does not exist", "[keyboard3]\nlp=Q\n[gamepad0]\nlp=none\n[keyboard]\nlp=Q\n", {}},
    {"last line without line feed", "[keyboard2]\nlp=Q", {{1, 4, 20, {}}}},
    {"a value keeps a second =", "[keyboard1]\nlp=Q=W\n", {}},
};

TEST(LoadBindings, SettingsFileCases) {
    TempFolder folder;
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / "settings.ini";
        // All cases share one folder, so the previous case's file has to go, or the case without a
        // file would read it.
        std::filesystem::remove(path);
        if (c.file) PutBytes(path, *c.file);
        Bindings want = GameDefaults();
        for (const LoadCase::Change& change : c.changes) {
            if (change.key) want.keys[change.player][change.row] = *change.key;
            if (change.pad) want.pads[change.player][change.row] = *change.pad;
        }
        EXPECT_EQ(Differences(recomp::LoadBindings(path.string(), port::BindingTable()), want), "");
    }
    // A folder cannot be read as a file: the defaults.
    EXPECT_EQ(Differences(recomp::LoadBindings(folder.path().string(), port::BindingTable()), GameDefaults()), "");
}

// What the launcher writes for every row of the four sections, with the
// names SDL gives, reads back as it was.
TEST(LoadBindings, NamesAsSdlGivesThemReadBack) {
    // The edits below mix keypad, modifier and ordinary keys, triggers, a button and cleared
    // slots, so each way of writing a value is used at least once.
    Bindings chosen = recomp::DefaultBindings(port::BindingTable());
    chosen.keys[1][0] = SDL_SCANCODE_KP_8;
    chosen.keys[1][4] = SDL_SCANCODE_LSHIFT;
    chosen.keys[1][10] = SDL_SCANCODE_RETURN;
    chosen.keys[0][12] = SDL_SCANCODE_SPACE;
    chosen.keys[0][3] = 0;
    chosen.pads[0][12] = {-1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER};
    chosen.pads[1][9] = {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, -1};
    chosen.pads[1][2] = {};
    std::string text = "[features]\npreset=pure\n";
    for (int p = 0; p < 2; ++p) {
        text += "\n[keyboard" + std::to_string(p + 1) + "]\n";
        for (int r = 0; r < 14; ++r) {
            const int32_t key = chosen.keys[p][r];
            // SDL's name for scancode 0 is an empty string, and an empty value keeps the default,
            // so a cleared key has to be written as none.
            text += std::string(port::kBoundActions[r].key) + "=" +
                    (key ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "none") + "\n";
        }
        text += "\n[gamepad" + std::to_string(p + 1) + "]\n";
        for (int r = 0; r < 14; ++r) {
            const PadInput pad = chosen.pads[p][r];
            // A slot holds a button or an axis, with -1 marking the unused one; both at -1 means
            // unbound.
            const char* name = pad.button >= 0 ? SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(pad.button))
                               : pad.axis >= 0 ? SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(pad.axis))
                                               : "none";
            text += std::string(port::kBoundActions[r].key) + "=" + name + "\n";
        }
    }
    TempFolder folder;
    PutBytes(folder / "settings.ini", text);
    // Read over a table whose defaults differ everywhere, so nothing passes
    // by staying at its default.
    recomp::BindRow rows[14];
    for (int r = 0; r < 14; ++r) {
        // F12 and button 15 appear nowhere in chosen, so a line that was not read shows up as a
        // difference.
        rows[r] = {port::kBoundActions[r].key, "", {SDL_SCANCODE_F12, SDL_SCANCODE_F12}, {{15, -1}, {15, -1}}};
    }
    const recomp::BindTable other{rows, 14, 2};
    EXPECT_EQ(Differences(recomp::LoadBindings((folder / "settings.ini").string(), other), chosen), "") << text;
}

// A table larger than the active bindings' room is read as far as the room
// goes; nothing lands in a neighbouring slot.
TEST(LoadBindings, TableLargerThanTheRoom) {
    // The rows keep c_str() pointers into these strings, so the list must be complete before the
    // first row is built: growing it later could move the strings.
    std::vector<std::string> names;
    for (int r = 0; r < 40; ++r) names.push_back("r" + std::to_string(r));
    std::vector<recomp::BindRow> rows;
    for (int r = 0; r < 40; ++r) {
        rows.push_back({names[r].c_str(), "", {100 + r, 200 + r}, {{r % 15, -1}, {-1, 5}}});
    }
    // 40 rows and 3 players against room for 32 rows and 2 players.
    recomp::BindTable table{rows.data(), 40, 3};
    Bindings want;
    for (int r = 0; r < 32; ++r) {
        want.keys[0][r] = 100 + r;
        want.keys[1][r] = 200 + r;
        want.pads[0][r] = {r % 15, -1};
        want.pads[1][r] = {-1, 5};
    }
    // Row 31 is the last that fits, so its line counts. Lines for r32 and above, or for player 3,
    // must have no effect: an unchecked keys[0][32] would be keys[1][0].
    want.keys[0][31] = SDL_SCANCODE_Q;
    TempFolder folder;
    PutBytes(folder / "settings.ini",
             "[keyboard1]\nr31=Q\nr32=Q\nr39=Q\n[keyboard2]\nr35=Q\n[keyboard3]\nr0=Q\n[gamepad3]\nr1=none\n"
             "[gamepad2]\nr33=a\n");
    EXPECT_EQ(Differences(recomp::LoadBindings((folder / "settings.ini").string(), table), want), "");

    // A negative row count, a negative player count and a null row pointer each act as an empty
    // table: no defaults are copied and the file's lines match nothing.
    for (const recomp::BindTable& empty : {recomp::BindTable{rows.data(), -1, 2}, recomp::BindTable{rows.data(), 5, -3},
                                           recomp::BindTable{nullptr, 5, 2}}) {
        EXPECT_EQ(Differences(recomp::LoadBindings((folder / "settings.ini").string(), empty), Bindings{}), "");
    }
}

}  // namespace
