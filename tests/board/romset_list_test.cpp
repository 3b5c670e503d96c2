/*
 * Runs short ROM list texts through ParseRomList and compares the parsed file lists, in order,
 * with tables of expected names and CRCs. One table holds the plain list syntax and is run through
 * the program, audio, samples and graphics arguments; the other covers the hexadecimal start that
 * a graphics text may carry behind an at sign. SameFiles decides a match and Show turns a wrong
 * list into text for the failure message. The last test gives each role a different text, so that
 * mixed-up arguments show.
 */
#include "board/romset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arcrun {
namespace {

// An expected crc of 0 stands both for an item without digits and for one whose digits are zero;
// the parsed list does not tell them apart.
struct ListCase {
    const char* what;
    const char* text;
    std::vector<RomFile> files;
};

const ListCase kListCases[] = {
    {"empty text", "", {}},
    {"white space only", " \t\r\n\v\f ", {}},
    {"name and eight digits", "a.bin:0123abcd", {{"a.bin", 0x0123ABCD}}},
    {"name alone", "a.bin", {{"a.bin", 0}}},
    {"name and colon", "a.bin:", {{"a.bin", 0}}},
    {"colon then no digit", "a.bin:zz12", {{"a.bin", 0}}},
    {"second colon ends digits", "a.bin:12:34", {{"a.bin", 0x12}}},
    {"digits then other text", "a.bin:1fq9", {{"a.bin", 0x1F}}},
    {"0x prefix", "a.bin:0x10", {{"a.bin", 0x10}}},
    {"0x without digits reads the 0", "a.bin:0xg", {{"a.bin", 0}}},
    {"upper and lower case alike", "a:ABCDEF01 b:abcdef01", {{"a", 0xABCDEF01}, {"b", 0xABCDEF01}}},
    {"too large saturates", "a:123456789", {{"a", 0xFFFFFFFF}}},
    {"leading zeros are not too large", "a:000000000012345678", {{"a", 0x12345678}}},
    {"many separators, order kept, repeats kept",
     "\n  b:2\t\ta:1\r\n\nb:2  ",
     {{"b", 2}, {"a", 1}, {"b", 2}}},
    {"colon at start gives empty name", ":ff", {{"", 0xFF}}},
    {"at sign is a name in other lists", "@10 x", {{"@10", 0}, {"x", 0}}},
};

// Order and repeats count: b, a, b does not match a, b, b. The size check comes first because the
// loop indexes b by the length of a.
bool SameFiles(const std::vector<RomFile>& a, const std::vector<RomFile>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].crc != b[i].crc) return false;
    return true;
}

// CRCs print in decimal, so an expected 0x1F appears as 31 in a failure message.
std::string Show(const std::vector<RomFile>& files) {
    std::string s;
    for (const RomFile& f : files) s += "[" + f.name + ":" + std::to_string(f.crc) + "]";
    return s;
}

TEST(RomList, ListTexts) {
    for (const ListCase& c : kListCases) {
        // Every role reads its text the same way.
        const RomList list = ParseRomList(c.text, "", c.text, c.text, "", "");
        EXPECT_TRUE(SameFiles(list.program, c.files)) << c.what << ": " << Show(list.program);
        EXPECT_TRUE(SameFiles(list.audio, c.files)) << c.what;
        EXPECT_TRUE(SameFiles(list.samples, c.files)) << c.what;
        // A graphics text without a leading at sign is an ordinary list.
        if (c.text[0] != '@') {
            // The "@10 x" case never gets here, since as graphics text its at sign would be taken
            // as the start prefix.
            const RomList g = ParseRomList("", c.text, "", "", "", "");
            EXPECT_TRUE(SameFiles(g.graphics, c.files)) << c.what;
            EXPECT_EQ(g.graphicsStart, 0u) << c.what;
        }
    }
}

struct StartCase {
    const char* what;
    const char* text;
    uint64_t start;
    std::vector<RomFile> files;
};

// Start digits are hexadecimal and end at the first other character: "@10g1 g2" gives 0x10 and
// leaves "g1 g2" as items. With no digit, as in "@zz g", the start is 0 and the at sign is still
// dropped from the name.
const StartCase kStartCases[] = {
    {"no prefix", "g1 g2", 0, {{"g1", 0}, {"g2", 0}}},
    {"start and files", "@400000 g1:1 g2:2", 0x400000, {{"g1", 1}, {"g2", 2}}},
    {"start alone", "@1000", 0x1000, {}},
    {"upper case start", "@AbC g", 0xABC, {{"g", 0}}},
    {"0x start", "@0x20 g", 0x20, {{"g", 0}}},
    {"items read right after the digits", "@10g1 g2", 0x10, {{"g1", 0}, {"g2", 0}}},
    {"non-digit after at sign", "@zz g", 0, {{"zz", 0}, {"g", 0}}},
    {"space after at sign", "@ 10 g", 0, {{"10", 0}, {"g", 0}}},
    {"leading space: no prefix", " @10 g", 0, {{"@10", 0}, {"g", 0}}},
    {"start too large saturates", "@1000000000 g", 0xFFFFFFFF, {{"g", 0}}},
};

TEST(RomList, GraphicsStartPrefix) {
    for (const StartCase& c : kStartCases) {
        const RomList list = ParseRomList("", c.text, "", "", "", "");
        EXPECT_EQ(list.graphicsStart, c.start) << c.what;
        EXPECT_TRUE(SameFiles(list.graphics, c.files)) << c.what << ": " << Show(list.graphics);
    }
}

TEST(RomList, RolesAndNamesKeptApart) {
    const RomList list = ParseRomList("p1:1 p2:2", "@8 g1 g2 g3 g4", "a1", "s1:0a s2", "brmark", "brmkp");
    EXPECT_TRUE(SameFiles(list.program, {{"p1", 1}, {"p2", 2}}));
    EXPECT_TRUE(SameFiles(list.graphics, {{"g1", 0}, {"g2", 0}, {"g3", 0}, {"g4", 0}}));
    EXPECT_TRUE(SameFiles(list.audio, {{"a1", 0}}));
    EXPECT_TRUE(SameFiles(list.samples, {{"s1", 0xA}, {"s2", 0}}));
    EXPECT_EQ(list.graphicsStart, 8u);
    EXPECT_EQ(list.name, "brmark");
    EXPECT_EQ(list.parent, "brmkp");
    EXPECT_EQ(ParseRomList("", "", "", "", "x", "").parent, "");
}

}  // namespace
}  // namespace arcrun
