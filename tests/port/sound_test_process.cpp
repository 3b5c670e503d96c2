// The music test as a player of the game program runs it: a real
// brmark_app on the test set, judged by what it prints and its exit code.
// (The sound test's runs are with the movie process tests.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/port/process_fixture.h"

namespace {

using port::testing::kSet;
using port::testing::Outcome;

class SoundTestRun : public port::testing::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        // Player 2's first kick held at boot: the program sends no command
        // of its own.
        std::FILE* f = std::fopen(File("quiet.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("0 0 80\n10 0 0\n", f);
        std::fclose(f);
    }
};

TEST_F(SoundTestRun, MusicTestReportsEachPieceAndEndsTheRun) {
    // Each side of the sound board: the driver's music pieces and the Z80
    // program's sounds for the same codes. 0x04 holds on both; 0x00 (the
    // driver's two-voice music, the Z80's sample) and 0x05 (one note, a
    // short buzz) end.
    const struct {
        const char* side;
        const char* out;
    } cases[] = {
        {"driver",
         "music 00: sound for 0.8 s of 5.0 (ends)\n"
         "music 04: sound for 5.0 s of 5.0\n"
         "music 05: sound for 0.3 s of 5.0 (ends)\n"},
        {"z80",
         "music 00: sound for 0.4 s of 5.0 (ends)\n"
         "music 04: sound for 5.0 s of 5.0\n"
         "music 05: sound for 0.2 s of 5.0 (ends)\n"},
    };
    for (const auto& c : cases) {
        // No --frames: the test ends the run itself.
        const Outcome r = App({"--rom", kSet, "--headless", "--sound", c.side, "--movie", File("quiet.txt"),
                               "--music-test", "300"});
        EXPECT_EQ(r.code, 0) << c.side << r.err;
        EXPECT_EQ(r.out, c.out) << c.side;
    }
}

}  // namespace
