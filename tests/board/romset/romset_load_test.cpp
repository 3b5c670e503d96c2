#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "tests/board/parsed_list.h"
#include "tests/board/romset/romset_fixture.h"

namespace arcrun {
namespace {

using testing::Bytes;
using testing::Crc;
using testing::Hex;
using testing::Join;
using testing::MakeZip;
using testing::Member;
using testing::Pattern;
using testing::Swapped;
using testing::TempDir;

// The graphics image as the board expects it, built from the layout rules
// directly: zero bytes, then per group of four 8-byte slices of one word of
// each file, then every whole 2 MB block with its unit index rotated right
// by one bit.
Bytes ExpectedGraphics(size_t start, const std::vector<Bytes>& files) {
    Bytes img(start, 0);
    for (size_t g = 0; g + 4 <= files.size(); g += 4) {
        const size_t size = files[g].size();
        for (size_t k = 0; k < size / 2; ++k)
            for (size_t f = 0; f < 4; ++f) {
                img.push_back(files[g + f][2 * k]);
                img.push_back(files[g + f][2 * k + 1]);
            }
        if (size % 2) img.insert(img.end(), 4, 0);
    }
    const size_t block = 0x200000, units = block / 8, bits = 18;
    Bytes out = img;
    for (size_t b = 0; b + block <= img.size(); b += block)
        for (size_t i = 0; i < units; ++i) {
            const size_t to = (i >> 1) | ((i & 1) << (bits - 1));
            std::copy_n(img.begin() + b + 8 * i, 8, out.begin() + b + 8 * to);
        }
    return out;
}

// A small set with every role, odd sizes where they matter.
struct SmallSet {
    std::map<std::string, Bytes> files{
        {"p1", Pattern(101, 1)}, {"p2", Pattern(64, 2)}, {"g1", Pattern(40, 3)},
        {"g2", Pattern(40, 4)},  {"g3", Pattern(40, 5)}, {"g4", Pattern(40, 6)},
        {"a1", Pattern(33, 7)},  {"s1", Pattern(51, 8)}, {"s2", Pattern(6, 9)},
    };

    std::string Item(const std::string& n) { return n + ":" + Hex(Crc(files[n])) + " "; }

    RomList List() {
        return ParsedList((Item("p1") + Item("p2")).c_str(),
                            (Item("g1") + Item("g2") + Item("g3") + Item("g4")).c_str(),
                            Item("a1").c_str(), (Item("s1") + Item("s2")).c_str(), "brmark", "brmkp");
    }

    std::vector<Member> Members(std::initializer_list<const char*> names, bool deflate = true) {
        std::vector<Member> m;
        for (const char* n : names) m.push_back({n, files[n], deflate});
        return m;
    }

    void ExpectLoaded(const RomSet& set) {
        EXPECT_EQ(set.program, Join({Swapped(files["p1"]), Swapped(files["p2"])}));
        EXPECT_EQ(set.programFetch, set.program);
        EXPECT_EQ(set.graphics, ExpectedGraphics(0, {files["g1"], files["g2"], files["g3"], files["g4"]}));
        EXPECT_EQ(set.audio, files["a1"]);
        EXPECT_EQ(set.samples, Join({Swapped(files["s1"]), Swapped(files["s2"])}));
    }
};

const char* const kAll[] = {"p1", "p2", "g1", "g2", "g3", "g4", "a1", "s1", "s2"};

bool Load(const std::string& path, const RomList& list, RomSet& set, std::string& error) {
    error = "untouched";
    return LoadRomSet(path, list, set, error);
}

TEST(RomSetLoad, FromFolderOfLooseFiles) {
    TempDir dir;
    SmallSet s;
    for (const char* n : kAll) dir.Write(n, s.files[n]);
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path(), s.List(), set, error)) << error;
    EXPECT_EQ(error, "untouched");
    s.ExpectLoaded(set);
}

