/*
 * Exercises the process-wide state that the registry, the memory accessors, the HUD lists and slow
 * motion share. Each test sets that state through free functions and reads it back through the
 * matching getters. It outlives a single test, so the first test relies on finding the registry
 * untouched, and others put back the RAM pointer, the image or the slow-motion value they changed.
 * The last test dirties many fields at once and checks that one reset clears them.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace arcrun {
namespace {

TEST(Game, RegistryIsOneObjectStartingEmpty) {
    const Game& game = TheGame();
    EXPECT_EQ(&game, &TheGame());
    EXPECT_TRUE(game.features.empty() && game.commands.empty() && game.groups.empty() && game.songs.empty());
    EXPECT_TRUE(!game.beforeFrame && !game.afterFrame && !game.serialize && !game.pictureWidth &&
                !game.runAheadOff && !game.aidsActive && !game.rewritesWhileWaiting);
    EXPECT_EQ(game.soundTable, 0u);
    EXPECT_EQ(game.soundCount, 0u);
}

TEST(Game, ProgramImageWithItsSize) {
    std::vector<uint8_t> image(0x400);
    SetProgram(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(ProgramSize(), 0x400u);
    EXPECT_EQ(Program(0x3FF), image.data() + 0x3FF);
    SetProgram(nullptr, 0x400);  // no image: nothing is in range
    EXPECT_EQ(ProgramSize(), 0u);
}

TEST(Game, RamIndexesByLowSixteenBits) {
    std::vector<uint8_t> ram(0x10000);
    SetRam(ram.data());
    // Only the low 16 bits choose the byte: 0xFF1234 gives offset 0x1234, and 0x00FFFF reaches the
    // last byte without the 0xFF on top.
    EXPECT_EQ(Ram(0xFF0000), ram.data());
    EXPECT_EQ(Ram(0xFF1234), ram.data() + 0x1234);
    EXPECT_EQ(Ram(0x00FFFF), ram.data() + 0xFFFF);
    SetRam(nullptr);
    *Ram(0xFFFFFF) = 1;  // still a valid byte without a registered RAM
    // The vector is freed when the test ends, so the accessor must no longer point into it.
    EXPECT_NE(Ram(0), ram.data());
}

}  // namespace
}  // namespace arcrun

namespace arcrun {
namespace {

TEST(Game, HudListsReplacedOnlyWhenTheyDiffer) {
    const HudBox box{10, 20, 30, 40, 1, 2, 3, 48};
    SetBoxes({box, box});
    // Taken after the first call, so only later replacements count against it.
    const uint64_t serial = HudSerial();
    SetBoxes({box, box});
    EXPECT_EQ(HudSerial(), serial);
    HudBox other = box;
    other.b = 4;  // one colour byte
    SetBoxes({box, other});
    EXPECT_EQ(HudSerial(), serial + 1);
    SetBoxes({box, other, box});  // one record longer
    EXPECT_EQ(HudSerial(), serial + 2);
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[1].b, 4);

    const HudLine line{0.03f, 0.2f, -1, "2 hits  20"};
    SetHud({line});
    const uint64_t lines = HudSerial();
    SetHud({line});
    EXPECT_EQ(HudSerial(), lines);
    HudLine longer = line;
    longer.text += "0";
    SetHud({longer});
    EXPECT_EQ(HudSerial(), lines + 1);
    const HudLine nan{std::nanf(""), 0.5f, 0, "x"};
    SetHud({nan});
    SetHud({nan});  // a NaN never equals, so the same list replaces again
    // One step came from the longer text and two from the NaN calls, which makes lines + 3.
    EXPECT_EQ(HudSerial(), lines + 3);
    SetHud({});
    EXPECT_TRUE(Hud().empty());
}

TEST(Game, SlowMotionStoresOneForZeroOrBelow) {
    for (int n : {0, -3}) {
        SetSlowMotion(n);
        EXPECT_EQ(SlowMotion(), 1) << n;
    }
    SetSlowMotion(4);
    EXPECT_EQ(SlowMotion(), 4);
    SetSlowMotion(1);
}

// What one run leaves in the shared state, the reset takes away, so the next
// run in the same process starts as a new process.
TEST(Game, ResetSharedStateGivesWhatAProcessStartsWith) {
    // The reference is taken before the reset and used after it, so the reset has to clear the
    // object in place for holders of a reference to stay valid.
    Game& game = TheGame();
    game.features.push_back({"left_over", "Game", "Left over", "", 0, {}});
    game.commands.push_back({});
    game.groups.push_back({});
    game.songs.push_back({});
    game.runAheadOff = [] { return true; };
    game.soundCount = 3;
    SetFastForward(true);
    SetRunningAhead(true);
    SetSlowMotion(5);
    SetBoxes({HudBox{1, 2, 3, 4, 5, 6, 7, 8}});
    SetHud({HudLine{0.5f, 0.5f, 0, "left over"}});
    // Without a serial above 0 here, the final check for 0 would prove nothing.
    ASSERT_NE(HudSerial(), 0u);

    ResetSharedState();
    EXPECT_EQ(&game, &TheGame());
    EXPECT_TRUE(game.features.empty() && game.commands.empty() && game.groups.empty() && game.songs.empty());
    EXPECT_FALSE(game.runAheadOff);
    EXPECT_EQ(game.soundCount, 0u);
    EXPECT_FALSE(FastForward());
    EXPECT_FALSE(RunningAhead());
    EXPECT_EQ(SlowMotion(), 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Hud().empty());
    EXPECT_EQ(HudSerial(), 0u);
}

}  // namespace
}  // namespace arcrun
