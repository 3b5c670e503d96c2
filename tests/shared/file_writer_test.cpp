#include "shared/file_writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/shared/not_a_file.h"
#include "tests/shared/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using brmark_test::TemporariesBeside;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Runs `work` in a child process, as `nobody` when the tests run as root (so
// that permissions mean something), and gives its exit status.
template <typename Work>
int InChild(Work work, bool asNobody) {
    const pid_t child = fork();
    if (child == 0) {
        if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                         setresuid(65534, 65534, 65534) != 0))
            _exit(90);
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class FileWriterTest : public ::testing::Test {
protected:
    brmark_test::TempFolder dir_;
};

TEST_F(FileWriterTest, ReplacesWholeFileAndLeavesNoTemporary) {
    const std::string path = (dir_ / "settings.ini").string();
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path, std::string_view("old contents\n"), error)) << error;
    ASSERT_TRUE(recomp::WriteFile(path, std::string_view("new"), error)) << error;
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);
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
        EXPECT_EQ(TemporariesBeside(path), 1u);
    }  // destroyed without Commit
    EXPECT_EQ(ReadAll(path), "kept");
    EXPECT_EQ(TemporariesBeside(path), 0u);
}

// Two writers of one file in one process each have a temporary of their
// own, named so that nobody could have put something there ahead.
TEST_F(FileWriterTest, EachTemporaryIsNew) {
    const fs::path path = dir_ / "state1.bin";
    std::string error;
    recomp::FileWriter first, second;
    ASSERT_TRUE(first.Open(path.string(), error)) << error;
    ASSERT_TRUE(second.Open(path.string(), error)) << error;
    EXPECT_EQ(TemporariesBeside(path), 2u);
    first.Write("first");
    second.Write("second");
    ASSERT_TRUE(first.Commit(error)) << error;
    ASSERT_TRUE(second.Commit(error)) << error;
    EXPECT_EQ(ReadAll(path), "second");
    EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);
}

// A file of a kind the programs read back is never put in place larger
// than its reader's bound: the old file stays, and no temporary.
TEST_F(FileWriterTest, NoFileLargerThanItsBound) {
    const struct {
        const char* name;
        void (*write)(recomp::FileWriter& out);
        const char* written;  // null: the old file is kept
    } cases[] = {
        {"up to the bound", [](recomp::FileWriter& out) { out.Write("1234"), out.Write("5678"); }, "12345678"},
        {"a byte past it", [](recomp::FileWriter& out) { out.Write("1234"), out.Write("56789"); }, nullptr},
        {"past it, then more", [](recomp::FileWriter& out) { out.Write("123456789"), out.Write("0"); }, nullptr},
        {"past it at an offset", [](recomp::FileWriter& out) { out.Write("1234"), out.WriteAt(6, "abc", 3); },
         nullptr},
        {"within it at an offset", [](recomp::FileWriter& out) { out.Write("1234"), out.WriteAt(2, "ab", 2); },
         "12ab"},
    };
    const std::string path = (dir_ / "eeprom.bin").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(recomp::WriteFile(path, std::string_view("old"), error)) << error;
        recomp::FileWriter out;
        ASSERT_TRUE(out.Open(path, error, uint64_t(8))) << error;
        c.write(out);
        EXPECT_EQ(out.Commit(error), c.written != nullptr);
        if (!c.written) {
            EXPECT_EQ(error, "cannot write " + path + ": it would be larger than 8 bytes");
            EXPECT_EQ(ReadAll(path), "old");
        } else {
            EXPECT_EQ(ReadAll(path), c.written);
        }
        EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);
    }
    std::string error;
    EXPECT_FALSE(recomp::WriteFile(path, std::string(129, 'e'), error, recomp::FileKind::Eeprom));
    EXPECT_EQ(error, "cannot write " + path + ": it would be larger than 128 bytes");
}

