// The zips of hostile_zips.h given as the ROM set to the game program and to
// the tools that load one, run as real processes: each refuses the set at once with
// the claim that fails, its memory near what the set really holds and far
// below what the zip claims. Memory and processor time are the child's own
// accounting (wait4), so a busy machine changes neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board/romset/hostile_zips.h"
#include "tests/shared/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using arcrun::testing::Bytes;
using arcrun::testing::kHostileZips;

struct Child {
    int code = -1;
    std::string err;
    long peakKb = 0;        // ru_maxrss
    double seconds = 0;     // user and system processor time
};

// Runs the program in `dir` without a display, its output in files there.
Child RunChild(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
    const std::string errPath = (dir / "err.txt").string(), outPath = (dir / "out.txt").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Child child;
    int status = 0;
    rusage usage{};
    pid_t got;
    do got = wait4(pid, &status, 0, &usage);
    while (got < 0 && errno == EINTR);
    EXPECT_EQ(got, pid);
    child.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child.err = brmark_test::ReadBytes(errPath);
    child.peakKb = usage.ru_maxrss;
    child.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return child;
}

uint32_t CrcOf(const fs::path& path) {
    const std::string bytes = brmark_test::ReadBytes(path);
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

class RomSetClaims : public ::testing::Test {
protected:

    // Each zip through `program` (its words before the set's path, and
    // after), against what the same program takes to refuse a file that is
    // no zip at all: the message and exit status, a peak memory at most
    // that plus a ROM file's bound and some, and a few seconds at most.
    void Refuses(const std::string& program, const std::vector<std::string>& before,
                 const std::vector<std::string>& after, const std::string& prefix) {
        const uint32_t crc = CrcOf(fs::path(BRMARK_ROMSET_DIR) / "brmark" / "bmk.p01");
        const std::string zip = (dir_ / "brmark.zip").string();
        auto args = [&](const std::string& path) {
            std::vector<std::string> all = before;
            all.push_back(path);
            all.insert(all.end(), after.begin(), after.end());
            return all;
        };
        arcrun::testing::WriteBytes(zip, Bytes(100, 'x'));
        const Child plain = RunChild(program, args(zip), dir_.path());
        ASSERT_EQ(plain.code, 1) << plain.err;
        ASSERT_EQ(plain.err, prefix + zip + " is not a zip file\n");
        constexpr long kRomFileKb = long(arcrun::testing::kRomFileBound >> 10);
        const long mostKb = plain.peakKb + kRomFileKb + 64 * 1024;
        for (const arcrun::testing::HostileZip& c : kHostileZips) {
            SCOPED_TRACE(c.what);
            c.make(zip, crc);
            const Child child = RunChild(program, args(zip), dir_.path());
            EXPECT_EQ(child.code, 1);
            EXPECT_EQ(child.err, prefix + arcrun::testing::ExpectedError(c, zip, crc) + "\n");
            EXPECT_LT(child.peakKb, mostKb) << "no zip at all: " << plain.peakKb << " KB";
            EXPECT_LT(child.seconds, plain.seconds + 5) << "no zip at all: " << plain.seconds << " s";
            fs::remove(zip);
        }
    }

    brmark_test::TempFolder dir_;
};

TEST_F(RomSetClaims, TheGameProgramRefusesAtOnce) {
    Refuses(BRMARK_APP, {"--headless", "--frames", "1", "--rom"}, {}, "Brawlmark: ");
}

TEST_F(RomSetClaims, TheRomCheckToolRefusesAtOnce) { Refuses(BRMARK_ROMCHECK, {}, {}, ""); }

TEST_F(RomSetClaims, TheHeadlessToolRefusesAtOnce) { Refuses(BRMARK_HEADLESS, {"--frames", "1"}, {}, ""); }

}  // namespace
