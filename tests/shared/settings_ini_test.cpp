/*
 * Drives recomp::Ini through real files in temporary folders: bytes are put on disk, loaded, read
 * with get, changed with set, saved, and the bytes on disk compared. The Ini keeps the file as a
 * list of lines, which some tests read or fill directly to see what load and set did to them. A
 * table covers the format's edge cases; separate tests cover refused input, missing or unreadable
 * files, failed saves and the size bound. The last two tests check the line and number parsers on
 * their own, without a file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "shared/file_writer.h"
#include "shared/settings.h"
#include "tests/shared/temp_folder.h"

namespace {

using brmark_test::PutBytes;
using brmark_test::ReadBytes;
using brmark_test::TempFolder;

// The value is what get must return. A key that is not there reads as "", so an expected "" cannot
// tell a missing key from an empty value.
struct Get {
    std::string section, key, value;
};
// A value that ReadsBackAsValue turns down may stand here too: the set is then expected to return
// false, and the saved bytes must show no trace of it.
struct Set {
    std::string section, key, value;
};
// With no sets the case still saves, so the saved bytes then show what loading and saving alone
// change: line ends, a missing last line feed, a leading byte-order mark.
struct IniCase {
    const char* name;
    std::string file;        // bytes on disk before loading
    std::vector<Get> gets;   // checked after loading
    std::vector<Set> sets;   // applied in order, then saved
    std::string saved;       // bytes on disk after saving
};

// Where a new key lands is the least obvious rule: after the last line of the last section of that
// name, blank lines included. In "duplicate sections" b is found and replaced in the second
// [features], while c, found in neither, goes below that section's blank line, just before
// [gamepad1]. A section that does not exist is appended, with one blank line before it unless the
// file is empty or already ends in one. Lines ahead of the first section belong to the section
// named "", the same one that "[]" opens.
const IniCase kIniCases[] = {
    {"crlf in, lf out", "[features]\r\npreset=pure\r\n", {{"features", "preset", "pure"}}, {},
     "[features]\npreset=pure\n"},
    {"one carriage return removed", "k=v\r\r\n", {{"", "k", "v"}}, {}, "k=v\r\n"},
    {"last line without line feed", "[a]\nk=v", {{"a", "k", "v"}}, {}, "[a]\nk=v\n"},
    {"blanks around key and value",
     "[features]\n  run_ahead \t=  2 frames = x \t\n",
     {{"features", "run_ahead", "2 frames = x"}},
     {},
     "[features]\n  run_ahead \t=  2 frames = x \t\n"},
    {"blanks inside brackets", " [  features ]\t\nk=v\n", {{"features", "k", "v"}}, {}, " [  features ]\t\nk=v\n"},
    {"bracketed name with a comment opens nothing",
     "[features]\na=1\n[other] ; note\nb=2\n",
     {{"features", "b", "2"}, {"other", "b", ""}},
     {{"other", "c", "3"}},
     "[features]\na=1\n[other] ; note\nb=2\n\n[other]\nc=3\n"},
    {"comment lines never match",
     "[features]\n;run_ahead=1\n  #run_ahead=2\n",
     {{"features", "run_ahead", ""}},
     {{"features", "run_ahead", "1"}},
     "[features]\n;run_ahead=1\n  #run_ahead=2\nrun_ahead=1\n"},
    {"a comment sign after the equals belongs to the value", "[a]\nk= x ; y\n", {{"a", "k", "x ; y"}}, {},
     "[a]\nk= x ; y\n"},
    {"duplicate keys: first read, first replaced",
     "[features]\nk=1\nk=2\n",
     {{"features", "k", "1"}},
     {{"features", "k", "3"}},
     "[features]\nk=3\nk=2\n"},
    {"duplicate sections",
     "[features]\na=1\n[keyboard1]\nx=1\n[features]\nb=2\n\n[gamepad1]\ny=1\n",
     {{"features", "b", "2"}, {"features", "a", "1"}},
     {{"features", "b", "5"}, {"features", "c", "3"}},
     "[features]\na=1\n[keyboard1]\nx=1\n[features]\nb=5\n\nc=3\n[gamepad1]\ny=1\n"},
    {"new key goes in front of the following section",
     "[features]\npreset=pure\n\n[keyboard1]\n",
     {},
     {{"features", "run_ahead", "1"}},
     "[features]\npreset=pure\n\nrun_ahead=1\n[keyboard1]\n"},
    {"bare section gets its key right after it", "[features]\n[keyboard1]\n", {}, {{"features", "preset", "custom"}},
     "[features]\npreset=custom\n[keyboard1]\n"},
    {"appended section after one blank line", "[keyboard1]\nup=W\n", {}, {{"features", "preset", "pure"}},
     "[keyboard1]\nup=W\n\n[features]\npreset=pure\n"},
    {"no second blank line when the last is blank", "[keyboard1]\nup=W\n\n", {}, {{"features", "preset", "pure"}},
     "[keyboard1]\nup=W\n\n[features]\npreset=pure\n"},
    {"empty ini", "", {{"features", "preset", ""}}, {{"features", "preset", "pure"}}, "[features]\npreset=pure\n"},
    {"a leading byte-order mark is nothing; the save keeps the rest",
     "\xEF\xBB\xBF[features]\r\npreset=enhanced\n; mine\n",
     {{"features", "preset", "enhanced"}},
     {{"features", "preset", "custom"}},
     "[features]\npreset=custom\n; mine\n"},
    {"marks repeated at the start, and one further in that stays",
     "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nk=1\n\xEF\xBB\xBF[b]\nk=2\n",
     {{"a", "k", "1"}, {"b", "k", ""}},
     {},
     "[a]\nk=1\n\xEF\xBB\xBF[b]\nk=2\n"},
    {"a mark alone", "\xEF\xBB\xBF", {{"", "k", ""}}, {{"a", "k", "1"}}, "[a]\nk=1\n"},
    {"keys and names are case-sensitive", "[features]\npreset=pure\n",
     {{"features", "Preset", ""}, {"Features", "preset", ""}}, {}, "[features]\npreset=pure\n"},
    {"the empty section", "k=0\n[]\nj=1\n[a]\nj=2\n", {{"", "k", "0"}, {"", "j", "1"}}, {{"", "m", "4"}},
     "k=0\n[]\nj=1\nm=4\n[a]\nj=2\n"},
    {"equals sign inside brackets names the section", "[a=b]\nk=1\n", {{"a=b", "k", "1"}, {"", "a", ""}}, {},
     "[a=b]\nk=1\n"},
    {"empty key", "[a]\n=5\n", {{"a", "", "5"}}, {}, "[a]\n=5\n"},
    // A value is read back trimmed: one with a blank at an end is refused.
    {"keys are written exactly as passed; a value with blanks at its ends is not", "", {},
     {{"s", "k", "  x  "}, {"s", " j ", "1"}, {"s", "m", "a  b"}}, "[s]\n j =1\nm=a  b\n"},
};

// The cases share one folder and one file name, so each writes its own bytes before it loads.
TEST(Ini, EdgeCases) {
    TempFolder folder;
    for (const IniCase& c : kIniCases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "settings.ini";
        PutBytes(path, c.file);
        recomp::Ini ini(path);
        ASSERT_TRUE(ini.load());
        for (const Get& g : c.gets) EXPECT_EQ(ini.get(g.section, g.key), g.value) << g.section << "/" << g.key;
        // The return value is checked against the value alone, so a case in this table must not
        // use a section or key that set refuses. " j " is accepted, blanks and all.
        for (const Set& s : c.sets) EXPECT_EQ(ini.set(s.section, s.key, s.value), recomp::ReadsBackAsValue(s.value));
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(ReadBytes(path), c.saved);
        // What was set reads back after a fresh load.
        recomp::Ini again(path);
        // A second Ini, so that the values come from the bytes on disk and not from the lines the
        // first one still holds. The sets are checked against the final file: a case that set one
        // key twice to different values would fail on the first of them.
        ASSERT_TRUE(again.load());
        for (const Set& s : c.sets) {
            // A key passed with blanks around it is never found again: the
            // file's keys are trimmed, the caller's compared as passed.
            const std::string expected =
                s.key == recomp::Trimmed(s.key) && recomp::ReadsBackAsValue(s.value) ? std::string(s.value) : "";
            EXPECT_EQ(again.get(s.section, s.key), expected) << s.key;
        }
    }
}

// A section, key or value holding a line break or another control byte
// would put lines of its own making into the file, and a value with a blank
// at an end would read back as another: set refuses it, says so, and the
// lines stay as they were.
TEST(Ini, ControlBytesAreRefused) {
    using namespace std::string_view_literals;
    // These are string views because of the value with a zero byte: its sv suffix keeps the full
    // length. As a plain C string it would end at "nul", which is an acceptable value, and the set
    // would succeed.
    const struct {
        std::string_view section, key, value;
    } cases[] = {
        {"a", "k", "1\nj=2"},          {"a", "k", "1\r[b]"},  {"a", "k\n[b]\nj", "1"},
        {"a\n", "k", "1"},             {"a", "k", "tab\there"}, {"a", "k", "nul\0byte"sv},
        {"a", "k", "del\x7f"},         {"a", "\x1b[31mk", "1"}, {"a", "k", " 1"},
        {"a", "k", "1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key) + "/" + std::string(c.value));
        recomp::Ini ini("s.ini");
        // The lines are given directly and nothing is loaded or saved, so "s.ini" is only a name.
        // Most cases name the existing key k in [a], so a set that went through would show as a
        // changed k=0 line.
        ini.lines = {"[a]", "k=0"};
        EXPECT_FALSE(ini.set(c.section, c.key, c.value));
        EXPECT_EQ(ini.lines, (std::vector<std::string>{"[a]", "k=0"}));
    }
}

// The launcher writes comments, four binding sections and whatever spacing
// the player left; one change must touch one line and nothing else.
TEST(Ini, LauncherFileChangesInExactlyOneLine) {
    // run_ahead stands both in [features] and in [gamepad2], whose header has blanks around and
    // inside its brackets. A set that ignored sections, or missed that header, would be caught by
    // the checks at the end.
    const std::string file =
        "; Brawlmark settings\n"
        "# edited by hand too\n"
        "\n"
        "[features]\n"
        "preset = custom\n"
        "  run_ahead\t= 1  \n"
        "display_crt=2\n"
        "interface_language=0\n"
        "\n"
        "[keyboard1]\n"
        "up = W\n"
        "down=S\n"
        "; light punch\n"
        "lp=U\n"
        "[keyboard2]\n"
        "up=Up\n"
        "\n"
        "[gamepad1]\n"
        "lp=X\n"
        "  [ gamepad2 ]  \n"
        "lp=Y\n"
        "run_ahead=7\n";
    TempFolder folder;
    const auto path = folder / "settings.ini";
    PutBytes(path, file);
    recomp::Ini ini(path);
    ASSERT_TRUE(ini.load());
    // Copied after the load and before the set, so the comparison below starts from the lines as
    // the player left them.
    const std::vector<std::string> before = ini.lines;
    ini.set("features", "run_ahead", "2");
    std::string error;
    ASSERT_TRUE(ini.save(error)) << error;

    recomp::Ini after(path);
    ASSERT_TRUE(after.load());
    // This must stop the test when it fails, as the loop below indexes both lists by the length of
    // the first.
    ASSERT_EQ(after.lines.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); ++i) {
        if (after.lines[i] != before[i]) changed.push_back(i);
    }
    ASSERT_EQ(changed.size(), 1u);
    // The whole line is written anew as key=value, so the blanks and the tab the player had on it
    // are gone. Only the changed line loses its spacing.
    EXPECT_EQ(after.lines[changed[0]], "run_ahead=2");
    EXPECT_EQ(before[changed[0]], "  run_ahead\t= 1  ");
    EXPECT_EQ(after.get("gamepad2", "run_ahead"), "7");
}

// A file that does not exist, even one whose folder is missing too, loads as an empty set of lines
// and counts as success. One that exists but cannot be read is a failure. In both cases lines from
// before the load are dropped, which the "stale" entry shows.
TEST(Ini, LoadTellsMissingFromUnreadable) {
    TempFolder folder;
    recomp::Ini missing(folder / "none" / "settings.ini");
    missing.lines = {"stale"};
    std::string error;
    EXPECT_TRUE(missing.load(error));
    EXPECT_TRUE(missing.lines.empty());

    // As root nothing is unreadable by permission; a folder in the file's
    // place cannot be read as one.
    std::filesystem::create_directories(folder / "settings.ini");
    recomp::Ini folderIni(folder / "settings.ini");
    folderIni.lines = {"stale"};
    EXPECT_FALSE(folderIni.load(error));
    EXPECT_TRUE(folderIni.lines.empty());
    EXPECT_NE(error.find("settings.ini"), std::string::npos) << error;

    // The link's relative target is looked up in the link's own folder, so it points at itself and
    // can never be resolved. That must count as unreadable, not as missing.
    std::filesystem::create_symlink("loop.ini", folder / "loop.ini");
    recomp::Ini loop(folder / "loop.ini");
    // The message from the folder case is still in here; left in place, it would satisfy the check
    // for a non-empty error below.
    error.clear();
    EXPECT_FALSE(loop.load(error));
    EXPECT_FALSE(error.empty());
}

// The load succeeds although neither folder exists, and the save then makes both. The section is
// the first thing in the file, so no blank line precedes it.
TEST(Ini, SaveCreatesMissingFolders) {
    TempFolder folder;
    const auto path = folder / "a" / "b" / "settings.ini";
    recomp::Ini ini(path);
    ASSERT_TRUE(ini.load());
    ini.set("features", "preset", "pure");
    std::string error;
    ASSERT_TRUE(ini.save(error)) << error;
    EXPECT_EQ(ReadBytes(path), "[features]\npreset=pure\n");
}

// A failed save returns false and leaves the old file byte for byte, with no
// temporary file beside it.
TEST(Ini, FailedSaveKeepsTheOldFile) {
    // The carriage returns matter: loading strips them and saving writes bare line feeds, so even
    // a save that changed no setting would differ from these bytes.
    const std::string old = "[features]\r\npreset=enhanced\r\n[keyboard1]\r\nup=W\r\n";
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::string file;
        // Makes the save fail. It runs after the load and the set, so the Ini has already taken in
        // a good file. Being a plain function pointer, it takes only lambdas without captures, and
        // the path is its only input.
        void (*block)(const fs::path& file);
        bool noRoomForTemporaries = false;
    };
    const Case cases[] = {
        {"no room for the temporary file", "settings.ini", [](const fs::path&) {}, true},
        {"the target is a folder", "settings.ini",
         [](const fs::path& file) {
             // The file has to go first, since a folder cannot be created where a regular file
             // stands.
             fs::remove(file);
             fs::create_directories(file / "inside");
         }},
        {"the player made it read-only", "settings.ini",
         [](const fs::path& file) {
             // Renaming a new file over this one needs write permission on the folder, not on the
             // file, so these bits alone would not stop a replacement. The save has to respect
             // them itself.
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / c.file;
        std::ofstream(path, std::ios::binary) << old;
        recomp::Ini ini(path);
        ASSERT_TRUE(ini.load());
        ini.set("features", "preset", "custom");
        c.block(path);
        // Counted after the block has run, because the block may itself change what is in the
        // folder. Any difference after the save is then the save's doing.
        const size_t entries = brmark_test::CountEntries(folder.path());
        // Engaged only for the case that asks for it, and held until the end of the loop's round,
        // so it covers the save. It is declared after the folder and is therefore destroyed before
        // it.
        std::optional<brmark_test::NoRoomForTemporaries> noRoom;
        if (c.noRoomForTemporaries) noRoom.emplace();
        std::string error;
        EXPECT_FALSE(ini.save(error));
        EXPECT_FALSE(error.empty());
        // In the case where a folder took the file's place there are no old bytes left to compare.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(ReadBytes(path), old);
        }
        EXPECT_EQ(brmark_test::CountEntries(folder.path()), entries);
        EXPECT_EQ(ini.get("features", "preset"), "custom");  // kept for another try
    }
}

// Lines a player may type, however odd, load and save back as they were; a
// file that is no text at all (a picture, a movie, UTF-16) is not loaded,
// so no caller saves over it.
TEST(Ini, WhatIsNoTextIsNoSettingsFile) {
    // The byte strings with zeros in them carry an explicit length, which must be changed along
    // with the text: 16 for the picture is 8 bytes up to its second line feed, then three zeros, a
    // carriage return and "IHDR". Its second line, a lone control byte, passes, and the third,
    // with the zeros, is the one reported. The stray lines hold control bytes and bytes above 0x7f
    // but no zero, and they load.
    const struct {
        const char* name;
        std::string bytes;
        int badLine;  // 0: loads and saves back the same
        // The offending line as the error message spells it: control bytes and bytes above 0x7f as
        // \xNN, a carriage return as \r, and without the line feed that ends it.
        std::string shown;
    } cases[] = {
        {"stray lines",
         "[features]\nno equals sign\n  \t\n= empty key\n[\nk=v\f\vtail\nLatin-1 \xe9\n\xff\x01junk\x1b\n", 0, ""},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 3, "\\x00\\x00\\x00\\rIHDR"},
        {"text, then bytes", std::string("[features]\npreset=pure\n\x7f" "ELF\x02\x01\x01\0\0\n", 33), 3,
         "\\x7fELF\\x02\\x01\\x01\\x00\\x00"},
        {"UTF-16", std::string("\xff\xfe[\0f\0]\0\n\0", 10), 1, "\\xff\\xfe[\\x00f\\x00]\\x00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "settings.ini";
        const std::string& bytes = c.bytes;
        PutBytes(path, bytes);
        recomp::Ini ini(path);
        std::string error;
        if (c.badLine == 0) {
            ASSERT_TRUE(ini.load(error)) << error;
            ASSERT_TRUE(ini.save(error)) << error;
            EXPECT_EQ(ReadBytes(path), bytes);
            continue;
        }
        EXPECT_FALSE(ini.load(error));
        EXPECT_TRUE(ini.lines.empty());
        EXPECT_EQ(error, "cannot read " + path.string() + ": line " + std::to_string(c.badLine) +
                             " is not text: " + c.shown);
        // The refused load must not have touched the file either.
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

// A save that would make the file larger than its reader takes is not
// made: the next load would refuse the file and lose every setting in it.
TEST(Ini, SaveStaysWithinTheBoundItsLoadHolds) {
    constexpr uint64_t kBound = 16777216;
    // The error text expected below spells the number out, so a changed bound should stop the test
    // here first.
    ASSERT_EQ(recomp::BoundOf(recomp::FileKind::Settings), kBound);
    // "[features]\n", a comment line, then the 14 bytes of "preset=custom\n".
    for (const uint64_t after : {kBound, kBound + 1}) {
        SCOPED_TRACE(after);
        TempFolder folder;
        const auto path = folder / "settings.ini";
        // The old file is 14 bytes short of the wanted size: 11 for the section line, 2 for the
        // comment sign and line feed, and the filling. For the bound itself that is 16777202
        // bytes, and for one more 16777203, so both old files load and only the save can go over.
        const std::string old = "[features]\n#" + std::string(size_t(after - 11 - 2 - 14), 'x') + "\n";
        PutBytes(path, old);
        recomp::Ini ini(path);
        std::string error;
        ASSERT_TRUE(ini.load(error)) << error;
        ini.set("features", "preset", "custom");
        const bool saved = ini.save(error);
        // Whether the save went through or was refused, only settings.ini may be left in the
        // folder.
        EXPECT_EQ(brmark_test::CountEntries(folder.path()), 1u);
        if (after == kBound) {
            ASSERT_TRUE(saved) << error;
            recomp::Ini again(path);
            ASSERT_TRUE(again.load(error)) << error;
            EXPECT_EQ(again.get("features", "preset"), "custom");
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, "cannot write " + path.string() + ": it would be larger than 16777216 bytes");
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 16 MB each.
        EXPECT_TRUE(ReadBytes(path) == old);
    }
}

// The parent of the path is a regular file, so no folder can be made there. The save must fail and
// leave that file's content alone.
TEST(Ini, SaveIntoAFileInPlaceOfAFolderFails) {
    TempFolder folder;
    PutBytes(folder / "notafolder", "x");
    recomp::Ini ini(folder / "notafolder" / "settings.ini");
    ini.set("a", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(ReadBytes(folder / "notafolder"), "x");
}

TEST(Ini, LineClassification) {
    // The parsers hand their results back as views. The inputs here are string literals, which
    // last for the whole program, so a view into one stays valid after the call.
    std::string_view name, key, value;
    EXPECT_EQ(recomp::Trimmed(" \t\r x y \r\t "), "x y");
    EXPECT_EQ(recomp::Trimmed("\v x \f"), "\v x \f");  // only space, tab and CR are blank
    EXPECT_EQ(recomp::Trimmed("\xC2\xA0x"), "\xC2\xA0x");
    EXPECT_TRUE(recomp::SectionLine("[]", name));
    EXPECT_EQ(name, "");
    // One bracket cannot serve as both the opening and the closing one: "[]" is the shortest
    // section line.
    EXPECT_FALSE(recomp::SectionLine("[", name));
    EXPECT_FALSE(recomp::SectionLine("]", name));
    EXPECT_TRUE(recomp::SectionLine("\t[ a b ]\r", name));
    EXPECT_EQ(name, "a b");
    EXPECT_FALSE(recomp::KeyLine("   ", key, value));
    EXPECT_FALSE(recomp::KeyLine("no equals", key, value));
    // The line has an equals sign, but its first character after the blanks makes it a comment.
    EXPECT_FALSE(recomp::KeyLine(" ;k=v", key, value));
    // The split is at the first equals sign, so a value may contain more of them while a key
    // cannot.
    EXPECT_TRUE(recomp::KeyLine("= v=w ", key, value));
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "v=w");
}

TEST(Ini, NumbersSaturateAtTheLimits) {
    struct Case {
        const char* text;
        int value;
    };
    // Reading skips leading white space, here also \v, \f and \n, which Trimmed does not count as
    // blank. It then takes an optional sign and decimal digits, and stops at the first other
    // character: "  -12x" gives -12. Without digits the result is 0, and leading zeros do not mean
    // octal. Out of range, the nearest limit is returned.
    const Case ints[] = {
        {"", 0},           {"5", 5},
        {"  -12x", -12},   {"+7", 7},
        {"\v\f\n 3", 3},   {"abc", 0},
        {"-", 0},          {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN}, {"00012", 12},
    };
    for (const Case& c : ints) EXPECT_EQ(recomp::ReadInt(c.text), c.value) << c.text;

    struct UCase {
        const char* text;
        uint32_t value;
    };
    // A negative number reads as 0 and does not wrap round to 4294967291. The longest one is ten
    // times 2 to the 64th, so a 64-bit sum that wrapped would come out as 0. The limit has to be
    // checked while the digits are added up, not afterwards.
    const UCase unsigneds[] = {
        {"0", 0}, {"12ab", 12}, {"ab", 0}, {"-5", 0}, {" 7", 7},
        {"4294967295", UINT32_MAX}, {"4294967296", UINT32_MAX}, {"184467440737095516160", UINT32_MAX},
    };
    for (const UCase& c : unsigneds) EXPECT_EQ(recomp::ReadUnsigned(c.text), c.value) << c.text;
}

}  // namespace
