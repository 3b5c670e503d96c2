#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "board/romset/romset_zip.h"
#include "shared/file_reader.h"
#include "tests/board/parsed_list.h"
#include "tests/board/romset/hostile_zips.h"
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
    std::string why;
    ASSERT_TRUE(zip.Unpack(zip.entries[0], Crc(a), out, why)) << why;
    EXPECT_EQ(out, a);
    ASSERT_TRUE(zip.Unpack(zip.entries[1], 0, out, why)) << why;
    EXPECT_EQ(out, b);
    EXPECT_FALSE(zip.Unpack(zip.entries[1], Crc(b) ^ 1, out, why));
    EXPECT_EQ(why, "its contents have CRC32 " + Hex(Crc(b)) + ", expected " + Hex(Crc(b) ^ 1));
}

TEST(RomSetZip, EmptyMembers) {
    TempDir dir;
    dir.Write("t.zip", MakeZip({{"s", {}, false}, {"d", {}, true}}));
    Zip zip;
    ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
    ASSERT_EQ(zip.entries.size(), 2u);
    Bytes out = {1};
    std::string why;
    EXPECT_TRUE(zip.Unpack(zip.entries[0], 0, out, why)) << why;
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_TRUE(zip.Unpack(zip.entries[1], 0, out, why)) << why;
    EXPECT_TRUE(out.empty());
}