// The temporary is never readable by more than its final mode lets: it has
// that mode (the old file's, or 0666 less the umask for a new one) before
// its first byte, and keeps it.
TEST_F(FileWriterTest, TemporaryHasItsFinalModeBeforeItsFirstByte) {
    const struct {
        const char* name;
        int old;  // the old file's mode, -1 for none
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"a new file", -1, 022, 0644},
        {"a new file, a private umask", -1, 077, 0600},
        {"a new file, no umask", -1, 0, 0666},
        {"a private file", 0600, 0, 0600},
        {"a file for the group", 0640, 077, 0640},
    };
    const mode_t before = umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "state1.bin";
        fs::remove(path);
        std::string error;
        if (c.old >= 0) {
            ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("old"), error)) << error;
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.old)), 0);
        }
        umask(c.umask);
        recomp::FileWriter out;
        ASSERT_TRUE(out.Open(path.string(), error)) << error;
        fs::path temporary;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.path() != path) temporary = entry.path();
        struct stat info {};
        ASSERT_EQ(stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        out.Write("new");
        ASSERT_TRUE(out.Commit(error)) << error;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
    umask(before);
}

// Links are written through to their file, which keeps its permissions;
// a dangling link's file is made with its folders; a loop is refused.
TEST_F(FileWriterTest, LinksAreWrittenThrough) {
    std::string error;
    const fs::path real = dir_ / "real.ini";
    ASSERT_TRUE(recomp::WriteFile(real.string(), std::string_view("old"), error)) << error;
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.ini", dir_ / "settings.ini");
    fs::create_symlink("settings.ini", dir_ / "chain.ini");
    ASSERT_TRUE(recomp::WriteFile((dir_ / "chain.ini").string(), std::string_view("new"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "chain.ini"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "settings.ini"));
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::create_symlink("saves/deep/eeprom.bin", dir_ / "dangling");
    ASSERT_TRUE(recomp::WriteFile((dir_ / "dangling").string(), std::string_view("made"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(ReadAll(dir_ / "saves" / "deep" / "eeprom.bin"), "made");

    fs::create_symlink("loop", dir_ / "loop");
    const std::string loop = (dir_ / "loop").string();
    EXPECT_FALSE(recomp::WriteFile(loop, std::string_view("x"), error));
    EXPECT_EQ(error, "cannot write " + loop + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(fs::read_symlink(loop), "loop");
}

// Failures made with paths, not permissions: the tests run as root in CI.
TEST_F(FileWriterTest, FailuresLeaveTheOldFileWhole) {
    struct Case {
        const char* name;
        std::string target;  // below the test's folder
        bool hasOldFile;
        const char* why;  // the end of the error line
        void (*plant)(const fs::path& dir, const std::string& target);
        bool noRoomForTemporaries = false;
    };
    const Case cases[] = {
        {"no room for the temporary", "a.ini", true, "File name too long",
         [](const fs::path&, const std::string&) {}, true},
        {"a parent that is a file", "plain/b.ini", false, "Not a directory",
         [](const fs::path& dir, const std::string&) { std::ofstream(dir / "plain") << "x"; }},
        {"the target is a folder", "c.ini", false, "a folder, not a file",
         [](const fs::path&, const std::string& target) { fs::create_directory(target); }},
        {"the target is a named pipe", "d.ini", false, "a named pipe, not a file",
         [](const fs::path&, const std::string& target) {
             brmark_test::Plant(target, brmark_test::NotAFile::Pipe);
         }},
        {"the target is a device", "e.ini", false, "a device, not a file",
         [](const fs::path&, const std::string& target) {
             brmark_test::Plant(target, brmark_test::NotAFile::Zeros);
         }},
        {"the target links to a device", "f.ini", false, "a device, not a file",
         [](const fs::path& dir, const std::string& target) {
             brmark_test::Plant(dir / "zeros", brmark_test::NotAFile::Zeros);
             fs::create_symlink("zeros", target);
         }},
        {"the player made it read-only", "g.ini", true, "the file is read-only",
         [](const fs::path&, const std::string& target) { fs::permissions(target, kReadOnly); }},
        {"a link to a read-only file", "h.ini", false, "the file is read-only",
         [](const fs::path& dir, const std::string& target) {
             std::ofstream(dir / "kept.ini") << "kept";
             fs::permissions(dir / "kept.ini", kReadOnly);
             fs::create_symlink("kept.ini", target);
         }},
    };
    const std::string old = "[features]\r\npreset=custom\n\x01\xff";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / c.target).string();
        if (c.hasOldFile) std::ofstream(path, std::ios::binary) << old;
        c.plant(dir_.path(), path);
        const auto before = brmark_test::CountEntries(dir_.path());
        std::optional<brmark_test::NoRoomForTemporaries> noRoom;
        if (c.noRoomForTemporaries) noRoom.emplace();
        std::string error;
        EXPECT_FALSE(recomp::WriteFile(path, std::string_view("replacement"), error));
        EXPECT_EQ(error, "cannot write " + path + ": " + c.why);
        if (c.hasOldFile) {
            EXPECT_EQ(ReadAll(path), old);
        } else if (fs::is_regular_file(path)) {
            EXPECT_NE(ReadAll(path), "replacement");
        }
        EXPECT_EQ(brmark_test::CountEntries(dir_.path()), before);
    }
    EXPECT_TRUE(fs::is_character_file(dir_ / "zeros"));  // the link's device was not replaced either
    EXPECT_EQ(ReadAll(dir_ / "kept.ini"), "kept");
}

// A file the writer cannot read is the player's all the same: it is not
// replaced, though the folder would let it be.
TEST_F(FileWriterTest, WhatCannotBeReadIsNotWrittenOver) {
    fs::permissions(dir_.path(), fs::perms::all);  // anyone may make and rename files here
    const fs::path path = dir_ / "eeprom.bin";
    std::ofstream(path, std::ios::binary) << "the player's bytes";
    fs::permissions(path, fs::perms::none);
    const int status = InChild(
        [&] {
            std::string error;
            if (recomp::WriteFile(path.string(), std::string_view("blank"), error)) return 1;
            return error == "cannot write " + path.string() +
                                    ": the file there cannot be read, so it is not written over"
                       ? 0
                       : 2;
        },
        geteuid() == 0);
    EXPECT_EQ(status, 0);
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(ReadAll(path), "the player's bytes");
    EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);
}

// Whatever stands at the temporary's name is never opened, followed or
// replaced: the write fails and leaves it, and the target, as they were. The
// name is fixed for the test, since the writer's own cannot be guessed.
TEST_F(FileWriterTest, NothingAtTheTemporarysNameIsOpened) {
    const fs::path path = dir_ / "settings.ini";
    const fs::path planted = dir_ / "planted.tmp";
    const fs::path victim = dir_ / "victim.txt";
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("kept"), error)) << error;
    std::ofstream(victim) << "the player's";
    const struct {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
        bool (*still)(const fs::path& at);
    } cases[] = {
        // With no reader, an open that may create or truncate would wait.
        {"a named pipe",
         [](const fs::path& at, const fs::path&) { brmark_test::Plant(at, brmark_test::NotAFile::Pipe); },
         [](const fs::path& at) { return fs::is_fifo(fs::symlink_status(at)); }},
        {"a link to the player's file", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); },
         [](const fs::path& at) { return fs::is_symlink(at); }},
        {"a dangling link",
         [](const fs::path& at, const fs::path& to) { fs::create_symlink(to.parent_path() / "made", at); },
         [](const fs::path& at) { return fs::is_symlink(at); }},
    };
    recomp::FixTemporaryName(planted.filename().string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(planted, victim);
        alarm(60);  // a wait on the pipe ends the test instead of hanging it
        EXPECT_FALSE(recomp::WriteFile(path.string(), std::string_view("replacement"), error));
        alarm(0);
        EXPECT_EQ(error, "cannot write " + path.string() + ": File exists");
        EXPECT_TRUE(c.still(planted));
        EXPECT_EQ(ReadAll(path), "kept");
        EXPECT_EQ(ReadAll(victim), "the player's");
        EXPECT_FALSE(fs::exists(dir_ / "made"));
        fs::remove(planted);
    }
    recomp::FixTemporaryName("");
}

