// The same program gives the same board, frame after frame, in every
// processor mode and on every run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/machine.h"
#include "board/state_crc.h"
#include "tests/board/test_program.h"

namespace arcrun {
namespace {

std::vector<uint32_t> FrameCrcs(M68K::Mode mode, int frames) {
    auto m = std::make_unique<Machine>(testing::TestSet());
    m->cpuMode = mode;
    std::vector<uint32_t> crcs;
    for (int i = 0; i < frames; i++) {
        m->RunFrame();
        m->sound.clear();
        crcs.push_back(BoardStateCrc(*m));
    }
    return crcs;
}

TEST(MachineDeterminism, ThousandFramesAlikeInInterpAndBlocks) {
    constexpr int kFrames = 1000;
    const std::vector<uint32_t> interp = FrameCrcs(M68K::Mode::Interp, kFrames);
    ASSERT_EQ(interp.size(), size_t(kFrames));
    // The board changes from frame to frame (its counters run).
    EXPECT_NE(interp[kFrames - 1], interp[kFrames - 2]);
    EXPECT_EQ(FrameCrcs(M68K::Mode::Interp, kFrames), interp);
    const std::vector<uint32_t> blocks = FrameCrcs(M68K::Mode::Blocks, kFrames);
    for (int i = 0; i < kFrames; i++) ASSERT_EQ(blocks[i], interp[i]) << "frame " << i + 1;
    EXPECT_EQ(FrameCrcs(M68K::Mode::Blocks, kFrames), blocks);
    // Without translated code native mode interprets as well.
    EXPECT_EQ(FrameCrcs(M68K::Mode::Native, 50), std::vector<uint32_t>(interp.begin(), interp.begin() + 50));
}

TEST(MachineDeterminism, CrcSeesTheBoard) {
    auto m = std::make_unique<Machine>(testing::TestSet());
    const uint32_t a = BoardStateCrc(*m);
    m->extraRam[5] ^= 1;
    const uint32_t b = BoardStateCrc(*m);
    m->extraRam[5] ^= 1;
    m->m68k.D[3] ^= 1;
    const uint32_t c = BoardStateCrc(*m);
    m->m68k.D[3] ^= 1;
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, BoardStateCrc(*m));
}

}  // namespace
}  // namespace arcrun
