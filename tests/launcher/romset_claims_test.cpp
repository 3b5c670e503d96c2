// The launcher's set check on the zips of hostile_zips.h, the same files
// the game program and brmark_romcheck are run on: each is not usable, with
// the loader's reason, found at once and with memory near what the zip
// really holds.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "launcher/description.h"
#include "tests/board/romset/hostile_zips.h"

namespace {

using arcrun::testing::Hex;
using arcrun::testing::kHostileZips;

// Processor time of the calling thread.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(RomSetCheck, ZipsThatClaimMoreThanTheyHold) {
    constexpr uint32_t kCrc = 0x1234ABCD;
    const std::string program = "bmk.p01:" + Hex(kCrc);
    const launcher::GameInfo info{"brmark", "Brawlmark", "brmark",  "brmkp", "Brawlmark",
                                  program.c_str(), "", "", "", ""};
    const std::string needs = ". This port needs the set brmark (Brawlmark). Other versions and regions of the "
                              "game will not work.";
    arcrun::testing::TempDir dir;
    const std::string zip = dir.Path("brmark.zip");
    for (const arcrun::testing::HostileZip& c : kHostileZips) {
        SCOPED_TRACE(c.what);
        c.make(zip, kCrc);
        const long before = arcrun::testing::ResetPeakKb();
        const double started = ThreadSeconds();
        const launcher::FileCheck check = launcher::check_rom_set(info, zip);
        EXPECT_LT(ThreadSeconds() - started, 5.0);
        EXPECT_LT(arcrun::testing::PeakKb() - before, long(arcrun::testing::kRomFileBound >> 10) + 64 * 1024);
        EXPECT_EQ(check.state, 2);
        EXPECT_EQ(check.message, "Not usable: " + arcrun::testing::ExpectedError(c, zip, kCrc) + needs);
    }
}

}  // namespace
