// The test ROM set the build makes: its files are what its list says, and
// they load into the images its sources describe.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/romset/rom_list_texts.h"
#include "board/romset/romset.h"
#include "tests/board/parsed_list.h"
#include "tests/board/romset/rom_list_fixture.h"
#include "tests/romset/romset_list.h"

namespace {

const std::string kSetDir = std::string(BRMARK_ROMSET_DIR) + "/brmark";

struct Item {
    std::string name;
    uint32_t crc;
};

// The test list is written by the build as "name:crc" items only.
std::vector<Item> Items(const char* text) {
    std::vector<Item> items;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        size_t colon = word.find(':');
        EXPECT_NE(colon, std::string::npos) << word;
        if (colon == std::string::npos) continue;
        items.push_back({word.substr(0, colon),
                         uint32_t(std::strtoul(word.c_str() + colon + 1, nullptr, 16))});
    }
    return items;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t Crc(const std::vector<uint8_t>& data) {
    return uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

struct Role {
    const char* what;
    const char* text;
    size_t files;
};

const Role kRoles[] = {
    {"program", arcrun::testset::kRomListProgram, 7},
    {"graphics", arcrun::testset::kRomListGraphics, 12},
    {"audio", arcrun::testset::kRomListAudio, 4},
    {"samples", arcrun::testset::kRomListSamples, 2},
};

TEST(TestRomSet, FilesHaveTheListedNamesAndCrcs) {
    std::set<std::string> names;
    std::set<uint32_t> crcs;
    for (const Role& role : kRoles) {
        SCOPED_TRACE(role.what);
        std::vector<Item> items = Items(role.text);
        EXPECT_EQ(items.size(), role.files);
        for (const Item& item : items) {
            std::vector<uint8_t> data;
            ASSERT_TRUE(ReadWhole(kSetDir + "/" + item.name, data)) << item.name;
            EXPECT_FALSE(data.empty()) << item.name;
            EXPECT_EQ(Crc(data), item.crc) << item.name;
            EXPECT_TRUE(names.insert(item.name).second) << item.name << " listed twice";
            // Files found by CRC must not be interchangeable.
            EXPECT_TRUE(crcs.insert(item.crc).second) << item.name << " repeats a CRC";
        }
    }
    EXPECT_STREQ(arcrun::testset::kRomSetName, "brmark");
    EXPECT_STREQ(arcrun::testset::kRomParentName, "brmkp");
}

TEST(TestRomSet, GraphicsComeInGroupsOfFourEqualFiles) {
    std::vector<Item> items = Items(arcrun::testset::kRomListGraphics);
    ASSERT_EQ(items.size() % 4, 0u);
    uint64_t total = 0;
    for (size_t g = 0; g < items.size(); g += 4) {
        std::vector<uint8_t> first;
        ASSERT_TRUE(ReadWhole(kSetDir + "/" + items[g].name, first));
        EXPECT_EQ(first.size() % 2, 0u) << items[g].name;
        for (size_t k = 1; k < 4; ++k) {
            std::vector<uint8_t> other;
            ASSERT_TRUE(ReadWhole(kSetDir + "/" + items[g + k].name, other));
            EXPECT_EQ(other.size(), first.size()) << items[g + k].name;
        }
        total += 4 * first.size();
    }
    // The scroll layers' tiles lie from 8 MB on, so the image must reach past it.
    EXPECT_GT(total, 0x800000u);
}

TEST(TestRomSet, ProgramsCarryTheTestSetsListByDefault) {
#ifdef BRMARK_DEFAULT_ROM_LIST
    EXPECT_STREQ(arcrun::kRomListProgram, arcrun::testset::kRomListProgram);
    EXPECT_STREQ(arcrun::kRomListGraphics, arcrun::testset::kRomListGraphics);
    EXPECT_STREQ(arcrun::kRomListAudio, arcrun::testset::kRomListAudio);
    EXPECT_STREQ(arcrun::kRomListSamples, arcrun::testset::kRomListSamples);
    EXPECT_STREQ(arcrun::kRomSetName, arcrun::testset::kRomSetName);
    EXPECT_STREQ(arcrun::kRomParentName, arcrun::testset::kRomParentName);
#else
    GTEST_SKIP() << "built with a player's ROM list";
#endif
}

}  // namespace

namespace {

arcrun::RomList TestList() {
    using namespace arcrun::testset;
    return arcrun::ParsedList(kRomListProgram, kRomListGraphics, kRomListAudio,
                                kRomListSamples, kRomSetName, kRomParentName);
}

// Loaded once: the set is some 11 MB and several tests read it.
const arcrun::RomSet& Loaded() {
    static const arcrun::RomSet set = [] {
        arcrun::RomSet s;
        std::string error;
        EXPECT_TRUE(arcrun::LoadRomSet(kSetDir, TestList(), s, error)) << error;
        return s;
    }();
    return set;
}

uint32_t Long(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
}

TEST(TestRomSet, LoadsAlikeFromTheFolderAndTheZips) {
    const arcrun::RomSet& folder = Loaded();
    EXPECT_EQ(folder.program.size(), 7u * 0x20000);
    EXPECT_EQ(folder.graphics.size(), 0xA00000u);
    EXPECT_EQ(folder.audio.size(), 4u * 0x10000);
    EXPECT_EQ(folder.samples.size(), 2u * 0x40000);

    arcrun::RomSet zipped;
    std::string error;
    ASSERT_TRUE(arcrun::LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark.zip", TestList(),
                                   zipped, error))
        << error;
    EXPECT_TRUE(zipped.program == folder.program);
    EXPECT_TRUE(zipped.graphics == folder.graphics);
    EXPECT_TRUE(zipped.audio == folder.audio);
    EXPECT_TRUE(zipped.samples == folder.samples);
}

// The set's zip holds only part of the set: without its parent beside it the
// load stops at the first file that lies in the parent.
TEST(TestRomSet, SetZipNeedsItsParent) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("brmark_romset_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmark.zip", dir / "brmark.zip",
                  fs::copy_options::overwrite_existing);
    arcrun::RomSet set;
    std::string error;
    EXPECT_FALSE(arcrun::LoadRomSet((dir / "brmark.zip").string(), TestList(), set, error));
    EXPECT_EQ(error, "the set has no bmk.g01 (it may be in the parent set's zip, which should be "
                     "beside this one: there is no zip at " + (dir / "brmkp.zip").string() + ")");

    fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmkp.zip", dir / "brmkp.zip",
                  fs::copy_options::overwrite_existing);
    error.clear();
    EXPECT_TRUE(arcrun::LoadRomSet((dir / "brmark.zip").string(), TestList(), set, error))
        << error;
    fs::remove_all(dir);
}

// The 68000 program boots: stack and reset vectors, and every other vector at
// a handler inside the assembled code, not in the line-F filling behind it.
TEST(TestRomSet, ProgramVectorsPointAtCode) {
    const std::vector<uint8_t>& program = Loaded().program;
    ASSERT_GE(program.size(), 0x400u);
    EXPECT_EQ(Long(program, 0), 0x01000000u);  // stack at the top of work RAM
    for (int vector = 1; vector < 256; ++vector) {
        uint32_t handler = Long(program, 4 * vector);
        SCOPED_TRACE("vector " + std::to_string(vector));
        ASSERT_EQ(handler % 2, 0u);
        ASSERT_GE(handler, 0x400u);
        ASSERT_LT(handler + 1, program.size());
        EXPECT_NE(program[handler] >> 4, 0xF) << "handler in the filling";
    }
    // The filling is stored low byte first like the code: the last word of
    // the last file reads 0xF6FF.
    EXPECT_EQ(program[program.size() - 2], 0xF6);
    EXPECT_EQ(program[program.size() - 1], 0xFF);
}

TEST(TestRomSet, Z80ProgramStartsAtItsVectors) {
    const std::vector<uint8_t>& audio = Loaded().audio;
    ASSERT_GT(audio.size(), 0x66u);
    EXPECT_EQ(audio[0x00], 0xF3);  // DI
    EXPECT_EQ(audio[0x01], 0xC3);  // JP boot
    EXPECT_EQ(audio[0x38], 0xC3);  // JP irq
    EXPECT_EQ(audio[0x66], 0xED);  // RETN
    EXPECT_EQ(audio[0x67], 0x45);
}

// Pen of pixel (x, y) of a tile whose rows are bytesPerRow apart, in groups
// of 4 bytes per 8 pixels, byte b holding bit b of each pixel.
int Pen(const std::vector<uint8_t>& gfx, size_t offset, int bytesPerRow, int x, int y) {
    const uint8_t* group = &gfx[offset + size_t(bytesPerRow) * y + 4 * (x / 8)];
    int pen = 0;
    for (int b = 0; b < 4; ++b) pen |= (group[b] >> (7 - x % 8) & 1) << b;
    return pen;
}