// A first save into saves/ beside the settings, a folder nobody made yet.
TEST_F(FileWriterTest, MakesTheMissingFolders) {
    const fs::path path = dir_ / "new" / "saves" / "eeprom.bin";
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("bytes"), error)) << error;
    EXPECT_EQ(ReadAll(path), "bytes");
    EXPECT_EQ(brmark_test::CountEntries(dir_ / "new" / "saves"), 1u);
}

// Folders made on the way are no links: a save far below folders nobody made
// yet is made whole, by each way of writing.
TEST_F(FileWriterTest, FoldersMadeAreNoLinks) {
    std::string deep;
    for (int i = 0; i < 45; ++i) deep += "d" + std::to_string(i) + "/";
    const struct {
        const char* name;
        bool (*write)(const std::string& path, std::string& error);
    } ways[] = {
        {"a whole file", [](const std::string& path, std::string& error) {
             return recomp::WriteFile(path, std::string_view("bytes"), error);
         }},
        {"a log", [](const std::string& path, std::string& error) {
             recomp::OutputFile log;
             return log.Open(path, error) && log.Write(std::string_view("bytes")) && log.Close(error);
         }},
        {"a folder", [](const std::string& path, std::string& error) {
             return recomp::MakeFolder(path, error) && recomp::WriteFile(path + "/f", std::string_view("bytes"), error);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const fs::path path = dir_ / way.name / (deep + "r.mov");
        std::string error;
        ASSERT_TRUE(way.write(path.string(), error)) << error;
        EXPECT_EQ(ReadAll(fs::is_directory(path) ? path / "f" : path), "bytes");
    }
}

// A write that does not come about takes away the folders it made on the way,
// and only those: the folders that were there, and a folder someone else put
// a file in meanwhile, stay.
TEST_F(FileWriterTest, AWriteNotMadeLeavesNoFolderItMade) {
    const std::string tooLong(NAME_MAX + 1, 'n');
    const struct {
        const char* name;
        const char* below;  // below the folder that is there
        bool (*write)(const std::string& path, std::string& error);
        const char* why;  // the end of the line
    } cases[] = {
        {"a last name longer than the system takes", "new/deep/", [](const std::string& path, std::string& error) {
             return recomp::WriteFile(path + std::string(NAME_MAX + 1, 'n'), std::string_view("x"), error);
         }, "File name too long"},
        {"a log of such a name", "new/deep/", [](const std::string& path, std::string& error) {
             recomp::OutputFile log;
             return log.Open(path + std::string(NAME_MAX + 1, 'n'), error);
         }, "File name too long"},
        {"a folder of such a name", "new/deep/", [](const std::string& path, std::string& error) {
             return recomp::MakeFolder(path + std::string(NAME_MAX + 1, 'n') + "/more", error);
         }, "File name too long"},
        {"a link loop past the folders made", "new/deep/../../loop/", [](const std::string& path, std::string& error) {
             return recomp::WriteFile(path + "f.ini", std::string_view("x"), error);
         }, "Too many levels of symbolic links"},
        {"a file past its bound", "new/deep/", [](const std::string& path, std::string& error) {
             recomp::FileWriter out;
             if (!out.Open(path + "e.bin", error, uint64_t(4))) return true;
             out.Write("12345");
             return out.Commit(error);
         }, "it would be larger than 4 bytes"},
        {"a write dropped", "new/deep/", [](const std::string& path, std::string& error) {
             recomp::FileWriter out;
             if (!out.Open(path + "e.bin", error)) return true;
             out.Write("12345");
             out.Discard();
             error = "dropped";
             return false;
         }, nullptr},
        {"a log made, then abandoned", "new/deep/", [](const std::string& path, std::string& error) {
             recomp::OutputFile log;
             if (!log.Open(path + "hash.txt", error)) return true;
             log.Write("a line\n");
             log.Abandon();
             error = "abandoned";
             return false;
         }, nullptr},
    };
    fs::create_symlink("loop", dir_ / "loop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string below = (dir_ / c.below).string();
        std::string error;
        EXPECT_FALSE(c.write(below, error));
        if (c.why) {
            EXPECT_TRUE(error.ends_with(std::string(": ") + c.why)) << error;
        }
        EXPECT_FALSE(fs::exists(dir_ / "new"));
        EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);
    }
    // What another put in a folder made keeps it there.
    recomp::FileWriter out;
    std::string error;
    ASSERT_TRUE(out.Open((dir_ / "new" / "deep" / "e.bin").string(), error)) << error;
    std::ofstream(dir_ / "new" / "theirs.txt") << "theirs";
    out.Discard();
    EXPECT_FALSE(fs::exists(dir_ / "new" / "deep"));
    EXPECT_EQ(ReadAll(dir_ / "new" / "theirs.txt"), "theirs");
    // An abandoned log that was there before is the player's: it stays.
    recomp::OutputFile log;
    ASSERT_TRUE(log.Open((dir_ / "new" / "theirs.txt").string(), error)) << error;
    log.Abandon();
    EXPECT_TRUE(fs::is_regular_file(dir_ / "new" / "theirs.txt"));
}

// Any name the file system takes can be written, replaced and set aside,
// however little room it leaves beside it: the temporary file's name is cut
// to fit, at a character's boundary.
TEST_F(FileWriterTest, AnyNameTheSystemTakesIsWritten) {
    std::string accents;
    while (accents.size() < NAME_MAX - 1) accents += "\xc3\xa9";
    const std::string names[] = {
        std::string(233, 'e') + ".bin",
        std::string(246, 'e') + ".bin",  // 250 bytes
        std::string(NAME_MAX - 4, 'e') + ".bin",
        accents + "x",  // cut between two bytes of a character, were it cut anywhere
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path path = dir_ / name;
        std::string error;
        ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("first"), error)) << error;
        {
            recomp::FileWriter out;
            ASSERT_TRUE(out.Open(path.string(), error, recomp::FileKind::Eeprom)) << error;
            EXPECT_EQ(TemporariesBeside(path), 1u);
            for (const auto& entry : fs::directory_iterator(dir_.path())) {
                const std::string made = entry.path().filename().string();
                EXPECT_LE(made.size(), size_t(NAME_MAX));
                EXPECT_EQ(recomp::ShownPath(made).find("\\x"), std::string::npos) << "a character cut in two";
            }
            out.Write("second");
            ASSERT_TRUE(out.Commit(error)) << error;
        }
        EXPECT_EQ(ReadAll(path), "second");
        recomp::OutputFile log;
        ASSERT_TRUE(log.Open(path.string(), error)) << error;
        log.Write(std::string_view("log"));
        ASSERT_TRUE(log.Close(error)) << error;
        EXPECT_EQ(ReadAll(path), "log");
        EXPECT_EQ(brmark_test::CountEntries(dir_.path()), 1u);

        // Set aside under as much of its name as leaves room for the ending.
        for (const char* ending : {".bad", ".bad.2"}) {
            std::string bytes, aside;
            recomp::FileIdentity read;
            ASSERT_EQ(recomp::ReadWholeFile(path.string(), bytes, error, 1000, &read), recomp::ReadStatus::Read);
            ASSERT_TRUE(recomp::SetAside(path.string(), read, "bad", aside, error)) << error;
            const std::string kept = fs::path(aside).filename().string();
            EXPECT_LE(kept.size(), size_t(NAME_MAX));
            EXPECT_TRUE(kept.ends_with(ending)) << kept;
            EXPECT_EQ(name.compare(0, kept.size() - std::strlen(ending), kept, 0, kept.size() - std::strlen(ending)), 0);
            EXPECT_EQ(ReadAll(aside), "log");
            ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view("log"), error)) << error;
        }
        for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    }
}

