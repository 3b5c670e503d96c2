// The files of one run as a set: a file written is refused when any name of
// it (a hard link, a link, "..", a relative path, a dangling link's target)
// is another file of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port/run_files.h"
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
    }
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

}  // namespace
}  // namespace port
