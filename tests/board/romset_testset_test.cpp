// The test ROM set the build makes: its files are what its list says.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/rom_list_texts.h"
#include "tests/romset/romset_list.h"

namespace {

// The files lie in a folder with the same name as the set, which the first test compares with
// kRomSetName.
const std::string kSetDir = std::string(BRMARK_ROMSET_DIR) + "/brmark";

struct Item {
    std::string name;
    uint32_t crc;
};

// The test list is written by the build as "name:crc" items only.
std::vector<Item> Items(const char* text) {
    // A word without a colon fails the test but is then skipped, so the other items are still
    // checked. Without the skip, npos + 1 would wrap to 0 and the whole word would be read as a
    // hexadecimal number.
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

// Returns false only if the file can't be opened. An empty file gives true and empty data, which
// is why the caller checks for emptiness itself.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t Crc(const std::vector<uint8_t>& data) {
    return uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

// The files field is the exact item count expected, so adding a file to a role's list means
// changing its number in kRoles too.
struct Role {
    const char* what;
    const char* text;
    size_t files;
};

const Role kRoles[] = {
    {"program", arcrun::testset::kRomListProgram, 7},
    {"graphics", arcrun::testset::kRomListGraphics, 12},
    {"audio", arcrun::testset::kRomListAudio, 2},
    {"samples", arcrun::testset::kRomListSamples, 2},
};

TEST(TestRomSet, FilesHaveTheListedNamesAndCrcs) {
    // Both sets live across the role loop, so a name or CRC shared by two roles fails just like
    // one repeated within a role.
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
    // This must be an ASSERT, because the loop reads items[g + 1] to items[g + 3] without a
    // further bounds check.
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
        // Counts the group as four times its first file, which holds because the loop above
        // expects equal sizes.
        total += 4 * first.size();
    }
    // The scroll layers' tiles lie from 8 MB on, so the image must reach past it.
    EXPECT_GT(total, 0x800000u);
}

TEST(TestRomSet, ProgramsCarryTheTestSetsListByDefault) {
#ifdef BRMARK_DEFAULT_ROM_LIST
    // EXPECT_STREQ compares the characters, not the pointers, so the two headers' constants may be
    // separate copies of the same text.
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