TEST(RomSetLoad, FromTheSetsZipStoredAndDeflated) {
    for (bool deflate : {false, true}) {
        TempDir dir;
        SmallSet s;
        std::vector<Member> m = s.Members({"p1", "p2", "g1", "g2", "g3", "g4", "a1", "s1", "s2"}, deflate);
        m[1].deflate = !deflate;  // one member of the other kind too
        dir.Write("brmark.zip", MakeZip(m));
        RomSet set;
        std::string error;
        ASSERT_TRUE(Load(dir.Path("brmark.zip"), s.List(), set, error)) << error;
        s.ExpectLoaded(set);
        // The folder holding the zip loads the same.
        RomSet viaFolder;
        ASSERT_TRUE(Load(dir.Path(), s.List(), viaFolder, error)) << error;
        s.ExpectLoaded(viaFolder);
    }
}

TEST(RomSetLoad, SplitOverOtherNamedZipSetZipAndParentZip) {
    TempDir dir;
    SmallSet s;
    dir.Write("mine.zip", MakeZip(s.Members({"p1", "g1"})));
    dir.Write("brmark.zip", MakeZip(s.Members({"p2", "g2", "g3"})));
    dir.Write("brmkp.zip", MakeZip(s.Members({"g4", "a1", "s1", "s2"})));
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("mine.zip"), s.List(), set, error)) << error;
    s.ExpectLoaded(set);

    // Without the parent zip the set is short of its files.
    std::filesystem::remove(dir.Path("brmkp.zip"));
    EXPECT_FALSE(Load(dir.Path("mine.zip"), s.List(), set, error));
    EXPECT_EQ(error, "the set has no g4 (it may be in the parent set's zip, which should be beside this one: "
                     "there is no zip at " + dir.Path("brmkp.zip") + ")");
}

TEST(RomSetLoad, FolderSearchesItsZipsBeforeLooseFiles) {
    TempDir dir;
    SmallSet s;
    dir.Write("brmark.zip", MakeZip(s.Members({"p1", "g1", "g2"})));
    dir.Write("brmkp.zip", MakeZip(s.Members({"g3", "g4"})));
    for (const char* n : {"p2", "a1", "s1", "s2"}) dir.Write(n, s.files[n]);
    // Loose copies of zipped files that would fail their check if read.
    dir.Write("p1", Bytes(7, 0xEE));
    dir.Write("g3", Bytes(3, 0xEE));
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path(), s.List(), set, error)) << error;
    s.ExpectLoaded(set);
}

TEST(RomSetLoad, SearchOrderDecidesBetweenEqualNames) {
    // Files listed without a CRC are found by name, the first place winning:
    // the named zip, then the set's zip, then the parent's.
    TempDir dir;
    const Bytes a = Pattern(8, 20), b = Pattern(8, 21), c = Pattern(8, 22);
    const RomList list = ParsedList("x y", "", "z", "", "brmark", "brmkp");
    dir.Write("mine.zip", MakeZip({{"x", a}}));
    dir.Write("brmark.zip", MakeZip({{"x", b}, {"y", b}, {"z", b}}));
    dir.Write("brmkp.zip", MakeZip({{"x", c}, {"y", c}, {"z", c}}));
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("mine.zip"), list, set, error)) << error;
    EXPECT_EQ(set.program, Join({Swapped(a), Swapped(b)}));
    EXPECT_EQ(set.audio, b);
    // The set's zip given itself is not searched twice, and wins as first.
    ASSERT_TRUE(Load(dir.Path("brmark.zip"), list, set, error)) << error;
    EXPECT_EQ(set.program, Join({Swapped(b), Swapped(b)}));
}

TEST(RomSetLoad, MatchByCrcUnderAnyNameOrByExactBaseName) {
    TempDir dir;
    const Bytes byCrc = Pattern(10, 30), byName = Pattern(10, 31), other = Pattern(10, 32);
    const std::string program = "anything:" + Hex(Crc(byCrc)) + " wanted";
    const RomList list = ParsedList(program.c_str(), "", "", "", "brmark", "");
    dir.Write("brmark.zip", MakeZip({{"sub/", {}, false},
                                     {"Wanted", other},          // case differs
                                     {"sub/renamed.bin", byCrc},  // found by CRC
                                     {"deep/er/wanted", byName}}));
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("brmark.zip"), list, set, error)) << error;
    EXPECT_EQ(set.program, Join({Swapped(byCrc), Swapped(byName)}));

    // A folder entry has an empty base name and matches no listed file.
    EXPECT_FALSE(Load(dir.Path("brmark.zip"), ParsedList("sub", "", "", "", "brmark", ""), set, error));
    EXPECT_EQ(error, "the set has no sub (it may be in the parent set's zip, which should be beside this one)");
}

