// The files of one run as a set: a file written is refused when any name of
// it (a hard link, a link, "..", a relative path, a dangling link's target)
// is another file of the run, or has the form of the pictures' names; and
// a file read is not written over by a name that comes to lead to it later.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port/run_files.h"
#include "shared/file_writer.h"
#include "tests/shared/temp_folder.h"

namespace port {
namespace {

namespace fs = std::filesystem;

class RunFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "sub");
        std::ofstream(dir_ / "set.zip") << "the set";
        std::ofstream(dir_ / "movie.txt") << "10 0001 0000\n";
        fs::create_hard_link(dir_ / "set.zip", dir_ / "hard.zip");
        fs::create_symlink("set.zip", dir_ / "link.zip");
        fs::create_symlink("made/later.txt", dir_ / "dangling.txt");
        fs::create_directory_symlink(dir_ / "sub", dir_ / "also");
        std::ofstream(dir_ / "s1005.png") << "a picture of the player's";
        fs::create_symlink("s000010.png", dir_ / "to_picture.txt");
        fs::create_symlink("set.zip", dir_ / "p000005.png");
    }
    void TearDown() override { EndRunFileGuard(); }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    brmark_test::TempFolder dir_;
};

TEST_F(RunFiles, AnOutputIsNoOtherFileOfTheRunByAnyName) {
    const std::string rel = fs::relative(dir_ / "movie.txt").string();
    const struct {
        const char* what;
        std::vector<RunFile> files;
        const char* clash;  // the option the refusal begins with; nullptr: taken
    } cases[] = {
        {"the same path", {{"--rom", "the set", At("set.zip")}, {"--hash-log", "the log", At("set.zip"), true}},
         "--hash-log"},
        {"a hard link", {{"--rom", "the set", At("set.zip")}, {"--record", "the rec", At("hard.zip"), true}},
         "--record"},
        {"a link", {{"--rom", "the set", At("set.zip")}, {"--record", "the rec", At("link.zip"), true}}, "--record"},
        {"..", {{"--movie", "the movie", At("movie.txt")}, {"--trace", "the trace", At("sub/../movie.txt"), true}},
         "--trace"},
        {"a relative path", {{"--movie", "the movie", At("movie.txt")}, {"--trace", "the trace", rel, true}},
         "--trace"},
        {"two outputs not made yet",
         {{"--state-save", "the state", At("sub/new.bin"), true},
          {"--dump-ram", "the dump", At("also/./new.bin"), true}},
         "--state-save"},
        {"a dangling link's file",
         {{"--record", "the rec", At("dangling.txt"), true}, {"--hash-log", "the log", At("made/later.txt"), true}},
         "--record"},
        {"an input after its output",
         {{"--record", "the rec", At("movie.txt"), true}, {"--movie", "the movie", At("movie.txt")}}, "--record"},
        {"other files", {{"--rom", "the set", At("set.zip")}, {"--record", "the rec", At("movie.txt"), true}}, nullptr},
        {"other names not made yet",
         {{"--record", "the rec", At("a.txt"), true}, {"--hash-log", "the log", At("sub/a.txt"), true}}, nullptr},
        {"one file read twice", {{"--rom", "the set", At("set.zip")}, {"--movie", "the movie", At("hard.zip")}},
         nullptr},
        {"a role reading and writing its own", {{"--eeprom", "the EEPROM", At("set.zip"), true}}, nullptr},
        // The pictures by the form of their names, however late in the run.
        {"a picture far into the run",
         {{"--movie", "the movie", At("s001005.png")}, {"--shot-every", "the pictures", At("s"), true, false, true}},
         "--shot-every"},
        {"a picture by a link to its folder",
         {{"--shot-every", "the pictures", At("also/s"), true, false, true},
          {"--record", "the rec", At("sub/s123456789.png"), true}},
         "--record"},
        {"a picture in a folder not made yet",
         {{"--shot-every", "the pictures", At("new/s"), true, false, true},
          {"--record", "the rec", At("new/s000005.png"), true}},
         "--record"},
        {"a link leading to a picture's name",
         {{"--shot-every", "the pictures", At("s"), true, false, true},
          {"--hash-log", "the log", At("to_picture.txt"), true}},
         "--hash-log"},
        {"a picture's name there already, a link to the set",
         {{"--rom", "the set", At("set.zip")}, {"--shot-every", "the pictures", At("p"), true, false, true}},
         "--shot-every"},
        {"names not of the pictures' form",
         {{"--shot-every", "the pictures", At("s"), true, false, true},
          {"--movie", "the movie", At("s1005.png")},
          {"--record", "the rec", At("s0010050.png"), true},
          {"--hash-log", "the log", At("s001005.png.txt"), true},
          {"--trace", "the trace", At("sub/s001005.png"), true},
          {"--dump-ram", "the dump", At("t001005.png"), true}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(CheckRunFiles(c.files, error), c.clash == nullptr) << error;
        if (c.clash) {
            EXPECT_EQ(error.rfind(std::string(c.clash) + ": ", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

// One line: the option and the path as named, what else the file is, and
// the option that names it so; control bytes shown as escapes.
TEST_F(RunFiles, TheRefusalNamesBothOptionsAndThePath) {
    std::string error;
    const std::string odd = At("new\nline.txt");
    EXPECT_FALSE(CheckRunFiles({{"--rom", "a file of the ROM set", At("set.zip")},
                                {"--hash-log", "the hash log", At("link.zip"), true}},
                               error));
    EXPECT_EQ(error, "--hash-log: " + At("link.zip") + " is also a file of the ROM set (--rom); not written");
    EXPECT_FALSE(
        CheckRunFiles({{"--hash-log", "the hash log", odd, true}, {"--trace", "the trace", odd, true}}, error));
    EXPECT_EQ(error, "--hash-log: " + At("new\\nline.txt") + " is also the trace (--trace); not written");
}

// Two file systems each give their first file the same inode number: two
// files all the same, and neither is the other.
TEST_F(RunFiles, OneInodeNumberOnTwoFileSystemsIsTwoFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system takes root";
    const fs::path one = dir_ / "one", two = dir_ / "two";
    fs::create_directories(one);
    fs::create_directories(two);
    if (mount("brmark_one", one.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    if (mount("brmark_two", two.c_str(), "tmpfs", 0, "size=64k") != 0) {
        const int code = errno;
        umount(one.c_str());
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(code);
    }
    std::ofstream(one / "set.zip") << "the set";
    std::ofstream(two / "hash.txt") << "an old log";
    struct stat a {}, b {};
    ASSERT_EQ(stat((one / "set.zip").c_str(), &a), 0);
    ASSERT_EQ(stat((two / "hash.txt").c_str(), &b), 0);
    const bool sameNumber = a.st_ino == b.st_ino;
    std::string error;
    const bool taken = CheckRunFiles(
        {{"--rom", "the set", (one / "set.zip").string()}, {"--hash-log", "the log", (two / "hash.txt").string(), true}},
        error);
    umount(one.c_str());
    umount(two.c_str());
    if (!sameNumber) GTEST_SKIP() << "the two fresh file systems gave their first files other numbers";
    EXPECT_NE(a.st_dev, b.st_dev);
    EXPECT_TRUE(taken) << error;
}

// Once guarded, a file the run read is not written over by a name that
// came to lead to it later, whatever writes it; its own role still writes
// it back by the name it was read by, and other files are written.
TEST_F(RunFiles, ANameThatComesToLeadToAFileReadIsNotWritten) {
    std::ofstream(dir_ / "eeprom.bin") << "the EEPROM";
    GuardRunFiles({{"--rom", "a file of the ROM set", At("set.zip")},
                   {"--eeprom", "the EEPROM", At("eeprom.bin"), true, true},
                   {"--record", "the recording", At("out.mov"), true}});
    // Meanwhile the recording's name comes to lead to the set, then the EEPROM.
    fs::create_symlink("set.zip", dir_ / "out.mov");
    std::string error;
    EXPECT_FALSE(recomp::WriteFile(At("out.mov"), std::string("recording"), error));
    EXPECT_EQ(error, "cannot write " + At("out.mov") +
                         ": it now leads to a file of the ROM set (--rom), which this run reads");
    EXPECT_FALSE(recomp::WriteFile(At("hard.zip"), std::string("by its other name"), error));
    fs::remove(dir_ / "out.mov");
    fs::create_symlink("eeprom.bin", dir_ / "out.mov");
    EXPECT_FALSE(recomp::WriteFile(At("out.mov"), std::string("recording"), error));
    EXPECT_EQ(error, "cannot write " + At("out.mov") +
                         ": it now leads to the EEPROM (--eeprom), which this run reads");
    EXPECT_EQ(brmark_test::ReadBytes(dir_ / "set.zip"), "the set");
    EXPECT_EQ(brmark_test::ReadBytes(dir_ / "eeprom.bin"), "the EEPROM");
    EXPECT_TRUE(fs::is_symlink(dir_ / "out.mov"));

    EXPECT_TRUE(recomp::WriteFile(At("eeprom.bin"), std::string("written back"), error)) << error;
    EXPECT_TRUE(recomp::WriteFile(At("movie.txt"), std::string("another file"), error)) << error;
    EndRunFileGuard();
    EXPECT_TRUE(recomp::WriteFile(At("hard.zip"), std::string("unguarded"), error)) << error;
}

}  // namespace
}  // namespace port
