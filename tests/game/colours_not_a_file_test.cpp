// The colours module's readers given what is no file where a colour file, a
// saved set or the patched copy should be: refused on one line naming it,
// never waited on, the game's colours left as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/game/colours_fixture.h"
#include "tests/shared/not_a_file.h"

namespace arcrun::colours::testing {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST_F(ColoursTest, WhatIsNoFileIsRefusedByEveryColourReader) {
    alarm(60);  // a reader waiting on a pipe fails the test instead of hanging it
    Start();
    ASSERT_TRUE(Prepare());
    const uint16_t before = Colour(10, 0, 0, 0);
    struct Place {
        const char* file;  // below the palettes folder
        void (*read)(const std::string& palettes);
    };
    const Place places[] = {
        {"Hero.txt",
         [](const std::string& palettes) { EXPECT_EQ(Load(TheDescription().characters[0], palettes), 0); }},
        {"library/Rook/kept.txt",
         [](const std::string&) {  // the library lies in the palettes folder beside the settings
             uint16_t values[4][16] = {};
             EXPECT_FALSE(ReadSavedSet(20, "kept", values));
         }},
        {"bmk.p01", [](const std::string& palettes) { EXPECT_EQ(LoadRomFile(palettes), 0u); }},
    };
    for (const Place& place : places) {
        for (const auto& kind : brmark_test::kNotFiles) {
            SCOPED_TRACE(std::string(place.file) + ", " + kind.name);
            const std::filesystem::path at = Palettes() / place.file;
            std::filesystem::create_directories(at.parent_path());
            ASSERT_TRUE(brmark_test::Plant(at, kind.kind));
            CaptureStderr();
            place.read(Palettes().string());
            EXPECT_EQ(GetCapturedStderr(), "cannot read " + at.string() + ": " + kind.why + "\n");
            EXPECT_EQ(Colour(10, 0, 0, 0), before);
            std::filesystem::remove_all(at);
        }
    }
    alarm(0);
}

}  // namespace
}  // namespace arcrun::colours::testing