TEST(RomSetLoad, FileWithoutCrcIsNeverVerified) {
    TempDir dir;
    const Bytes data = Pattern(12, 40);
    // Break the directory's CRC of the member: nothing compares it.
    testing::ZipLayout at;
    Bytes zip = MakeZip({{"f", data, false}}, "", &at);
    testing::Set32(zip, at.central[0] + 16, 0xDEADBEEF);
    dir.Write("brmark.zip", zip);
    dir.Write("loose/f", Pattern(12, 41));
    const RomList list = ParsedList("f", "", "", "", "brmark", "");
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("brmark.zip"), list, set, error)) << error;
    EXPECT_EQ(set.program, Swapped(data));
    ASSERT_TRUE(Load(dir.Path("loose"), list, set, error)) << error;
    EXPECT_EQ(set.program, Swapped(Pattern(12, 41)));
}

TEST(RomSetLoad, BackslashesLoadLikeSlashes) {
    TempDir dir;
    SmallSet s;
    dir.Write("sub/brmark.zip", MakeZip(s.Members({"p1", "p2", "g1", "g2", "g3", "g4", "a1", "s1"})));
    std::string back = dir.Path("sub/brmark.zip");
    for (char& c : back)
        if (c == '/') c = '\\';
    RomSet set;
    std::string error;
    EXPECT_FALSE(Load(back, s.List(), set, error));  // s2 is missing
    EXPECT_EQ(error, "the set has no s2 (it may be in the parent set's zip, which should be beside this one: "
                     "there is no zip at " + dir.Path("sub/brmkp.zip") + ")");
    dir.Write("sub/brmkp.zip", MakeZip(s.Members({"s2"})));
    ASSERT_TRUE(Load(back, s.List(), set, error)) << error;
    s.ExpectLoaded(set);
}

TEST(RomSetLoad, RolesThatJoinNothing) {
    TempDir dir;
    const Bytes p = Pattern(4, 50);
    dir.Write("p", p);
    // One to three graphics files are neither read nor used: they do not
    // even exist here. The graphics image is then the start's zero bytes.
    for (const char* graphics : {"@10 g1", "@10 g1 g2 g3", "@10"}) {
        const RomList list = ParsedList("p", graphics, "", "", "brmark", "brmkp");
        RomSet set;
        set.samples = {1, 2, 3};
        std::string error;
        ASSERT_TRUE(Load(dir.Path(), list, set, error)) << graphics << ": " << error;
        EXPECT_EQ(set.graphics, Bytes(0x10, 0)) << graphics;
        EXPECT_TRUE(set.audio.empty());
        EXPECT_TRUE(set.samples.empty());
        EXPECT_EQ(set.program, Swapped(p));
    }
}

TEST(RomSetLoad, ByteOrders) {
    // Program and samples are stored low byte first and come out swapped in
    // pairs, an odd last byte dropped; audio is joined as it is.
    TempDir dir;
    dir.Write("p", {0x01, 0x02, 0x03, 0x04, 0x05});
    dir.Write("q", {0x11, 0x12});
    dir.Write("a", {0x21, 0x22, 0x23});
    dir.Write("s", {0x31, 0x32, 0x33});
    const RomList list = ParsedList("p q", "", "a a", "s", "brmark", "");
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path(), list, set, error)) << error;
    EXPECT_EQ(set.program, (Bytes{0x02, 0x01, 0x04, 0x03, 0x12, 0x11}));
    EXPECT_EQ(set.programFetch, set.program);
    EXPECT_EQ(set.audio, (Bytes{0x21, 0x22, 0x23, 0x21, 0x22, 0x23}));
    EXPECT_EQ(set.samples, (Bytes{0x32, 0x31}));
}

