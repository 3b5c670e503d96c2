// A state slot beside the EEPROM file that is no file (a folder, a pipe, a
// device): loading it from the menu or a key leaves the game in progress as
// it was, and saving into it replaces nothing.
#include <unistd.h>

#include "tests/port/app_fixture.h"
#include "tests/shared/not_a_file.h"

namespace port {
namespace {

using testing::AppPort;

TEST_F(AppPort, StateSlotThatIsNoFileLeavesTheGameAlone) {
    alarm(60);  // a load waiting on a pipe fails the test instead of hanging it
    port_->options.eeprom = File("saves/eeprom.bin");
    Start();
    Port& p = *port_;
    for (int f = 0; f < 30; ++f) p.RunFrame();
    for (const auto& kind : brmark_test::kNotFiles) {
        SCOPED_TRACE(kind.name);
        const std::string slot = p.StatePath(1);
        ASSERT_EQ(slot, File("saves/state1.bin"));
        std::filesystem::create_directories(File("saves"));
        ASSERT_TRUE(brmark_test::Plant(slot, kind.kind));
        const uint32_t hash = p.StateHash();

        std::string error;
        EXPECT_FALSE(p.LoadState(slot, error));
        EXPECT_EQ(error, "cannot read " + slot + ": " + kind.why);
        p.menu.menu.slot = 1;
        p.menu.menu.open = true;
        p.MenuAct(Menu::LoadState);
        EXPECT_EQ(p.menu.menu.message, "Nothing is kept in slot 1.");
        EXPECT_FALSE(p.SaveState(slot, error));
        EXPECT_EQ(error, "cannot write " + slot + ": " + kind.why);
        EXPECT_EQ(p.StateHash(), hash);
        EXPECT_TRUE(brmark_test::StillThere(slot, kind.kind));
        p.RunFrame();
        std::filesystem::remove_all(slot);
    }
    alarm(0);
}

}  // namespace
}  // namespace port