// A descriptor's link to a file or folder that was deleted (/dev/fd/N, the
// system's /proc link, reads "PATH (deleted)") leads to no path: it is
// refused for reading and writing alike, and nothing is made at the path
// its text names. A file still there under such a name is its file.
TEST_F(FileWriterTest, ADeletedFilesDescriptorLeadsNowhere) {
    const struct {
        const char* name;
        const char* opened;  // the name the descriptor is opened by, below the test's folder
        void (*change)(const fs::path& dir);
        const char* below;  // added to the descriptor's path
        const char* why;    // null: read and written as a file
    } cases[] = {
        {"a deleted file", "x.log", [](const fs::path& dir) { fs::remove(dir / "x.log"); }, "", "a deleted file, which no path leads to"},
        {"a file whose name was deleted, with another name left",
         "x.log", [](const fs::path& dir) {
             fs::create_hard_link(dir / "x.log", dir / "other.log");
             fs::remove(dir / "x.log");
         },
         "", "a deleted file, which no path leads to"},
        {"a deleted folder", "made", [](const fs::path& dir) { fs::remove(dir / "made"); }, "/new.log",
         "a deleted folder, which no path leads to"},
        {"a file named as if deleted", "x.log (deleted)", [](const fs::path&) {}, "", nullptr},
    };
    for (const auto& c : cases) {
        for (const std::string way : {"/dev/fd/", "/proc/self/fd/"}) {
            SCOPED_TRACE(c.name + (" by " + way));
            const fs::path named = dir_ / c.opened;
            if (c.below[0]) {
                fs::create_directory(named);
            } else {
                std::ofstream(named) << "kept";
            }
            const int fd = open(named.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            c.change(dir_.path());
            const auto before = brmark_test::CountEntries(dir_.path());
            const std::string path = way + std::to_string(fd) + c.below;
            std::string bytes, error;
            const recomp::ReadStatus read = recomp::ReadWholeFile(path, bytes, error, 1000);
            recomp::OutputFile log;
            std::string logged;
            const bool opened = log.Open(path, logged);
            log.Close(logged);
            // Last: a replacement leaves the descriptor on the file replaced.
            std::string written;
            const bool wrote = recomp::WriteFile(path, std::string_view("new"), written);
            close(fd);
            if (!c.why) {
                EXPECT_EQ(read, recomp::ReadStatus::Read) << error;
                EXPECT_EQ(bytes, "kept");
                EXPECT_TRUE(opened) << logged;
                EXPECT_TRUE(wrote) << written;
                EXPECT_EQ(ReadAll(named), "new");
            } else {
                EXPECT_EQ(read, recomp::ReadStatus::Refused);
                EXPECT_EQ(error, path + ": " + c.why);
                EXPECT_FALSE(opened);
                EXPECT_EQ(logged, "cannot write " + path + ": " + c.why);
                EXPECT_FALSE(wrote);
                EXPECT_EQ(written, "cannot write " + path + ": " + c.why);
            }
            EXPECT_EQ(brmark_test::CountEntries(dir_.path()), before);
            for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
        }
    }
}

// A removal keeps the rules of a replacement: only a regular file the
// writer could replace goes, a link stays and its file goes, nothing there
// is no failure.
TEST_F(FileWriterTest, RemovalsKeepTheRulesOfAReplacement) {
    const struct {
        const char* name;
        void (*plant)(const fs::path& at);
        bool removed;
        const char* why;  // the end of the error line, "" for none
    } cases[] = {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "x"; }, true, ""},
        {"nothing", [](const fs::path&) {}, false, ""},
        {"a link",
         [](const fs::path& at) {
             std::ofstream(at.parent_path() / "real.txt") << "x";
             fs::create_symlink("real.txt", at);
         },
         true, ""},
        {"a loop", [](const fs::path& at) { fs::create_symlink(at.filename(), at); }, false,
         "Too many levels of symbolic links"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, false, "a folder, not a file"},
        {"a named pipe", [](const fs::path& at) { brmark_test::Plant(at, brmark_test::NotAFile::Pipe); }, false,
         "a named pipe, not a file"},
        {"a read-only file",
         [](const fs::path& at) {
             std::ofstream(at) << "x";
             fs::permissions(at, kReadOnly);
         },
         false, "the file is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir_ / "set.txt";
        c.plant(at);
        const auto before = brmark_test::CountEntries(dir_.path());
        std::string error;
        bool removed = !c.removed;
        EXPECT_EQ(recomp::RemoveFile(at.string(), error, &removed), !*c.why);
        EXPECT_EQ(removed, c.removed);
        if (*c.why) {
            EXPECT_EQ(error, "cannot remove " + at.string() + ": " + c.why);
            EXPECT_EQ(brmark_test::CountEntries(dir_.path()), before);
        }
        if (c.removed) {
            EXPECT_EQ(brmark_test::CountEntries(dir_.path()), before - 1);
        }
        if (std::string(c.name) == "a link") {
            EXPECT_TRUE(fs::is_symlink(at));
        }
        fs::remove_all(at);
    }
}

