#include "game/game.h"

#include <gtest/gtest.h>

#include <vector>

namespace arcrun {
namespace {

TEST(Game, RegistryIsOneObjectStartingEmpty) {
    EXPECT_EQ(&TheGame(), &TheGame());
    EXPECT_EQ(TheGame().rewritesWhileWaiting, nullptr);
}

TEST(Game, RamIndexesByLowSixteenBits) {
    std::vector<uint8_t> ram(0x10000);
    SetRam(ram.data());
    EXPECT_EQ(Ram(0xFF0000), ram.data());
    EXPECT_EQ(Ram(0xFF1234), ram.data() + 0x1234);
    EXPECT_EQ(Ram(0x00FFFF), ram.data() + 0xFFFF);
    SetRam(nullptr);
    *Ram(0xFFFFFF) = 1;  // still a valid byte without a registered RAM
    EXPECT_NE(Ram(0), ram.data());
}

}  // namespace
}  // namespace arcrun
