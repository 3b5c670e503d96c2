#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "board/romset/romset_zip.h"
#include "shared/file_reader.h"
#include "tests/board/parsed_list.h"
#include "tests/board/romset/romset_fixture.h"

namespace arcrun {
namespace {

using testing::Bytes;
using testing::Crc;
using testing::Hex;
using testing::MakeZip;
using testing::Pattern;
using testing::Set16;
using testing::Set32;
using testing::TempDir;
using testing::ZipLayout;

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(RomSetZip, ReadsTheDirectory) {
    TempDir dir;
    const Bytes a = Pattern(100, 1), b = Pattern(7, 2);
    dir.Write("t.zip", MakeZip({{"dir/a", a, true}, {"b", b, false}}));
    Zip zip;
    ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
    EXPECT_EQ(zip.path, dir.Path("t.zip"));
    ASSERT_EQ(zip.entries.size(), 2u);
    EXPECT_EQ(zip.entries[0].name, "dir/a");
    EXPECT_EQ(zip.entries[0].method, 8);
    EXPECT_EQ(zip.entries[0].crc, Crc(a));
    EXPECT_EQ(zip.entries[0].size, 100u);
    EXPECT_EQ(zip.entries[0].offset, 0u);
    EXPECT_EQ(zip.entries[1].name, "b");
    EXPECT_EQ(zip.entries[1].method, 0);
    EXPECT_EQ(zip.entries[1].packedSize, 7u);
    Bytes out = {9, 9};
    ASSERT_TRUE(zip.Unpack(zip.entries[0], Crc(a), out));
    EXPECT_EQ(out, a);
    ASSERT_TRUE(zip.Unpack(zip.entries[1], 0, out));
    EXPECT_EQ(out, b);
    EXPECT_FALSE(zip.Unpack(zip.entries[1], Crc(b) ^ 1, out));
}

TEST(RomSetZip, EmptyMembers) {
    TempDir dir;
    dir.Write("t.zip", MakeZip({{"s", {}, false}, {"d", {}, true}}));
    Zip zip;
    ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
    ASSERT_EQ(zip.entries.size(), 2u);
    Bytes out = {1};
    EXPECT_TRUE(zip.Unpack(zip.entries[0], 0, out));
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_TRUE(zip.Unpack(zip.entries[1], 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(RomSetZip, DirectoryDamage) {
    struct Case {
        const char* what;
        bool opens;
        size_t entries;
        void (*damage)(Bytes& zip, const ZipLayout& at);
    };
    const Case cases[] = {
        {"intact", true, 3, [](Bytes&, const ZipLayout&) {}},
        {"no end record", false, 0, [](Bytes& z, const ZipLayout& at) { z[at.end] = 'Q'; }},
        {"directory offset past the end", false, 0,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 16, 0xFFFFFF00); }},
        {"directory size past the end", false, 0,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, 0xFFFFFFFF); }},
        {"directory one byte too long", false, 0,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, uint32_t(z.size() - at.central[0] + 1)); }},
        {"entry count 0 lists nothing", true, 0, [](Bytes& z, const ZipLayout& at) { Set16(z, at.end + 10, 0); }},
        {"entry count stops the walk", true, 2, [](Bytes& z, const ZipLayout& at) { Set16(z, at.end + 10, 2); }},
        {"bad signature cuts the list", true, 1, [](Bytes& z, const ZipLayout& at) { z[at.central[1]] = 'Q'; }},
        {"name past the directory cuts the list", true, 1,
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[1] + 28, 0xFFFF); }},
        {"extra field past the directory ends the walk", true, 2,
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[1] + 30, 0xFFFF); }},
        {"directory size cuts the last record", true, 2,
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, uint32_t(at.central[2] - at.central[0] + 45)); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ZipLayout at;
        Bytes zip = MakeZip({{"a", Pattern(10, 1)}, {"b", Pattern(10, 2)}, {"c", Pattern(10, 3)}}, "", &at);
        c.damage(zip, at);
        dir.Write("t.zip", zip);
        Zip z;
        EXPECT_EQ(z.Open(dir.Path("t.zip")), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(z.entries.size(), c.entries) << c.what;
        }
    }
}

TEST(RomSetZip, EveryCutOfAZipFailsCleanly) {
    TempDir dir;
    const Bytes data = Pattern(200, 5);
    const Bytes zip = MakeZip({{"f", data}, {"g", data, false}}, "note");
    const RomList list = ParsedList(("f:" + Hex(Crc(data)) + " g").c_str(), "", "", "", "brmark", "");
    const std::string path = dir.Path("t.zip");
    for (size_t cut = 0; cut < zip.size(); ++cut) {
        dir.Write("t.zip", Bytes(zip.begin(), zip.begin() + long(cut)));
        RomSet set;
        std::string error;
        const bool ok = LoadRomSet(path, list, set, error);
        // Only the archive comment may be cut and still leave a zip.
        if (cut < zip.size() - 4) {
            EXPECT_FALSE(ok) << cut;
            EXPECT_EQ(error, path + " is not a zip file") << cut;
        } else {
            EXPECT_TRUE(ok) << cut << ": " << error;
        }
    }
}

