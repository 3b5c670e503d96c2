// The headless run's sound dump at the WAV file's bound (lowered, so that a
// short run reaches it): the dump ends there with one line, keeps the whole
// sample frames that fit, and the run is no failure for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "port/native_port.h"
#include "tests/port/app_fixture.h"

namespace port::testing {
namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

class SoundDumpBound : public AppPort {
protected:
    struct Run {
        int result = -1;
        std::string err, file;
        bool failed = true;
    };
    // A fresh port's headless run of 60 frames, dumping its sound to `name`.
    Run Dump(const std::string& name, uint64_t bound) {
        port_.reset();
        arcrun::ResetSharedState();
        port_ = std::make_unique<Port>();
        port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port_->options.cpu = "interp";
        port_->options.headless = true;
        port_->options.frames = 60;
        port_->options.audioDump = File(name);
        port_->options.dumpBound = bound;
        Run r;
        std::string error;
        EXPECT_TRUE(port_->Init(error)) << error;
        if (!port_->machine) return r;
        ::testing::internal::CaptureStderr();
        r.result = RunHeadless(*port_);
        r.err = ::testing::internal::GetCapturedStderr();
        r.failed = port_->OutputsFailed();
        r.file = ReadAll(File(name));
        return r;
    }
};

TEST_F(SoundDumpBound, EndsTheDumpWithOneLineKeepingWhatFits) {
    const Run whole = Dump("whole.wav", UINT64_MAX);
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.err, "");
    ASSERT_GT(whole.file.size(), 44u + 40000) << "too little sound for the bounds below";
    // A bound of whole sample frames, and one part way through a frame
    // (which keeps the frames before it).
    for (const uint64_t bound : {uint64_t(20000), uint64_t(20003)}) {
        SCOPED_TRACE(bound);
        const Run cut = Dump("cut.wav", bound);
        EXPECT_EQ(cut.result, 0);
        EXPECT_FALSE(cut.failed) << "a dump that keeps what fits is no failure";
        const uint32_t kept = 20000;
        ASSERT_EQ(cut.file.size(), 44u + kept);
        EXPECT_EQ(Le32(cut.file, 4), 36u + kept);
        EXPECT_EQ(Le32(cut.file, 40), kept);
        EXPECT_EQ(cut.file.substr(44), whole.file.substr(44, kept)) << "not the run's first sound";
        const std::string line = "--audio-dump: " + File("cut.wav") + " is full: a WAV file holds " +
                                 std::to_string(kept) + " bytes of sound; the sound from frame ";
        EXPECT_EQ(cut.err.rfind(line, 0), 0u) << cut.err;
        EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
    }
}

}  // namespace
}  // namespace port::testing