TEST(RomSetLoad, GraphicsInterleaveAndOddSize) {
    TempDir dir;
    const std::vector<Bytes> g = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {16, 17, 18, 19, 20},
                                  {21, 22}, {23, 24}, {25, 26}, {27, 28}, {99}};
    for (size_t i = 0; i < 8; ++i) dir.Write("g" + std::to_string(i), g[i]);  // g8 is absent
    const RomList list = ParsedList("", "@3 g0 g1 g2 g3 g4 g5 g6 g7 g8", "", "", "brmark", "");
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path(), list, set, error)) << error;
    // Groups may differ in size; an odd size leaves the group's last 4 bytes
    // 0; a last group of one file is not read.
    EXPECT_EQ(set.graphics, (Bytes{0, 0, 0,                                  //
                                   1, 2, 6, 7, 11, 12, 16, 17,               //
                                   3, 4, 8, 9, 13, 14, 18, 19,               //
                                   0, 0, 0, 0,                               //
                                   21, 22, 23, 24, 25, 26, 27, 28}));
}

TEST(RomSetLoad, GraphicsReorderedInWhole2MBBlocksFromTheFirstByte) {
    struct Case {
        const char* what;
        size_t start;
        size_t fileSize;  // four files of this size
    };
    const Case cases[] = {
        {"one block exactly", 0, 0x80000},
        {"shorter than a block: untouched", 0, 0x7FFF8},
        {"leading zeros count in the block", 0x100000, 0x40000},
        {"two blocks and a megabyte left as it is", 0, 0x140000},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<Bytes> files;
        std::string text = "@" + Hex(uint32_t(c.start));
        for (int i = 0; i < 4; ++i) {
            files.push_back(Pattern(c.fileSize, 60 + i));
            dir.Write("g" + std::to_string(i), files.back());
            text += " g" + std::to_string(i) + ":" + Hex(Crc(files.back()));
        }
        const RomList list = ParsedList("", text.c_str(), "", "", "brmark", "");
        RomSet set;
        std::string error;
        ASSERT_TRUE(Load(dir.Path(), list, set, error)) << c.what << ": " << error;
        const Bytes expected = ExpectedGraphics(c.start, files);
        ASSERT_EQ(set.graphics.size(), expected.size()) << c.what;
        EXPECT_TRUE(set.graphics == expected) << c.what;
    }
}

TEST(RomSetLoad, UnpackedSetMatchesLooseSetAtFullBlockSize) {
    // The same 2 MB of graphics from deflated zip members and from loose
    // files give the same image.
    TempDir dir;
    std::vector<Member> members;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const std::string n = "g" + std::to_string(i);
        members.push_back({n, Pattern(0x80000, 70 + i)});
        dir.Write("loose/" + n, members.back().data);
        text += n + ":" + Hex(Crc(members.back().data)) + " ";
    }
    dir.Write("zipped/brmark.zip", MakeZip(members));
    const RomList list = ParsedList("", text.c_str(), "", "", "brmark", "");
    RomSet zipped, loose;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("zipped/brmark.zip"), list, zipped, error)) << error;
    ASSERT_TRUE(Load(dir.Path("loose"), list, loose, error)) << error;
    EXPECT_TRUE(zipped.graphics == loose.graphics);
    EXPECT_EQ(zipped.graphics.size(), 0x200000u);
}

// ---- Messages ----

