#include "shared/file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shared/bindings.h"
#include "shared/file_writer.h"
#include "shared/settings.h"
#include "tests/shared/not_a_file.h"
#include "tests/shared/temp_folder.h"

namespace {

using brmark_test::kNotFiles;
using brmark_test::PutBytes;
using brmark_test::TempFolder;
using recomp::ReadStatus;

// A reader that waits on a pipe would hang the test; the alarm ends it
// (and fails it) instead.
class NoWaiting {
public:
    NoWaiting() { alarm(60); }
    ~NoWaiting() { alarm(0); }
};

TEST(FileReader, OnlyRegularFilesAreRead) {
    NoWaiting guard;
    TempFolder folder;
    PutBytes(folder / "plain", std::string("a\0b", 3));
    PutBytes(folder / "empty", "");
    std::filesystem::create_symlink("plain", folder / "link");
    std::filesystem::create_symlink("loop", folder / "loop");
    for (const auto& c : kNotFiles) ASSERT_TRUE(brmark_test::Plant(folder / c.name, c.kind)) << c.name;

    struct Case {
        const char* name;
        ReadStatus status;
        std::string bytes;
        const char* why;  // the end of the error line, or "" for none
    };
    const Case cases[] = {
        {"plain", ReadStatus::Read, std::string("a\0b", 3), ""},
        {"empty", ReadStatus::Read, "", ""},
        {"link", ReadStatus::Read, std::string("a\0b", 3), ""},
        {"missing", ReadStatus::Missing, "", "No such file or directory"},
        {"plain/below", ReadStatus::Missing, "", "Not a directory"},
        {"loop", ReadStatus::Refused, "", "Too many levels of symbolic links"},
        {"folder", ReadStatus::Refused, "", "a folder, not a file"},
        {"pipe", ReadStatus::Refused, "", "a named pipe, not a file"},
        {"zeros", ReadStatus::Refused, "", "a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        std::string bytes = "stale", error;
        EXPECT_EQ(recomp::ReadWholeFile(path, bytes, error), c.status);
        EXPECT_EQ(bytes, c.bytes);
        if (*c.why) {
            EXPECT_EQ(error, path + ": " + c.why);
        }

        std::FILE* file = stdout;  // must come back null unless opened
        error.clear();
        EXPECT_EQ(recomp::OpenForReading(path, file, error), c.status);
        EXPECT_EQ(file != nullptr, c.status == ReadStatus::Read);
        if (file) std::fclose(file);
        if (*c.why) {
            EXPECT_EQ(error, path + ": " + c.why);
        }
    }
}

TEST(FileReader, SizeLimit) {
    TempFolder folder;
    PutBytes(folder / "f", "12345");
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(recomp::ReadWholeFile((folder / "f").string(), bytes, error, 5), ReadStatus::Read);
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_EQ(recomp::ReadWholeFile((folder / "f").string(), bytes, error, 4), ReadStatus::TooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error, (folder / "f").string() + ": larger than 4 bytes");
    // A file whose size the system does not tell is held to the limit as it is read.
    std::string text;
    EXPECT_EQ(recomp::ReadWholeFile("/proc/self/status", text, error, 16), ReadStatus::TooLarge);
}

TEST(FileReader, MessagesStayOnOneLine) {
    TempFolder folder;
    const std::string odd = (folder / "a\nb\x1b").string();
    std::string bytes, error;
    EXPECT_EQ(recomp::ReadWholeFile(odd, bytes, error), ReadStatus::Missing);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("a?b?"), std::string::npos) << error;
    EXPECT_LT(recomp::ShownPath(std::string(5000, 'x')).size(), 500u);
}

TEST(FileReader, LinesWholeHoweverLong) {
    TempFolder folder;
    const std::string longLine(100000, 'L');
    PutBytes(folder / "lines", "one\r\n\n" + longLine + "\n" + std::string("nul\0inside", 10) + "\nlast without end");
    std::FILE* file = nullptr;
    std::string error;
    ASSERT_EQ(recomp::OpenForReading((folder / "lines").string(), file, error), ReadStatus::Read) << error;
    std::string line;
    bool cut = true;
    ASSERT_TRUE(recomp::ReadLine(file, line, 8, cut));
    EXPECT_EQ(line, "one\r");
    EXPECT_FALSE(cut);
    ASSERT_TRUE(recomp::ReadLine(file, line, 8, cut));
    EXPECT_EQ(line, "");
    // Kept in part, but read to its end: the next line starts where it should.
    ASSERT_TRUE(recomp::ReadLine(file, line, 8, cut));
    EXPECT_EQ(line, "LLLLLLLL");
    EXPECT_TRUE(cut);
    ASSERT_TRUE(recomp::ReadLine(file, line));
    EXPECT_EQ(line, std::string("nul\0inside", 10));
    ASSERT_TRUE(recomp::ReadLine(file, line));
    EXPECT_EQ(line, "last without end");
    EXPECT_FALSE(recomp::ReadLine(file, line));
    EXPECT_FALSE(std::ferror(file));
    std::fclose(file);
}

// The settings file and the bindings in it, with something else in its place:
// refused with the path named, defaults kept, nothing written over it.
TEST(FileReader, SettingsAndBindingsOnWhatIsNoFile) {
    NoWaiting guard;
    TempFolder folder;
    for (const auto& c : kNotFiles) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        ASSERT_TRUE(brmark_test::Plant(path, c.kind));
        recomp::Ini ini(path);
        std::string error;
        EXPECT_FALSE(ini.load(error));
        EXPECT_EQ(error, "cannot read " + path.string() + ": " + c.why);
        ini.set("features", "preset", "custom");
        EXPECT_FALSE(ini.save(error));
        EXPECT_TRUE(brmark_test::StillThere(path, c.kind));

        EXPECT_TRUE(recomp::LoadBindings(path.string(), port::BindingTable()) ==
                    recomp::DefaultBindings(port::BindingTable()));
    }
}

}  // namespace
