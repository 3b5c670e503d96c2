#include "shared/file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/shared/not_a_file.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brmark_writer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FileWriterTest, ReplacesWholeFileAndLeavesNoTemporary) {
    const std::string path = (dir_ / "settings.ini").string();
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path, std::string_view("old contents\n"), error)) << error;
    ASSERT_TRUE(recomp::WriteFile(path, std::string_view("new"), error)) << error;
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_FALSE(fs::exists(recomp::TemporaryPathFor(path)));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileWriterTest, KeepsPermissionsAndLinks) {
    const fs::path real = dir_ / "real.ini";
    const fs::path link = dir_ / "settings.ini";
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(real.string(), std::string_view("old"), error)) << error;
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real.filename(), link);
    ASSERT_TRUE(recomp::WriteFile(link.string(), std::string_view("new"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileWriterTest, HeaderFilledInAtTheEnd) {
    const std::string path = (dir_ / "dump.wav").string();
    std::string error;
    recomp::FileWriter out;
    ASSERT_TRUE(out.Open(path, error)) << error;
    out.Write("....body");
    out.WriteAt(0, "HEAD", 4);
    out.Write("!");
    ASSERT_TRUE(out.Commit(error)) << error;
    EXPECT_EQ(ReadAll(path), "HEADbody!");
}

TEST_F(FileWriterTest, DiscardedWriterKeepsTheOldFile) {
    const std::string path = (dir_ / "eeprom.bin").string();
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path, std::string_view("kept"), error));
    {
        recomp::FileWriter out;
        ASSERT_TRUE(out.Open(path, error));
        out.Write("half");
    }  // destroyed without Commit
    EXPECT_EQ(ReadAll(path), "kept");
    EXPECT_FALSE(fs::exists(recomp::TemporaryPathFor(path)));
}

// Failures made with paths, not permissions: the tests run as root in CI.
TEST_F(FileWriterTest, FailuresLeaveTheOldFileWhole) {
    struct Case {
        const char* name;
        const char* target;  // below the test's folder
        bool hasOldFile;
        void (*plant)(const fs::path& dir, const std::string& target);
    };
    const Case cases[] = {
        {"a folder where the temporary goes", "a.ini", true,
         [](const fs::path&, const std::string& target) {
             fs::create_directory(recomp::TemporaryPathFor(target));
         }},
        {"a parent that is a file", "plain/b.ini", false,
         [](const fs::path& dir, const std::string&) { std::ofstream(dir / "plain") << "x"; }},
        {"the target is a folder", "c.ini", false,
         [](const fs::path&, const std::string& target) { fs::create_directory(target); }},
        {"the target is a named pipe", "d.ini", false,
         [](const fs::path&, const std::string& target) {
             brmark_test::Plant(target, brmark_test::NotAFile::Pipe);
         }},
        {"the target is a device", "e.ini", false,
         [](const fs::path&, const std::string& target) {
             brmark_test::Plant(target, brmark_test::NotAFile::Zeros);
         }},
        {"the target links to a device", "f.ini", false,
         [](const fs::path& dir, const std::string& target) {
             brmark_test::Plant(dir / "zeros", brmark_test::NotAFile::Zeros);
             fs::create_symlink("zeros", target);
         }},
    };
    const std::string old = "[features]\r\npreset=custom\n\x01\xff";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / c.target).string();
        std::string error;
        if (c.hasOldFile) {
            ASSERT_TRUE(recomp::WriteFile(path, std::string_view(old), error)) << error;
        }
        c.plant(dir_, path);
        const auto before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
        error.clear();
        EXPECT_FALSE(recomp::WriteFile(path, std::string_view("replacement"), error));
        EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
        if (c.hasOldFile) {
            EXPECT_EQ(ReadAll(path), old);
        } else {
            EXPECT_FALSE(fs::is_regular_file(path));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), before);
    }
    EXPECT_TRUE(fs::is_character_file(dir_ / "zeros"));  // the link's device was not replaced either
}

// A first save into saves/ beside the settings, a folder nobody made yet.
TEST_F(FileWriterTest, MakesTheMissingFolders) {
    const fs::path path = dir_ / "new" / "saves" / "eeprom.bin";
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("bytes"), error)) << error;
    EXPECT_EQ(ReadAll(path), "bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "new" / "saves"), fs::directory_iterator()), 1);
}

}  // namespace