TEST(RomSetLoad, ErrorMessages) {
    TempDir dir;
    SmallSet s;
    const RomList list = s.List();
    const std::string crcP1 = Hex(Crc(s.files["p1"]));
    RomSet set;
    std::string error;

    EXPECT_FALSE(Load(dir.Path("nothing-here"), list, set, error));
    EXPECT_EQ(error, "there is no " + dir.Path("nothing-here"));

    dir.Write("notes.txt", Bytes(100, 'x'));
    EXPECT_FALSE(Load(dir.Path("notes.txt"), list, set, error));
    EXPECT_EQ(error, dir.Path("notes.txt") + " is not a zip file");

    std::string back = dir.Path("notes.txt");
    for (char& c : back)
        if (c == '/') c = '\\';
    EXPECT_FALSE(Load(back, list, set, error));
    EXPECT_EQ(error, back + " is not a zip file");
    EXPECT_FALSE(Load(back + "x", list, set, error));
    EXPECT_EQ(error, "there is no " + back + "x");

    dir.Write("set/p1", s.files["p1"]);
    EXPECT_FALSE(Load(dir.Path("set"), list, set, error));
    EXPECT_EQ(error, "missing file: " + dir.Path("set") + "/p2");

    dir.Write("set/p2", Bytes{1, 2, 3});
    EXPECT_FALSE(Load(dir.Path("set"), list, set, error));
    EXPECT_EQ(error, "p2 is not the file this port is made from (CRC32 " + Hex(Crc(Bytes{1, 2, 3})) +
                         ", expected " + Hex(Crc(s.files["p2"])) + "), in " + dir.Path("set"));

    // What stands under a listed name but cannot be read as one of the
    // set's files is said as it is, not as a missing file; a file larger
    // than any file of a set is refused before it is read.
    struct Odd {
        const char* name;
        void (*plant)(const std::string& at);
        const char* why;
    };
    const Odd odd[] = {
        {"folder", [](const std::string& at) { std::filesystem::create_directories(at); }, "a folder, not a file"},
        {"pipe", [](const std::string& at) { mkfifo(at.c_str(), 0644); }, "a named pipe, not a file"},
        {"loop", [](const std::string& at) { std::filesystem::create_symlink("p2", at); },
         "Too many levels of symbolic links"},
        {"huge",
         [](const std::string& at) {
             std::ofstream(at).close();
             std::filesystem::resize_file(at, (uint64_t(4) << 30) + 1);
         },
         "larger than 67108864 bytes"},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.name);
        std::filesystem::remove_all(dir.Path("set/p2"));
        o.plant(dir.Path("set/p2"));
        EXPECT_FALSE(Load(dir.Path("set"), list, set, error));
        EXPECT_EQ(error, "cannot read " + dir.Path("set") + "/p2: " + o.why);
    }
    std::filesystem::remove_all(dir.Path("set/p2"));

    std::filesystem::create_symlink("loop.zip", dir.Path("loop.zip"));
    EXPECT_FALSE(Load(dir.Path("loop.zip"), list, set, error));
    EXPECT_EQ(error, "cannot read " + dir.Path("loop.zip") + ": Too many levels of symbolic links");
    mkfifo(dir.Path("pipe.zip").c_str(), 0644);
    EXPECT_FALSE(Load(dir.Path("pipe.zip"), list, set, error));
    EXPECT_EQ(error, "cannot read " + dir.Path("pipe.zip") + ": a named pipe, not a file");

    // Without its parent's zip beside it, the set names the zip it looked for.
    dir.Write("z/brmark.zip", MakeZip(s.Members({"p1"})));
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error, "the set has no p2 (it may be in the parent set's zip, which should be beside this one: "
                     "there is no zip at " + dir.Path("z/brmkp.zip") + ")");
    dir.Write("z/brmkp.zip", MakeZip(s.Members({"a1"})));
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error, "the set has no p2 (it may be in the parent set's zip, which should be beside this one)");
    // A parent's zip that is damaged is said with its damage.
    testing::ZipLayout at;
    Bytes parent = MakeZip(s.Members({"a1"}), "", &at);
    parent[at.central[0]] = 'Q';
    dir.Write("z/brmkp.zip", parent);
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error, "the set has no p2 (it may be in the parent set's zip, which should be beside this one: " +
                         dir.Path("z/brmkp.zip") +
                         " is a damaged zip file: its central directory holds 0 of the 1 entry its end record "
                         "claims)");

    // A member of the right name and another CRC is the wrong file, as a
    // loose one is; the directory's CRC is the one reported, with the zip
    // and the member's own name...
    dir.Write("z/brmark.zip", MakeZip({{"p1", s.files["p1"]}, {"dir/p2", Bytes{1, 2, 3}}}));
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error, "p2 is not the file this port is made from (CRC32 " + Hex(Crc(Bytes{1, 2, 3})) +
                         ", expected " + Hex(Crc(s.files["p2"])) + "), in " + dir.Path("z/brmark.zip") +
                         " as dir/p2");
    dir.Write("z/brmark.zip", MakeZip({{"p1", s.files["p1"]}, {"p2", Bytes{1, 2, 3}}}));
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error, "p2 is not the file this port is made from (CRC32 " + Hex(Crc(Bytes{1, 2, 3})) +
                         ", expected " + Hex(Crc(s.files["p2"])) + "), in " + dir.Path("z/brmark.zip"));
    // ... and a right copy in the parent's zip is still found.
    dir.Write("z/brmkp.zip", MakeZip(s.Members({"p2"})));
    EXPECT_FALSE(Load(dir.Path("z/brmark.zip"), list, set, error));
    EXPECT_EQ(error.rfind("the set has no g1 ", 0), 0u) << error;

    // Graphics of one group differing in size; the first file sets the size.
    s.files["g3"].push_back(0);
    for (const char* n : kAll) dir.Write("g/" + std::string(n), s.files[n]);
    const std::string graphics = s.Item("g1") + s.Item("g2") + s.Item("g3") + s.Item("g4");
    const RomList uneven = ParsedList((s.Item("p1") + s.Item("p2")).c_str(), graphics.c_str(), "", "", "brmark", "");
    EXPECT_FALSE(Load(dir.Path("g"), uneven, set, error));
    EXPECT_EQ(error, "graphics files of different sizes");
}