// The end record's claims are checked against the file and one another,
// and the directory must hold the records it claims: a zip that breaks
// either is refused with the claim, never read for what it claims.
TEST(RomSetZip, DirectoryDamage) {
    using Opened = Zip::Opened;
    struct Case {
        const char* what;
        Opened opened;
        size_t entries;
        std::function<std::string(const ZipLayout&)> why;  // empty when none is given
        void (*damage)(Bytes& zip, const ZipLayout& at);
    };
    // What the messages quote of the intact zip's layout.
    const auto past = [](uint64_t bytes, uint64_t offset, const ZipLayout& at) {
        return "its end record places the central directory (" + std::to_string(bytes) + " bytes at offset " +
               std::to_string(offset) + ") past the end record itself (at offset " + std::to_string(at.end) + ")";
    };
    const auto dirBytes = [](const ZipLayout& at) { return std::to_string(at.end - at.central[0]); };
    const auto holds = [](int entries) {
        return "its central directory holds " + std::to_string(entries) + " of the 3 entries its end record claims";
    };
    const Case cases[] = {
        {"intact", Opened::Yes, 3, [](const ZipLayout&) { return std::string(); }, [](Bytes&, const ZipLayout&) {}},
        {"no end record", Opened::NotAZip, 0, [](const ZipLayout&) { return std::string(); },
         [](Bytes& z, const ZipLayout& at) { z[at.end] = 'Q'; }},
        {"directory offset past the end", Opened::Damaged, 0,
         [&](const ZipLayout& at) { return past(at.end - at.central[0], 0xFFFFFF00, at); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 16, 0xFFFFFF00); }},
        {"directory size past the end", Opened::Damaged, 0,
         [&](const ZipLayout& at) { return past(0xFFFFFF00, at.central[0], at); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, 0xFFFFFF00); }},
        // The marks of a zip64 file: all ones in the end record's size or
        // offset, or the zip64 locator just before it (which alone tells a
        // count of 0xFFFF from a plain zip's).
        {"zip64 mark as the directory's size", Opened::Zip64, 0, [](const ZipLayout&) { return std::string(); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, 0xFFFFFFFF); }},
        {"zip64 mark as the directory's offset", Opened::Zip64, 0, [](const ZipLayout&) { return std::string(); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 16, 0xFFFFFFFF); }},
        {"zip64 locator before the end record", Opened::Zip64, 0, [](const ZipLayout&) { return std::string(); },
         [](Bytes& z, const ZipLayout& at) {
             Set16(z, at.end + 10, 0xFFFF);
             Bytes locator;
             testing::Put32(locator, 0x07064B50);
             locator.resize(20);
             z.insert(z.begin() + long(at.end), locator.begin(), locator.end());
         }},
        {"directory running into the end record", Opened::Damaged, 0,
         [&](const ZipLayout& at) { return past(at.end - at.central[0] + 1, at.central[0], at); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, uint32_t(at.end - at.central[0] + 1)); }},
        {"a directory larger than its entries can take", Opened::Damaged, 0,
         [&](const ZipLayout& at) {
             return "its end record claims a central directory of " + dirBytes(at) +
                    " bytes for 0 entries, more than that can take";
         },
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.end + 10, 0); }},
        {"more entries than the directory can hold", Opened::Damaged, 0,
         [&](const ZipLayout& at) {
             return "its end record claims 4 entries in a central directory of " + dirBytes(at) +
                    " bytes, too small to hold them";
         },
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.end + 10, 4); }},
        {"entry count stops the walk", Opened::Yes, 2, [](const ZipLayout&) { return std::string(); },
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.end + 10, 2); }},
        {"bad signature", Opened::Damaged, 0, [&](const ZipLayout&) { return holds(1); },
         [](Bytes& z, const ZipLayout& at) { z[at.central[1]] = 'Q'; }},
        {"name past the directory", Opened::Damaged, 0, [&](const ZipLayout&) { return holds(1); },
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[1] + 28, 0xFFFF); }},
        {"extra field past the directory", Opened::Damaged, 0, [&](const ZipLayout&) { return holds(1); },
         [](Bytes& z, const ZipLayout& at) { Set16(z, at.central[1] + 30, 0xFFFF); }},
        {"directory size cutting the last record", Opened::Damaged, 0, [&](const ZipLayout&) { return holds(2); },
         [](Bytes& z, const ZipLayout& at) { Set32(z, at.end + 12, uint32_t(at.central[2] - at.central[0] + 46)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ZipLayout at;
        Bytes zip = MakeZip({{"a", Pattern(10, 1)}, {"b", Pattern(10, 2)}, {"c", Pattern(10, 3)}}, "", &at);
        c.damage(zip, at);
        dir.Write("t.zip", zip);
        Zip z;
        std::string why = "untouched";
        EXPECT_EQ(z.Open(dir.Path("t.zip"), why), c.opened);
        EXPECT_EQ(why, c.why(at));
        EXPECT_EQ(z.entries.size(), c.entries);
    }

    // An empty zip is a zip.
    TempDir dir;
    dir.Write("empty.zip", MakeZip({}));
    Zip empty;
    std::string why;
    EXPECT_EQ(empty.Open(dir.Path("empty.zip"), why), Opened::Yes) << why;
    EXPECT_TRUE(empty.entries.empty());
}

// A name no file of a set can have is kept cut, so that a directory of such
// names costs no more than its count.
TEST(RomSetZip, LongNamesAreKeptCut) {
    TempDir dir;
    const std::string longName = std::string(3000, 'n') + "/f";
    const std::string exact(Zip::kLongestName, 'e');
    dir.Write("t.zip", MakeZip({{longName, Pattern(10, 1)}, {exact, Pattern(10, 2)}, {"f", Pattern(10, 3)}}));
    Zip zip;
    ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
    ASSERT_EQ(zip.entries.size(), 3u);
    EXPECT_EQ(zip.entries[0].name, std::string(Zip::kLongestName, 'n') + "...");
    EXPECT_EQ(zip.entries[1].name, exact);
    EXPECT_EQ(zip.entries[2].name, "f");
    Bytes out;
    std::string why;
    ASSERT_TRUE(zip.Unpack(zip.entries[0], 0, out, why)) << why;
    EXPECT_EQ(out, Pattern(10, 1));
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
    // A member claiming more than a ROM file can be, or more than its packed
    // bytes can give, fails before asking for the memory.
    TempDir dir;
    ZipLayout at;
    Bytes zip = MakeZip({{"d", Pattern(4000, 6), true}, {"s", Pattern(4000, 7), false}, {"r", Pattern(4000, 8)}}, "",
                        &at);
    Set32(zip, at.central[0] + 24, 0xFFFFFFF0);  // unpacked size of the deflated one
    Set32(zip, at.central[1] + 20, 0xFFFFFFF0);  // packed and unpacked size of the stored one
    Set32(zip, at.central[1] + 24, 0xFFFFFFF0);
    Set32(zip, at.central[2] + 24, 60 << 20);  // within a ROM file's bound, far past deflate's ratio
    dir.Write("t.zip", zip);
    Zip z;
    ASSERT_TRUE(z.Open(dir.Path("t.zip")));
    ASSERT_EQ(z.entries.size(), 3u);
    const std::string packed = std::to_string(z.entries[2].packedSize);
    const long before = testing::ResetPeakKb();
    Bytes out;
    std::string why;
    EXPECT_FALSE(z.Unpack(z.entries[0], 0, out, why));
    EXPECT_EQ(why, "it claims 4294967280 bytes, more than a ROM file can be (67108864)");
    EXPECT_FALSE(z.Unpack(z.entries[1], 0, out, why));
    EXPECT_EQ(why, "it claims 4294967280 bytes, more than a ROM file can be (67108864)");
    EXPECT_FALSE(z.Unpack(z.entries[2], 0, out, why));
    EXPECT_EQ(why, "it claims 62914560 bytes from " + packed + " packed bytes, more than deflate can make of them");
    EXPECT_LT(testing::PeakKb() - before, 16 * 1024);
    EXPECT_LT(out.capacity(), 1u << 20);
}

// Inflating stops at the claimed size, and a stream that ends short of it
// is said as such: memory follows what is there, never what is claimed.
TEST(RomSetZip, UnpackingStopsAtTheClaim) {
    TempDir dir;
    constexpr uint32_t kMiB = 1 << 20;
    const Bytes zeros = testing::DeflatedZeros(uint64_t(48) * kMiB);
    struct Case {
        uint32_t claimed;
        std::string why;
        long mostKb;  // growth of the process's peak memory
    };
    const Case cases[] = {
        {kMiB, "it unpacks to more than the 1048576 bytes it claims", 8 * 1024},
        {48 * kMiB + 50000, "it unpacks to 50331648 bytes, not the 50381648 it claims", 80 * 1024},
        {48 * kMiB, "", 80 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        dir.Write("t.zip", testing::ZipOfPacked("z", zeros, 8, 0, c.claimed));
        Zip zip;
        ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
        Bytes out;
        std::string why;
        const long before = testing::ResetPeakKb();
        EXPECT_EQ(zip.Unpack(zip.entries[0], 0, out, why), c.why.empty());
        EXPECT_EQ(why, c.why);
        EXPECT_LT(testing::PeakKb() - before, c.mostKb);
        if (c.why.empty()) {
            EXPECT_EQ(out, Bytes(c.claimed, 0));
        }
    }
}

TEST(RomSetZip, CraftedSizesFailTheLoadWithoutLargeAllocations) {
    // The loader sizes its images ahead from the directory; sizes claimed
    // there must not make it ask for memory the file cannot fill.
    TempDir dir;
    ZipLayout at;
    Bytes zip = MakeZip({{"p", Pattern(4000, 11)}, {"g", Pattern(4000, 12)}, {"s", Pattern(4000, 13), false}}, "", &at);
    Set32(zip, at.central[0] + 24, 0xFFFFFF00);
    Set32(zip, at.central[1] + 24, 48 << 20);
    Set32(zip, at.central[2] + 20, 48 << 20);
    Set32(zip, at.central[2] + 24, 48 << 20);
    dir.Write("brmark.zip", zip);
    Zip z;
    ASSERT_TRUE(z.Open(dir.Path("brmark.zip")));
    struct Case {
        const char* program;
        const char* graphics;
        const char* samples;
        std::string error;
    };
    const std::string from = " from " + dir.Path("brmark.zip") + ": it claims ";
    const Case cases[] = {
        {"p", "", "", "could not unpack p" + from + "4294967040 bytes, more than a ROM file can be (67108864)"},
        {"", "g g g g", "",
         "could not unpack g" + from + "50331648 bytes from " + std::to_string(z.entries[1].packedSize) +
             " packed bytes, more than deflate can make of them"},
        {"", "", "s",
         "could not unpack s" + from + "50331648 packed bytes, more than the whole zip (" + std::to_string(zip.size()) +
             ")"},
    };
    for (const Case& c : cases) {
        const RomList list = ParsedList(c.program, c.graphics, "", c.samples, "brmark", "");
        RomSet set;
        std::string error;
        const long before = testing::ResetPeakKb();
        EXPECT_FALSE(LoadRomSet(dir.Path("brmark.zip"), list, set, error));
        EXPECT_EQ(error, c.error);
        EXPECT_LT(testing::PeakKb() - before, 16 * 1024) << c.error;
    }
}

// The size the zip reader goes by, taken from the file layer's stream (which
// has no descriptor): where the stream stood is kept, and a file grown past
// its bound since it was opened has no size the reader may use.
TEST(RomSetZip, SizeOfTheOpenFile) {
    TempDir dir;
    dir.Write("t.zip", Pattern(100, 3));
    std::FILE* file = nullptr;
    std::string error;
    ASSERT_EQ(recomp::OpenForReading(dir.Path("t.zip"), file, error, 120), recomp::ReadStatus::Read) << error;
    uint8_t byte = 0;
    uint64_t size = 0;
    ASSERT_EQ(std::fseek(file, 40, SEEK_SET), 0);
    EXPECT_TRUE(recomp::StreamSize(file, size));
    EXPECT_EQ(size, 100u);
    ASSERT_EQ(std::fread(&byte, 1, 1, file), 1u);
    EXPECT_EQ(byte, Pattern(100, 3)[40]);

    std::ofstream(dir.Path("t.zip"), std::ios::binary | std::ios::app) << std::string(10, 'x');
    EXPECT_TRUE(recomp::StreamSize(file, size));  // grown, within the bound
    EXPECT_EQ(size, 110u);
    std::ofstream(dir.Path("t.zip"), std::ios::binary | std::ios::app) << std::string(11, 'x');
    errno = 0;
    EXPECT_FALSE(recomp::StreamSize(file, size));  // past it
    EXPECT_EQ(errno, EFBIG);
    std::fclose(file);
}

// Members claiming all ones: a zip64 member, whatever else its record
// says, never read for a size it does not have.
TEST(RomSetZip, Zip64MembersAreToldAsSuch) {
    TempDir dir;
    ZipLayout at;
    Bytes zip = MakeZip({{"u", Pattern(100, 1)}, {"p", Pattern(100, 2)}, {"o", Pattern(100, 3)}}, "", &at);
    Set32(zip, at.central[0] + 24, 0xFFFFFFFF);
    Set32(zip, at.central[1] + 20, 0xFFFFFFFF);
    Set32(zip, at.central[2] + 42, 0xFFFFFFFF);
    dir.Write("t.zip", zip);
    Zip z;
    ASSERT_TRUE(z.Open(dir.Path("t.zip")));
    ASSERT_EQ(z.entries.size(), 3u);
    for (const Zip::Entry& e : z.entries) {
        SCOPED_TRACE(e.name);
        Bytes out;
        std::string why;
        EXPECT_FALSE(z.Unpack(e, 0, out, why));
        EXPECT_EQ(why, "it is a zip64 member, which this program cannot unpack");
        EXPECT_EQ(z.PlausibleSize(e), 0u);
    }
}

TEST(RomSetZip, RefusesAZip64MadeByInfoZip) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip command";
    TempDir dir;
    const Bytes a = Pattern(5000, 8);
    dir.Write("in/a.bin", a);
    const std::string zip = dir.Path("brmark.zip");
    const std::string cmd = "cd '" + dir.Path("in") + "' && zip -q -fz '" + zip + "' a.bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const RomList list = ParsedList(("a.bin:" + Hex(Crc(a))).c_str(), "", "", "", "brmark", "");
    RomSet set;
    std::string error;
    EXPECT_FALSE(LoadRomSet(zip, list, set, error));
    EXPECT_EQ(error, zip + " is a zip64 file, which this program cannot read");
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
