#include "shared/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
    std::filesystem::create_symlink("nowhere", folder / "dangling");
    for (const auto& c : kNotFiles) ASSERT_TRUE(brmark_test::Plant(folder / c.name, c.kind)) << c.name;
    std::filesystem::create_symlink("/dev/zero", folder / "zero_link");
    // A pipe this process holds, named as the system names it.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(ends[0]), folder / "held_pipe");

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
        {"dangling", ReadStatus::Missing, "", "No such file or directory"},
        {"loop", ReadStatus::Refused, "", "Too many levels of symbolic links"},
        {"zero_link", ReadStatus::Refused, "", "a device, not a file"},
        {"folder", ReadStatus::Refused, "", "a folder, not a file"},
        {"pipe", ReadStatus::Refused, "", "a named pipe, not a file"},
        {"zeros", ReadStatus::Refused, "", "a device, not a file"},
        {"held_pipe", ReadStatus::Refused, "", "a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        std::string bytes = "stale", error;
        EXPECT_EQ(recomp::ReadWholeFile(path, bytes, error, 100), c.status);
        EXPECT_EQ(bytes, c.bytes);
        if (*c.why) {
            EXPECT_EQ(error, path + ": " + c.why);
        }

        std::FILE* file = stdout;  // must come back null unless opened
        error.clear();
        EXPECT_EQ(recomp::OpenForReading(path, file, error, 100), c.status);
        EXPECT_EQ(file != nullptr, c.status == ReadStatus::Read);
        if (file) std::fclose(file);
        if (*c.why) {
            EXPECT_EQ(error, path + ": " + c.why);
        }
    }
    close(ends[0]);
    close(ends[1]);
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
    // A file whose size the system does not tell (it says 0) is held to the
    // limit as it is read, as is one that grows once open: both meet the
    // stream's error at the bound.
    std::string text = "stale";
    EXPECT_EQ(recomp::ReadWholeFile("/proc/self/status", text, error, 16), ReadStatus::TooLarge);
    EXPECT_EQ(error, "/proc/self/status: larger than 16 bytes");
    EXPECT_TRUE(text.empty());
}