// The message keeps its CRCs and where the file is however long the name:
// it is one line, the name shown as every path is.
TEST(RomSetLoad, LongNameKeepsTheCrcMessageWhole) {
    TempDir dir;
    const std::string name(200, 'n');
    dir.Write(name, Bytes{1});
    const RomList list = ParsedList((name + ":12345678").c_str(), "", "", "", "brmark", "");
    RomSet set;
    std::string error;
    EXPECT_FALSE(Load(dir.Path(), list, set, error));
    EXPECT_EQ(error, name + " is not the file this port is made from (CRC32 " + Hex(Crc(Bytes{1})) +
                         ", expected 12345678), in " + dir.Path());
}

// Each fault of a member is said with its reason after the member and the
// zip: the claim that cannot hold, the method, what the stream did.
TEST(RomSetLoad, UnpackFailures) {
    const Bytes data = Pattern(300, 80);
    Bytes damaged = data;
    damaged[5] ^= 1;  // byte 40 of the zip: past the local header's 30 bytes and the name's 5
    const std::string path = "f:" + Hex(Crc(data));
    const RomList list = ParsedList(path.c_str(), "", "", "", "brmark", "");
    using testing::Set16;
    using testing::Set32;
    using testing::ZipLayout;
    struct Case {
        const char* what;
        bool deflate;
        void (*damage)(Bytes& zip, const ZipLayout& at);
        std::string why;  // "@" stands for the zip's size; a "*" at the end makes the rest open
    };
    const Case cases[] = {
        {"bzip2", true, [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[0] + 10, 12); },
         "compressed with bzip2 (method 12), which this program cannot unpack"},
        {"deflate64", true, [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[0] + 10, 9); },
         "compressed with deflate64 (method 9), which this program cannot unpack"},
        {"a method without a name", true, [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[0] + 10, 77); },
         "compressed with method 77, which this program cannot unpack"},
        {"encrypted", true, [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[0] + 8, 1); },
         "it is encrypted, which this program cannot unpack"},
        {"stored sizes differ", false, [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 24, 299); },
         "it is stored as 300 bytes but claims 299"},
        {"stored data damaged", false, [](Bytes& z, const ZipLayout& at) { z[at.local[0] + 40] ^= 1; },
         "its contents have CRC32 " + Hex(Crc(damaged)) + ", expected " + Hex(Crc(data))},
        {"deflate stream damaged", true,
         [](Bytes& z, const ZipLayout& at) {
             for (size_t i = at.local[0] + 36; i < at.central[0]; i += 3) z[i] ^= 0x5A;
         },
         "its deflate data is damaged*"},
        {"deflate stream cut short", true,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 20, uint32_t(at.central[0] - 35 - 10)); },
         "its deflate data ends before its stream does"},
        {"deflate stream short of its size", true,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 24, 301); },
         "it unpacks to 300 bytes, not the 301 it claims"},
        {"deflate stream longer than its size", true,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 24, 299); },
         "it unpacks to more than the 299 bytes it claims"},
        {"no local header there", true, [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 42, 1); },
         "there is no local header at offset 1"},
        {"local header past the end", true,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 42, 0xFFFFFF00); },
         "its local header (at offset 4294967040) lies past the end of the zip (@ bytes)"},
        {"packed size past the end", true,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.central[0] + 20, 0xFFFFFFF0); },
         "it claims 4294967280 packed bytes, more than the whole zip (@)"},
        {"local name length past the end", true,
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.local[0] + 26, 0xFFFF); },
         "packed bytes (from offset 65565) run past the end of the zip (@ bytes)*"},
        {"local extra length past the end", true,
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.local[0] + 28, 0xFFFF); },
         "packed bytes (from offset 65570) run past the end of the zip (@ bytes)*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ZipLayout at;
        Bytes zip = MakeZip({{"sub/f", data, c.deflate}}, "", &at);
        c.damage(zip, at);
        dir.Write("brmark.zip", zip);
        RomSet set;
        std::string error;
        EXPECT_FALSE(Load(dir.Path("brmark.zip"), list, set, error));
        std::string why = c.why;
        if (const size_t size = why.find('@'); size != std::string::npos)
            why.replace(size, 1, std::to_string(zip.size()));
        const std::string prefix = "could not unpack sub/f from " + dir.Path("brmark.zip") + ": ";
        if (why.back() == '*') {
            why.pop_back();
            EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
            EXPECT_NE(error.find(why), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, prefix + why);
        }
    }
}

