// Two runs of the port in one process behave as two processes would: what a
// run keeps from frame to frame goes with its port, not with the process.
#include <gtest/gtest.h>

#include <string>

#include "board/archive.h"
#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

class TwoRuns : public AppPort {
protected:
    // Ends the run so far and makes the next one's port, as a new process
    // would start it.
    void NextRun() {
        port_->Finish();
        port_ = std::make_unique<Port>();
        arcrun::ResetSharedState();
        port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port_->options.cpu = "interp";
    }
};

TEST_F(TwoRuns, EachRunTracesIntoItsOwnFile) {
    const std::string a = File("a.bin"), b = File("b.bin");
    port_->options.trace = {0x100, 0x10f, a};
    Start();
    for (int f = 0; f < 3; ++f) port_->RunFrame();

    NextRun();
    port_->options.trace = {0x200, 0x207, b};
    Start();
    for (int f = 0; f < 2; ++f) port_->RunFrame();
    const std::string last(reinterpret_cast<const char*>(&port_->machine->workRam[0x200]), 8);
    port_.reset();

    EXPECT_EQ(ReadAll(a).size(), 48u) << "the first run's file got the second run's bytes";
    const std::string bytes = ReadAll(b);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(8), last);
}

// A game whose own state cannot be read back: loading asks for bytes that
// saving never wrote.
void UnreadableSerialize(arcrun::Archive& archive) {
    if (archive.saving) return;
    uint32_t extra = 0;
    archive.Value(extra);
}

TEST_F(TwoRuns, RunAheadFailureIsReportedOnceInEachRun) {
    const std::string message = "run-ahead: the board could not be put back";
    for (int run = 0; run < 2; ++run) {
        if (run > 0) NextRun();
        Start();
        arcrun::TheGame().serialize = UnreadableSerialize;
        arcrun::SetFeatureValue("run_ahead", 1);
        ::testing::internal::CaptureStderr();
        for (int f = 0; f < 4; ++f) port_->RunFrame();
        const std::string err = ::testing::internal::GetCapturedStderr();
        size_t told = 0;
        for (size_t at = err.find(message); at != std::string::npos; at = err.find(message, at + 1)) ++told;
        EXPECT_EQ(told, 1u) << "run " << run << ":\n" << err;
    }
}

}  // namespace
}  // namespace port
