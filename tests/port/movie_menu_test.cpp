// The scripted menu (--menu) on the test set's registration: the keys move
// and confirm, the holds they start count in that frame, and the picture is
// written only while the menu stays open.
#include <filesystem>
#include <string>

#include "port/menu/menu_widget.h"
#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;

using Row = recomp::Menu::Row;

// Presses of "d" from the row the menu opens on (it remembers its place) to
// the first row `wanted` accepts; the menu is left as it was found.
template <typename Wanted>
int DownsTo(Menu& menu, Wanted wanted) {
    menu.Open(true);
    int downs = 0;
    while (downs < 64 && !wanted(menu.menu, menu.menu.rows[size_t(menu.menu.cursor)])) {
        menu.Buttons(0x04);
        ++downs;
    }
    EXPECT_LT(downs, 64) << "no such row";
    for (int i = 0; i < downs; ++i) menu.Buttons(0x08);
    menu.menu.open = false;
    return downs;
}

bool CoinRow(const recomp::Menu& m, const Row& r) {
    return r.type == Row::Board && m.rowCopies[r.value].label == "Insert coin";
}
bool PageRow(const recomp::Menu&, const Row& r) { return r.type == Row::Link; }

TEST_F(AppPort, MenuScriptActsAtItsFrameAndDrawsOnlyAnOpenMenu) {
    const struct {
        uint64_t frame;
        bool (*row)(const recomp::Menu&, const Row&);
        const char* before;  // keys before the downs
        const char* after;   // keys after them, then the picture's file, if any
        bool coin;           // the frame's player 1 word carries the coin
        const char* shot;    // the picture written, or nullptr
    } cases[] = {
        {3, CoinRow, "", "a:coin.png", true, nullptr},
        {6, PageRow, "", "a:page.png", false, "page.png"},  // into a page: still open
        {9, CoinRow, "x", "a", true, nullptr},               // no picture asked for
        {12, CoinRow, "", ":moved.png", false, "moved.png"},  // moved only
    };
    std::vector<uint32_t> background;
    unsigned width = 0, height = 0;
    for (const auto& c : cases) {
        // A fresh port each time: the menu remembers where it was closed.
        port_ = std::make_unique<Port>();
        arcrun::ResetSharedState();
        port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port_->options.cpu = "interp";
        Start();
        Port& p = *port_;
        const int downs = DownsTo(p.menu, c.row);
        std::string script = std::to_string(c.frame) + ":" + c.before + std::string(size_t(downs), 'd') + c.after;
        const size_t colon = script.find(':', script.find(':') + 1);
        if (colon != std::string::npos) script = script.substr(0, colon + 1) + File(script.substr(colon + 1));
        std::string error;
        ASSERT_TRUE(SetOption(p.options, "--menu", script, error)) << error;
        while (p.frame < c.frame) {
            p.RunFrame();
            EXPECT_EQ(p.machine->inputs[0] & 0x800, 0) << script << " before its frame";
        }
        p.RunFrame();
        EXPECT_EQ((p.machine->inputs[0] & 0x800) != 0, c.coin) << script;
        EXPECT_FALSE(p.menu.menu.open) << script;
        if (c.shot) {
            EXPECT_TRUE(std::filesystem::exists(File(c.shot))) << script;
        }
        p.MenuPicture(background, width, height);
    }
    EXPECT_FALSE(std::filesystem::exists(File("coin.png")));
    ASSERT_TRUE(std::filesystem::exists(File("page.png")));
    EXPECT_NE(testing::ReadAll(File("page.png")), testing::ReadAll(File("moved.png")));  // the menu is drawn
    const std::string png = testing::ReadAll(File("page.png"));
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), width);
    EXPECT_EQ(be32(20), height);
}

}  // namespace
}  // namespace port