// Appends to a file by its name, as another process would.
void Append(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// A file that grows after it was opened is read up to its bound and no
// further: every stream the reader hands out ends there in an error (never a
// quiet end that would pass for the whole file), and its end cannot be
// sought. Growth that stays within the bound is read as any file is.
TEST(FileReader, StreamsHoldTheBoundWhenTheFileGrows) {
    TempFolder folder;
    const auto path = folder / "growing";
    struct Case {
        const char* name;
        std::string first;     // the file when opened
        std::string appended;  // what comes after
        uint64_t bound;
        std::string read;                // what fread gives
        std::vector<std::string> lines;  // what ReadLine gives
        bool past;                       // the file grew past the bound
    };
    const Case cases[] = {
        {"past the bound mid-line", "ab\ncd\n", "ef\ngh\n", 8, "ab\ncd\nef", {"ab", "cd"}, true},
        {"past the bound at a line's end", "ab\n", "cd\nef", 6, "ab\ncd\n", {"ab", "cd"}, true},
        {"opened at the bound, one byte more", "abcd", "e", 4, "abcd", {}, true},
        {"empty with no room", "", "x", 0, "", {}, true},
        {"up to the bound exactly", "ab\n", "cd\n", 6, "ab\ncd\n", {"ab", "cd"}, false},
        {"within the bound", "ab\n", "c", 100, "ab\nc", {"ab", "c"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = c.first + c.appended;
        for (const bool byLine : {false, true}) {
            SCOPED_TRACE(byLine ? "ReadLine" : "fread");
            PutBytes(path, c.first);
            std::FILE* file = nullptr;
            std::string error;
            ASSERT_EQ(recomp::OpenForReading(path.string(), file, error, c.bound), ReadStatus::Read) << error;
            Append(path, c.appended);
            errno = 0;
            if (byLine) {
                std::vector<std::string> lines;
                std::string line;
                while (recomp::ReadLine(file, line)) lines.push_back(line);
                EXPECT_EQ(lines, c.lines);
            } else {
                std::string read(whole.size() + 16, '\0');
                read.resize(std::fread(read.data(), 1, read.size(), file));
                EXPECT_EQ(read, c.read);
            }
            EXPECT_EQ(std::ferror(file) != 0, c.past);
            if (c.past) {
                EXPECT_EQ(errno, EFBIG);
                errno = 0;
                EXPECT_NE(fseeko(file, 0, SEEK_END), 0);
                EXPECT_EQ(errno, EFBIG);
            } else {
                EXPECT_TRUE(std::feof(file));
                ASSERT_EQ(fseeko(file, 0, SEEK_END), 0);
                EXPECT_EQ(ftello(file), off_t(whole.size()));
            }
            std::fclose(file);
        }
    }
}

// What the zip reader and the music decoders do with the stream: seek about
// and read. A seek may go anywhere; what is read stops at the bound all the same.
TEST(FileReader, SeeksOnAGrownFileStopAtTheBound) {
    TempFolder folder;
    const auto path = folder / "seeking";
    PutBytes(path, "0123456789");
    std::FILE* file = nullptr;
    std::string error;
    ASSERT_EQ(recomp::OpenForReading(path.string(), file, error, 12), ReadStatus::Read) << error;
    char bytes[16] = {};
    ASSERT_EQ(fseeko(file, -4, SEEK_END), 0);
    EXPECT_EQ(ftello(file), 6);
    ASSERT_EQ(std::fread(bytes, 1, 2, file), 2u);
    EXPECT_EQ(std::string(bytes, 2), "67");
    ASSERT_EQ(fseeko(file, 1, SEEK_CUR), 0);
    EXPECT_EQ(ftello(file), 9);
    EXPECT_NE(fseeko(file, -10, SEEK_CUR), 0);  // before the start

    Append(path, "abcdef");
    ASSERT_EQ(fseeko(file, 8, SEEK_SET), 0);
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 4u);
    EXPECT_EQ(std::string(bytes, 4), "89ab");
    EXPECT_TRUE(std::ferror(file));
    // Past the bound: nothing, and the same error.
    std::clearerr(file);
    ASSERT_EQ(fseeko(file, 14, SEEK_SET), 0);
    errno = 0;
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 0u);
    EXPECT_TRUE(std::ferror(file));
    EXPECT_EQ(errno, EFBIG);
    std::fclose(file);
}

// Every kind of file, one byte past its bound (a sparse file, so that the
// test costs nothing): refused at once, before a byte is read.
TEST(FileReader, EveryKindHasABound) {
    NoWaiting guard;
    TempFolder folder;
    // Every kind there is, whether the table has its row or not.
    for (int k = 0; k < int(recomp::FileKind::Count); ++k) {
        const recomp::FileBound b{recomp::FileKind(k), recomp::BoundOf(recomp::FileKind(k))};
        SCOPED_TRACE(k);
        ASSERT_GT(b.bytes, 0u);
        EXPECT_LE(b.bytes, uint64_t(4) << 30);
        const std::string path = (folder / "big").string();
        PutBytes(path, "");
        ASSERT_EQ(truncate(path.c_str(), off_t(b.bytes + 1)), 0);
        std::string bytes, error;
        EXPECT_EQ(recomp::ReadWholeFile(path, bytes, error, b.kind), ReadStatus::TooLarge);
        EXPECT_EQ(error, path + ": larger than " + std::to_string(b.bytes) + " bytes");
        std::FILE* file = nullptr;
        recomp::FileIdentity identity;
        EXPECT_EQ(recomp::OpenForReading(path, file, error, b.kind, &identity), ReadStatus::TooLarge);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(identity.size, b.bytes + 1);  // told apart all the same, for a caller that sets it aside
        EXPECT_TRUE(recomp::SameFile(path, identity));
    }
    // 20 GB, far past every bound.
    const std::string huge = (folder / "huge").string();
    PutBytes(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), off_t(20) << 30), 0);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(recomp::ReadWholeFile(huge, bytes, error, recomp::FileKind::Music), ReadStatus::TooLarge);
}