TEST(RomSetZip, CraftedSizesAllocateNothingLarge) {
    // A member claiming gigabytes from a small file fails before asking for
    // the memory.
    TempDir dir;
    ZipLayout at;
    Bytes zip = MakeZip({{"d", Pattern(4000, 6), true}, {"s", Pattern(4000, 7), false}}, "", &at);
    Set32(zip, at.central[0] + 24, 0xFFFFFFF0);  // unpacked size of the deflated one
    Set32(zip, at.central[1] + 20, 0xFFFFFFF0);  // packed and unpacked size of the stored one
    Set32(zip, at.central[1] + 24, 0xFFFFFFF0);
    dir.Write("t.zip", zip);
    Zip z;
    ASSERT_TRUE(z.Open(dir.Path("t.zip")));
    ASSERT_EQ(z.entries.size(), 2u);
    const long before = PeakRssKb();
    Bytes out;
    EXPECT_FALSE(z.Unpack(z.entries[0], 0, out));
    EXPECT_FALSE(z.Unpack(z.entries[1], 0, out));
    EXPECT_LT(PeakRssKb() - before, 64 * 1024);
    EXPECT_LT(out.capacity(), 1u << 20);
}

TEST(RomSetZip, CraftedSizesFailTheLoadWithoutLargeAllocations) {
    // The loader sizes its images ahead from the directory; sizes claimed
    // there must not make it ask for memory the file cannot fill.
    TempDir dir;
    ZipLayout at;
    Bytes zip = MakeZip({{"p", Pattern(4000, 11)}, {"g", Pattern(4000, 12)}, {"s", Pattern(4000, 13), false}}, "", &at);
    Set32(zip, at.central[0] + 24, 0xFFFFFF00);
    Set32(zip, at.central[1] + 24, 0x7FFFFF00);
    Set32(zip, at.central[2] + 20, 0xFFFFFF00);
    Set32(zip, at.central[2] + 24, 0xFFFFFF00);
    dir.Write("brmark.zip", zip);
    struct Case {
        const char* program;
        const char* graphics;
        const char* samples;
        const char* member;
    };
    const Case cases[] = {
        {"p", "", "", "p"},
        {"", "g g g g", "", "g"},
        {"", "", "s", "s"},
    };
    for (const Case& c : cases) {
        const RomList list = ParsedList(c.program, c.graphics, "", c.samples, "brmark", "");
        RomSet set;
        std::string error;
        const long before = PeakRssKb();
        EXPECT_FALSE(LoadRomSet(dir.Path("brmark.zip"), list, set, error)) << c.member;
        EXPECT_EQ(error, std::string("could not unpack ") + c.member + " from " + dir.Path("brmark.zip"));
        EXPECT_LT(PeakRssKb() - before, 64 * 1024) << c.member;
    }
}

// The size the reader goes by, taken from the file layer's stream (which has
// no descriptor): where the stream stood is kept, and a file grown past its
// bound since it was opened has no size the reader may use.
TEST(RomSetZip, SizeOfTheOpenFile) {
    TempDir dir;
    dir.Write("t.zip", Pattern(100, 3));
    std::FILE* file = nullptr;
    std::string error;
    ASSERT_EQ(recomp::OpenForReading(dir.Path("t.zip"), file, error, 120), recomp::ReadStatus::Read) << error;
    uint8_t byte = 0;
    ASSERT_EQ(std::fseek(file, 40, SEEK_SET), 0);
    EXPECT_EQ(FileSizeOf(file), 100);
    ASSERT_EQ(std::fread(&byte, 1, 1, file), 1u);
    EXPECT_EQ(byte, Pattern(100, 3)[40]);

    std::ofstream(dir.Path("t.zip"), std::ios::binary | std::ios::app) << std::string(10, 'x');
    EXPECT_EQ(FileSizeOf(file), 110);  // grown, within the bound
    std::ofstream(dir.Path("t.zip"), std::ios::binary | std::ios::app) << std::string(11, 'x');
    EXPECT_EQ(FileSizeOf(file), -1);  // past it
    std::fclose(file);
}

TEST(RomSetZip, ReadsZipsMadeByInfoZip) {
    // Real archives: extra fields, a folder entry, an archive comment, and a
    // member streamed with a data descriptor behind it.
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip command";
    TempDir dir;
    const Bytes a = Pattern(5000, 8), b = Pattern(3, 9), c = Pattern(70000, 10);
    dir.Write("in/sub/a.bin", a);
    dir.Write("in/b.bin", b);
    dir.Write("in/c.bin", c);
    const std::string in = dir.Path("in"), out = dir.Path("out");
    std::filesystem::create_directories(out);
    const std::string cmd = "cd '" + in + "' && zip -q -r -9 '" + out + "/brmark.zip' sub b.bin && " +
                            "echo comment | zip -q -z '" + out + "/brmark.zip' && " +
                            "zip -q -0 - c.bin < /dev/null > '" + out + "/brmkp.zip'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string program = "a.bin:" + Hex(Crc(a)) + " b.bin";
    const RomList list = ParsedList(program.c_str(), "", ("c.bin:" + Hex(Crc(c))).c_str(), "", "brmark", "brmkp");
    RomSet set;
    std::string error;
    ASSERT_TRUE(LoadRomSet(out + "/brmark.zip", list, set, error)) << error;
    EXPECT_EQ(set.program, testing::Join({testing::Swapped(a), testing::Swapped(b)}));
    EXPECT_EQ(set.audio, c);
}

}  // namespace
}  // namespace arcrun