// The logs written as the run goes: the file itself, never waiting, and a
// write that fails is told when the file is closed.
TEST_F(FileWriterTest, OutputFilesRefuseWhatIsNoFileAndTellFailedWrites) {
    std::string error;
    recomp::OutputFile out;
    const fs::path log = dir_ / "hash.log";
    std::ofstream(log) << "an older log that is longer";
    fs::create_symlink("hash.log", dir_ / "link.log");
    ASSERT_TRUE(out.Open((dir_ / "link.log").string(), error)) << error;
    EXPECT_TRUE(out.Print("%d %s\n", 7, "frames"));
    ASSERT_TRUE(out.Close(error)) << error;
    EXPECT_EQ(ReadAll(log), "7 frames\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.log"));

    struct Case {
        const char* name;
        const char* why;
        void (*plant)(const fs::path& at);
    };
    const Case refused[] = {
        {"pipe", "a named pipe, not a file", [](const fs::path& at) { brmark_test::Plant(at, brmark_test::NotAFile::Pipe); }},
        {"folder", "a folder, not a file", [](const fs::path& at) { fs::create_directory(at); }},
        {"device", "a device, not a file", [](const fs::path& at) { brmark_test::Plant(at, brmark_test::NotAFile::Zeros); }},
        {"loop", "Too many levels of symbolic links", [](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
        {"readonly", "the file is read-only",
         [](const fs::path& at) {
             std::ofstream(at) << "kept";
             fs::permissions(at, kReadOnly);
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        alarm(60);  // a wait on the pipe ends the test instead of hanging it
        const fs::path at = dir_ / c.name;
        c.plant(at);
        EXPECT_FALSE(out.Open(at.string(), error));
        EXPECT_EQ(error, "cannot write " + at.string() + ": " + c.why);
        alarm(0);
    }
    EXPECT_EQ(ReadAll(dir_ / "readonly"), "kept");

    // A disk that fills: the file size limit stands in for it, in a child so
    // that the limit ends with it.
    const fs::path full = dir_ / "full.log";
    const int status = InChild(
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            recomp::OutputFile file;
            std::string why;
            if (!file.Open(full.string(), why)) return 4;
            for (int i = 0; i < 1000; ++i) file.Print("frame %d\n", i);
            if (file.Close(why)) return 1;
            return why == "cannot write " + full.string() + ": File too large" ? 0 : 2;
        },
        false);
    EXPECT_EQ(status, 0);
}

}  // namespace
