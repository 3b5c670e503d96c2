// The game menu driving the game program's port on the test set: board
// actions seen by the 68000 program, a reset it counts in its EEPROM, and a
// feature change that reaches the settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "port/menu/menu.h"
#include "tests/port/app_fixture.h"
#include "tests/port/picture.h"

namespace port {
namespace {

using Row = recomp::Menu::Row;
using testing::AppPort;

// The label of the row under the cursor, from the widget's lists.
std::string Current(const recomp::Menu& m) {
    const Row& r = m.rows[size_t(m.cursor)];
    switch (r.type) {
    case Row::Board: return m.rowCopies[r.value].label;
    case Row::Feature: return m.features[r.value].label;
    case Row::Link: return r.text;
    default: return "";
    }
}

// Moves down, as a player would, until `label` is chosen.
void Choose(Menu& menu, const std::string& label) {
    for (size_t i = 0; i <= menu.menu.rows.size() && Current(menu.menu) != label; ++i)
        EXPECT_EQ(menu.Press(recomp::Menu::kDown), Menu::None);
    ASSERT_EQ(Current(menu.menu), label);
}

class MenuApp : public AppPort {
protected:
    // Input port 2 with the pressed bits set (the port reads active low):
    // as the board offers it to the 68000 during the last frame, and as the
    // program recorded it on its last main-loop pass.
    uint16_t BoardPort2() const { return uint16_t(~port_->machine->Read16(0x804020)); }
    uint16_t RecordPort2() const {
        const uint32_t a = (testing::Symbol("input_ports") + 4) & 0xFFFF;
        return uint16_t(~(port_->machine->workRam[a] << 8 | port_->machine->workRam[a + 1]));
    }
};

TEST_F(MenuApp, BoardRowsReachTheProgram) {
    port_->options.eeprom = File("eeprom.bin");
    Start();
    Port& p = *port_;
    for (int f = 0; f < 5; ++f) p.RunFrame();
    const struct {
        const char* row;
        uint16_t bit;  // in input port 2, pressed
    } cases[] = {{"Insert coin", 1 << 12}, {"Player 2 joins", 1 << 9}, {"Test menu", 1 << 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        p.menu.Open(true);
        Choose(p.menu, c.row);
        const Menu::Action action = p.menu.Press(recomp::Menu::kConfirm);
        p.MenuAct(action);
        EXPECT_FALSE(p.menu.menu.open);
        // The board shows the bit for exactly the six frames after the
        // action. The program's main loop reads the ports once a pass and
        // a pass can outlast a frame, so its record may trail by a frame.
        int seen = 0, last = -1, recorded = 0, recordedLast = -1;
        for (int f = 0; f < 10; ++f) {
            p.RunFrame();
            if (BoardPort2() & c.bit) ++seen, last = f;
            if (RecordPort2() & c.bit) ++recorded, recordedLast = f;
        }
        EXPECT_EQ(seen, 6);
        EXPECT_EQ(last, 5);
        EXPECT_GE(recorded, 5);
        EXPECT_LE(recorded, 7);
        EXPECT_GE(recordedLast, 5);
        EXPECT_LE(recordedLast, 6);
    }

    const uint16_t boots = p.machine->eeprom.words[0];
    p.menu.Open(true);
    Choose(p.menu, "Reset");
    p.MenuAct(p.menu.Press(recomp::Menu::kConfirm));
    EXPECT_FALSE(p.menu.menu.open);
    for (int f = 0; f < 5; ++f) p.RunFrame();
    EXPECT_EQ(p.machine->eeprom.words[0], uint16_t(boots + 1));
}

TEST_F(MenuApp, FeatureChangeReachesTheSettingsFile) {
    port_->options.settings = File("settings.ini");
    Start();
    Port& p = *port_;
    p.menu.Open(true);
    Choose(p.menu, "Display");
    EXPECT_EQ(p.menu.Press(recomp::Menu::kRight), Menu::None);
    ASSERT_EQ(p.menu.menu.page, "Display");
    Choose(p.menu, "Scaling");
    p.menu.Press(recomp::Menu::kRight);
    p.menu.Press(recomp::Menu::kRight);
    EXPECT_EQ(arcrun::FeatureSetting("display_scaling"), 2);

    // A later run reads the file.
    arcrun::LoadFeatures("", "");
    EXPECT_EQ(arcrun::FeatureSetting("display_scaling"), 0);
    arcrun::LoadFeatures(File("settings.ini"), "");
    EXPECT_EQ(arcrun::FeatureSetting("display_scaling"), 2);
    EXPECT_NE(testing::ReadAll(File("settings.ini")).find("display_scaling"), std::string::npos);
}

// The language chosen in the menu shows at once, over the menu background.
TEST_F(MenuApp, JapaneseOverTheMenuBackground) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 20; ++f) p.RunFrame();
    p.menu.Open(true);
    Choose(p.menu, "Display");
    p.menu.Press(recomp::Menu::kRight);
    Choose(p.menu, "Interface language");
    for (int i = 0; i < 3; ++i) p.menu.Press(recomp::Menu::kRight);
    EXPECT_EQ(arcrun::FeatureValue("interface_language"), 3);
    EXPECT_EQ(p.menu.Press(recomp::Menu::kBack), Menu::None);
    ASSERT_TRUE(p.menu.menu.open);

