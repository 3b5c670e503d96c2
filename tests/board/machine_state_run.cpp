// The board saved and loaded at every frame of a 600-frame run of the test
// set gives the same frames as an unbroken run, in every processor mode and
// with both sound programs.
#include "tests/board/machine_state_fixture.h"

namespace arcrun {
namespace {
using namespace state_test;

TEST_P(MachineStateRun, SixHundredFramesSavedAndLoadedMatchAnUnbrokenRun) { CheckRoundTrips(GetParam(), 600); }

INSTANTIATE_TEST_SUITE_P(Modes, MachineStateRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arcrun