TEST(RomSetLoad, UnpackFailureStopsTheSearch) {
    // A damaged first match is an error even when a later zip or the folder
    // holds a good copy.
    TempDir dir;
    const Bytes data = Pattern(50, 90);
    testing::ZipLayout at;
    Bytes bad = MakeZip({{"f", data, false}}, "", &at);
    bad[at.local[0] + 31] ^= 1;
    dir.Write("brmark.zip", bad);
    dir.Write("brmkp.zip", MakeZip({{"f", data}}));
    dir.Write("f", data);
    const RomList list = ParsedList(("f:" + Hex(Crc(data))).c_str(), "", "", "", "brmark", "brmkp");
    RomSet set;
    std::string error;
    Bytes damaged = data;
    damaged[0] ^= 1;
    EXPECT_FALSE(Load(dir.Path(), list, set, error));
    EXPECT_EQ(error, "could not unpack f from " + dir.Path() + "/brmark.zip: its contents have CRC32 " +
                         Hex(Crc(damaged)) + ", expected " + Hex(Crc(data)));
}

TEST(RomSetLoad, ArchiveCommentLimit) {
    // The end record is sought within the last 22 + 65536 bytes.
    const Bytes data = Pattern(20, 95);
    const RomList list = ParsedList("f", "", "", "", "brmark", "");
    for (size_t commentBytes : {size_t(0), size_t(65535), size_t(65536), size_t(65537)}) {
        TempDir dir;
        dir.Write("brmark.zip", MakeZip({{"f", data}}, std::string(commentBytes, 'c')));
        RomSet set;
        std::string error;
        const bool ok = Load(dir.Path("brmark.zip"), list, set, error);
        if (commentBytes <= 65536) {
            EXPECT_TRUE(ok) << commentBytes << ": " << error;
            EXPECT_EQ(set.program, Swapped(data));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, dir.Path("brmark.zip") + " is not a zip file");
        }
    }
}

TEST(RomSetLoad, MissingSetAndParentZipsBesideANamedZipAreNoError) {
    TempDir dir;
    const Bytes data = Pattern(20, 96);
    dir.Write("only.zip", MakeZip({{"f", data}}));
    dir.Write("brmark.zip", Bytes(10, 0));  // not a zip: skipped
    RomSet set;
    std::string error;
    ASSERT_TRUE(Load(dir.Path("only.zip"), ParsedList("f", "", "", "", "brmark", "brmkp"), set, error)) << error;
    EXPECT_EQ(set.program, Swapped(data));
}

}  // namespace
}  // namespace arcrun
