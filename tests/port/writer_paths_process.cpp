// The game program as a real process on the test set, writing where the
// file layer's walk is put to the test: far below folders nobody made yet,
// under the longest names a file system takes, at a descriptor of a file
// that was deleted, and through a folder another user made in a shared one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::Quote;
using port::testing::ReadAll;

constexpr uid_t kNobody = 65534;

class WriterPaths : public port::testing::ProgramRun {
protected:
    // The game program under a time limit, headless on the test set.
    Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"60", BRMARK_APP, "--headless", "--rom", kSet, "--frames", "10"});
        return Start("timeout", args);
    }
    // Names below the test's folder, as entries of it.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string Deep(const std::string& top, int depth) {
    std::string path = top;
    for (int i = 0; i < depth; ++i) path += "/d" + std::to_string(i);
    return path;
}

// Every output 45 folders below where nobody made them yet is written: made
// folders are no links. One that cannot be written leaves none of the
// folders its trial made.
TEST_F(WriterPaths, FoldersFarBelowAreMadeAndTakenAwayWhenNotUsed) {
    const std::string record = File(Deep("r", 45) + "/r.mov");
    const std::string eeprom = File(Deep("e", 45) + "/e.bin");
    const std::string hashes = File(Deep("h", 45) + "/h.txt");
    const Outcome made = Run({"--record", record, "--eeprom", eeprom, "--hash-log", hashes});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(ReadAll(eeprom).size(), 128u);
    EXPECT_FALSE(ReadAll(record).empty());
    EXPECT_FALSE(ReadAll(hashes).empty());

    fs::remove_all(dir_ / "r");
    fs::remove_all(dir_ / "e");
    fs::remove_all(dir_ / "h");
    const std::string tooLong = File(Deep("r", 3) + "/" + std::string(NAME_MAX + 1, 'n'));
    const Outcome refused = Run({"--record", tooLong});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Brawlmark: --record: cannot write " + tooLong + ": File name too long\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"err.txt", "out.txt"}));
}

// An EEPROM, a recording and a hash log under names as long as the file
// system takes: the session's EEPROM is kept, and read back by the next run.
TEST_F(WriterPaths, TheLongestNamesAreWritten) {
    for (const size_t length : {size_t(250), size_t(NAME_MAX)}) {
        SCOPED_TRACE(length);
        const std::string eeprom = File(std::string(length - 4, 'e') + ".bin");
        const std::string record = File(std::string(length - 4, 'r') + ".mov");
        const std::string hashes = File(std::string(length - 4, 'h') + ".txt");
        const Outcome first = Run({"--eeprom", eeprom, "--record", record, "--hash-log", hashes});
        EXPECT_EQ(first.code, 0) << first.err;
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(ReadAll(eeprom).size(), 128u);
        EXPECT_FALSE(ReadAll(record).empty());
        EXPECT_FALSE(ReadAll(hashes).empty());
        const Outcome again = Run({"--eeprom", eeprom});
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(Entries().size(), 5u);  // the three, out.txt and err.txt: no temporary left
        for (const std::string& made : {eeprom, record, hashes}) fs::remove(made);
    }
}

// A descriptor of a file that was deleted leads to no path: refused with
// the reason, and no file is made at the name its link reads.
TEST_F(WriterPaths, ADeletedFilesDescriptorIsRefused) {
    const std::string command = "cd " + Quote(dir_.string()) + " && exec 3>x.log && rm x.log && timeout 60 " +
                                Quote(BRMARK_APP) + " --headless --rom " + Quote(kSet) +
                                " --frames 10 --hash-log /dev/fd/3 >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadAll(dir_ / "err.txt"),
              "Brawlmark: --hash-log: cannot write /dev/fd/3: a deleted file, which no path leads to\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"err.txt", "out.txt"}));
}

// Another user's folder in a shared sticky folder holds whatever that user
// put in it: a link there to the player's private file is not written
// through, and the line says why.
TEST_F(WriterPaths, AnotherUsersFolderInASharedFolderIsNotWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user's";
    const fs::path notes = dir_ / "private" / "notes.txt";
    fs::create_directories(notes.parent_path());
    std::ofstream(notes) << "the player's notes\n";
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path theirs = shared / "ndir";
    fs::create_directory(theirs);
    fs::create_symlink(notes, theirs / "out");
    ASSERT_EQ(lchown((theirs / "out").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    const std::string out = (theirs / "out").string();
    const std::string why = ": a folder another user made in a shared folder";
    const struct {
        const char* option;
        int code;
        std::string line;
    } cases[] = {
        {"--hash-log", 1, "Brawlmark: --hash-log: cannot write " + out + why + "\n"},
        {"--record", 1, "Brawlmark: --record: cannot write " + out + why + "\n"},
        // Read first, and refused alike: the EEPROM is then not written.
        {"--eeprom", 0, "cannot read " + out + why + "; the EEPROM starts blank and will not be kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const Outcome r = Run({c.option, out});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(ReadAll(notes), "the player's notes\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1);
    }
}

}  // namespace