// Tiles of the graphics image as tests/romset/graphics.py draws them; a
// wrong interleave or reorder on either side scrambles them.
TEST(TestRomSet, GraphicsHoldTheDrawnTiles) {
    struct Case {
        const char* what;
        size_t offset;
        int width, height, bytesPerRow;
        int (*pen)(int x, int y, int width, int height);
    };
    auto solid5 = [](int, int, int, int) { return 5; };
    auto across = [](int x, int, int w, int) { return x * 16 / w; };
    auto down = [](int, int y, int, int h) { return y * 16 / h; };
    auto checker = [](int x, int y, int, int) { return (x + y) & 1; };
    auto frame = [](int x, int y, int w, int h) {
        return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? 1 : 15;
    };
    auto corner = [](int x, int y, int w, int h) { return x < w / 2 && y < h / 2 ? 1 : 0; };
    const Case cases[] = {
        {"object 0x0005", 0x0005 * 128, 16, 16, 8, solid5},
        {"object 0x0010", 0x0010 * 128, 16, 16, 8, across},
        {"object 0x0014", 0x0014 * 128, 16, 16, 8, corner},
        {"layer 1 code 0x0011", 0x800000 + 0x0011 * 64, 16, 8, 8, down},
        {"layer 1 code 0x0012", 0x800000 + 0x0012 * 64, 16, 8, 8, checker},
        {"layer 2 code 0x1013", 0x800000 + 0x1013 * 128, 16, 16, 8, frame},
        {"layer 2 code 0x1010", 0x800000 + 0x1010 * 128, 16, 16, 8, across},
        {"layer 3 code 0x0814", 0x800000 + 0x0814 * 512, 32, 32, 16, corner},
        {"layer 3 code 0x0811", 0x800000 + 0x0811 * 512, 32, 32, 16, down},
    };
    const std::vector<uint8_t>& gfx = Loaded().graphics;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.offset + size_t(c.bytesPerRow) * c.height, gfx.size());
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += Pen(gfx, c.offset, c.bytesPerRow, x, y) != c.pen(x, y, c.width, c.height);
        EXPECT_EQ(wrong, 0);
    }
    // A numbered object tile: its border is pen 1 and its digits pen 14 on 0;
    // the digit 1 of 0x1234 is a column of pen 14 at x 5, rows 2 to 6.
    const size_t tile = 0x1234 * 128;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Pen(gfx, tile, 8, i, 0), 1);
        EXPECT_EQ(Pen(gfx, tile, 8, 0, i), 1);
    }
    for (int y = 2; y <= 6; ++y) EXPECT_EQ(Pen(gfx, tile, 8, 5, y), 14) << y;
    EXPECT_EQ(Pen(gfx, tile, 8, 2, 2), 0);
}

TEST(TestRomSet, SamplesHoldTheDrawnWaves) {
    const std::vector<uint8_t>& samples = Loaded().samples;
    ASSERT_EQ(samples.size(), 0x80000u);
    EXPECT_EQ(samples[0x00000], 0);                 // sine starts at 0
    EXPECT_EQ(int8_t(samples[0x00040]), 100);       // and peaks a quarter on
    EXPECT_EQ(int8_t(samples[0x10001]), 96);        // square
    EXPECT_EQ(int8_t(samples[0x10020]), -96);
    EXPECT_EQ(int8_t(samples[0x20005]), 5 - 128);   // sawtooth
    EXPECT_EQ(samples[0x61234], 0x12);              // page marks
    EXPECT_EQ(samples[0x7FFFF], 0);                 // silence
}

}  // namespace

namespace {

// A list file written in every allowed form reaches the program as the
// texts it means: lines of a role add up, the graphics start stays first,
// comments and blank lines drop out, names keep their bytes.
TEST(RomListFile, BecomesTheTextsItMeans) {
    using namespace arcrun::fixture;
    arcrun::RomList list = arcrun::ParsedList(kRomListProgram, kRomListGraphics, kRomListAudio,
                                                kRomListSamples, kRomSetName, kRomParentName);
    struct Expected {
        const char* what;
        const std::vector<arcrun::RomFile>* files;
        std::vector<std::pair<std::string, uint32_t>> items;
    };
    const Expected roles[] = {
        {"program", &list.program,
         {{"a.bin", 0xABCD}, {"b.bin", 0}, {"q\"uo\\te?.bin", 0x12345678},
          {"\xC3\xA9.bin", 0xFF}, {"w?\?=.bin", 0}}},
        {"graphics", &list.graphics, {{"g1", 1}, {"g2", 2}, {"g3", 3}, {"g4", 4}}},
        {"audio", &list.audio, {}},
        {"samples", &list.samples, {{"s.bin", 0x1F}}},
    };
    for (const Expected& role : roles) {
        SCOPED_TRACE(role.what);
        ASSERT_EQ(role.files->size(), role.items.size());
        for (size_t i = 0; i < role.items.size(); ++i) {
            EXPECT_EQ((*role.files)[i].name, role.items[i].first);
            EXPECT_EQ((*role.files)[i].crc, role.items[i].second);
        }
    }
    EXPECT_EQ(list.graphicsStart, 0x400000u);
    EXPECT_EQ(list.name, "brmark");
    EXPECT_EQ(list.parent, "");
}

}  // namespace