TEST(FileReader, IdentityTellsWhichFileWasRead) {
    TempFolder folder;
    const std::string path = (folder / "f").string();
    PutBytes(path, "first");
    std::string bytes, error;
    recomp::FileIdentity identity;
    ASSERT_EQ(recomp::ReadWholeFile(path, bytes, error, 100, &identity), ReadStatus::Read);
    EXPECT_EQ(identity.size, 5u);
    EXPECT_TRUE(recomp::SameFile(path, identity));
    PutBytes(path, "other");  // a new file under the same name
    EXPECT_FALSE(recomp::SameFile(path, identity));
}

TEST(FileReader, MessagesStayOnOneLine) {
    TempFolder folder;
    const std::string odd = (folder / "a\nb\x1b").string();
    std::string bytes, error;
    EXPECT_EQ(recomp::ReadWholeFile(odd, bytes, error, 100), ReadStatus::Missing);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("a\\nb\\x1b: No such file"), std::string::npos) << error;
    EXPECT_LT(recomp::ShownPath(std::string(5000, 'x')).size(), 500u);
    // Cut at a character boundary: 2-byte characters across the cut.
    std::string accents;
    for (int i = 0; i < 1000; ++i) accents += "\xc3\xa9";
    const std::string cut = recomp::ShownPath("x" + accents);
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ((cut.size() - 1 - 3) % 2, 0u) << "half a character left before the cut";
}

