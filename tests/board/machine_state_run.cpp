// The board saved and loaded at every frame of a 600-frame run of the test
// set gives the same frames as an unbroken run, in every processor mode and
// with both sound programs. This program carries the hand-made native
// routines of the test program, so native mode runs translated code.
#include "runtime/recomp.h"
#include "tests/board/machine_state_fixture.h"

namespace arcrun {
namespace {
using namespace state_test;

TEST_P(MachineStateRun, SixHundredFramesSavedAndLoadedMatchAnUnbrokenRun) { CheckRoundTrips(GetParam(), 600); }

INSTANTIATE_TEST_SUITE_P(Modes, MachineStateRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

const ModeCase kNativeCases[] = {
    {"NativeZ80", M68K::Mode::Native, 0},
    {"NativeDriver", M68K::Mode::Native, 1},
    {"NativeArcadeTiming", M68K::Mode::Native, 0, 1},
    {"NativeRasterEveryLine", M68K::Mode::Native, 0, 0, 0, 1},
};

class MachineStateNativeRun : public MachineStateRun {};

TEST_P(MachineStateNativeRun, SixHundredFramesSavedAndLoadedMatchAnUnbrokenRun) {
    ASSERT_TRUE(HasNativeCode());
    CheckRoundTrips(GetParam(), 600);
}

INSTANTIATE_TEST_SUITE_P(Modes, MachineStateNativeRun, ::testing::ValuesIn(kNativeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arcrun