    // The menu background as the window takes it, 672 rows high.
    std::vector<uint32_t> background;
    unsigned width = 0, height = 0;
    p.MenuPicture(background, width, height);
    ASSERT_EQ(height, 672u);
    ASSERT_EQ(background.size(), size_t(width) * height);
    testpic::Picture pic{static_cast<int>(width), static_cast<int>(height)};
    pic.pixels = background;
    p.menu.menu.Draw(pic.pixels.data(), pic.width, pic.height);
    pic.Dump("menu_game_ja");
    EXPECT_EQ(pic.Crc(), 0xF1F2EB61u) << std::hex << "crc 0x" << pic.Crc();
}

// The game's own menu as the real registration builds it: the first page
// (Alternative modes | Save state, Load state, Slot | Dummy, Display, Game,
// Sound, Speed, Sound, Insert coin, Player 2 joins, Test menu | Reset, Quit
// game, Resume) and the "Training mode" page, in the five languages, over a
// plain background at 896 x 672.
TEST_F(MenuApp, FirstAndTrainingPagesInFiveLanguages) {
    Start();
    Port& p = *port_;
    const uint32_t kCrcs[5][2] = {
        {0x71EACA32u, 0x4C0A00E4u}, {0xC660EF8Eu, 0x44845707u}, {0x9BC4E1E5u, 0xCB3FC2E0u},
        {0x2A19A115u, 0xB30C5A43u}, {0xD502E4FFu, 0x347FF073u},
    };
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        arcrun::SetFeatureValue("interface_language", language);
        p.menu.Open(true);
        for (int page = 0; page < 2; ++page) {
            if (page == 1) {
                // "Alternative modes" is the first row; "Training mode" the
                // first row of its page.
                ASSERT_EQ(p.menu.menu.cursor, 0);
                p.menu.Press(recomp::Menu::kRight);
                p.menu.Press(recomp::Menu::kRight);
            }
            testpic::Picture pic{896, 672};
            pic.pixels.assign(size_t(896) * 672, 0xFF202020u);
            p.menu.menu.Draw(pic.pixels.data(), pic.width, pic.height);
            pic.Dump("menu_real_" + std::to_string(language) + "_" + std::to_string(page));
            EXPECT_EQ(pic.Crc(), kCrcs[language][page]) << std::hex << "crc 0x" << pic.Crc();
        }
        // Back to the first page, which the next opening shows.
        p.menu.Press(recomp::Menu::kBack);
        p.menu.Press(recomp::Menu::kBack);
        p.menu.menu.open = false;
    }
    arcrun::SetFeatureValue("interface_language", 0);
}

}  // namespace
}  // namespace port