// What a terminal would act on, or cannot show as a character, is escaped;
// every other character passes as it is.
TEST(FileReader, ShownPathEscapesWhatATerminalWouldActOn) {
    const struct {
        std::string path, shown;
    } cases[] = {
        {"", "''"},
        {"a\nb\x1b[2J", "a\\nb\\x1b[2J"},
        {"del\x7f", "del\\x7f"},
        {"next\xc2\x85line", "next\\u0085line"},
        {"\xc2\x9b" "31m", "\\u009b31m"},
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
        {"evil\xe2\x80\xaegpj.zip", "evil\\u202egpj.zip"},
        {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f", "\\u2066x\\u2069\\u200f"},
        // The Arabic letter mark turns the direction too; its neighbour, the
        // Arabic semicolon, is a character like any other.
        {"\xd8\x9c" "gpj.zip\xd8\x9b", "\\u061cgpj.zip\xd8\x9b"},
        {"stray\xff", "stray\\xff"},
        {"cut short \xc3", "cut short \\xc3"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
        {"lone continuation \x80", "lone continuation \\x80"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae no\xc2\xa0" "break",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae no\xc2\xa0" "break"},
    };
    for (const auto& c : cases) EXPECT_EQ(recomp::ShownPath(c.path), c.shown) << c.shown;
}

TEST(FileReader, LinesWholeHoweverLong) {
    TempFolder folder;
    const std::string longLine(100000, 'L');
    PutBytes(folder / "lines", "one\r\n\n" + longLine + "\n" + std::string("nul\0inside", 10) + "\nlast without end");
    std::FILE* file = nullptr;
    std::string error;
    ASSERT_EQ(recomp::OpenForReading((folder / "lines").string(), file, error, 1 << 20), ReadStatus::Read) << error;
    std::string line;
    bool cut = true;
    ASSERT_TRUE(recomp::ReadLine(file, line, {.keep = 8}, cut));
    EXPECT_EQ(line, "one\r");
    EXPECT_FALSE(cut);
    ASSERT_TRUE(recomp::ReadLine(file, line, {.keep = 8}, cut));
    EXPECT_EQ(line, "");
    // Kept in part, but read to its end: the next line starts where it should.
    ASSERT_TRUE(recomp::ReadLine(file, line, {.keep = 8}, cut));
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

// Every text reader's one loop: lines as the rules end them; a line the
// reader cannot take ends the read, said with its number and text; a read
// that fails part way, or a file grown past its bound while read, gives the
// stream's reason and is never taken for the whole file.
TEST(FileReader, ReadLinesTellsAWholeFileFromAnythingLess) {
    TempFolder folder;
    const auto path = folder / "lines.txt";
    const std::string shown = path.string();
    struct Case {
        const char* name;
        std::string bytes;
        recomp::LineRules rules;
        std::string refused;  // the line the reader cannot take, "" for none
        std::string grows;    // appended once the first line is read
        uint64_t bound;
        ReadStatus status;
        std::vector<std::string> taken;
        std::string why;  // the error after "PATH: ", "" for none
    };
    const Case cases[] = {
        {"lines as they end", "a\r\nb\n\nc", {}, "", "", 100, ReadStatus::Read, {"a\r", "b", "", "c"}, ""},
        {"a lone CR ends one too", "a\r\nb\rc\r\r\nd\r", {.loneCrEnds = true}, "", "", 100, ReadStatus::Read,
         {"a", "b", "c", "", "d"}, ""},
        {"kept in part", "abcdef\nx\n", {.keep = 3}, "", "", 100, ReadStatus::Read, {"abc", "x"}, ""},
        {"a line not taken", "00A\nbad line\n00B\n", {}, "bad line", "", 100, ReadStatus::Refused, {"00A", "bad line"},
         "line 2 is not an address: bad line"},
        {"not taken, shown escaped and cut", "\x89PNG\r\n\x1a\n" + std::string(100, 'x') + "\n", {},
         "\x89PNG\r", "", 1000, ReadStatus::Refused, {"\x89PNG\r"}, "line 1 is not an address: \\x89PNG\\r"},
        {"grown past the bound", "ab\ncd\n", {}, "", "efgh\nijkl\n", 10, ReadStatus::TooLarge, {"ab", "cd"},
         "larger than 10 bytes"},
        {"grown within it", "ab\n", {}, "", "cd", 10, ReadStatus::Read, {"ab", "cd"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutBytes(path, c.bytes);
        std::vector<std::string> taken;
        const auto take = [&](const recomp::TextLine& line) -> const char* {
            taken.push_back(line.text);
            EXPECT_EQ(line.number, taken.size());
            if (line.number == 1 && !c.grows.empty()) Append(path, c.grows);
            return !c.refused.empty() && line.text == c.refused ? "an address" : nullptr;
        };
        std::string error;
        EXPECT_EQ(recomp::ReadLines(path.string(), error, c.bound, take, c.rules), c.status);
        EXPECT_EQ(taken, c.taken);
        if (c.why.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, shown + ": " + c.why);
        }
    }
    const auto none = [](const recomp::TextLine&) -> const char* { return nullptr; };
    std::string error;
    EXPECT_EQ(recomp::ReadLines((folder / "missing").string(), error, 10, none), ReadStatus::Missing);
    // A file of the system's whose every read fails: the system's reason.
    EXPECT_EQ(recomp::ReadLines("/proc/self/mem", error, 10, none), ReadStatus::Refused);
    EXPECT_EQ(error, "/proc/self/mem: Input/output error");
}

TEST(FileReader, TextIsWhatAPlayerTypesOrAProgramWrites) {
    const struct {
        std::string bytes;
        bool text;
    } cases[] = {
        {"", true},
        {"[features]\r\n\tkey = value\f\v\n", true},
        {"caf\xc3\xa9 \xe9t\xe9 \xff", true},  // UTF-8, Latin-1: still text
        {"esc\x1b[2J del\x7f \x01", true},      // junk a player left in a line
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {std::string("a\0b", 3), false},
        {std::string("\xff\xfe[\0f\0", 6), false},  // UTF-16
    };
    for (const auto& c : cases) EXPECT_EQ(recomp::IsText(c.bytes), c.text) << recomp::ShownPath(c.bytes);
    EXPECT_EQ(recomp::FirstLineNotText("s.ini", std::string("[a]\nk=v\nbad\0\x01\n", 14)),
              "s.ini: line 3 is not text: bad\\x00\\x01");
    EXPECT_EQ(recomp::FirstLineNotText("s.ini", "[a]\nk=v\n"), "");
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
