/*
 * Runs ParseRomList over tables of list texts and compares the files, graphics start and set names
 * it gives. A text is a run of items split by white space, each a name with an optional colon and
 * hexadecimal CRC; the graphics text alone may begin with an at sign and a start. A malformed CRC
 * refuses the whole call with a message, while an odd start is still accepted. The tables hold the
 * expected results, which SameFiles compares and Show prints when they differ.
 */
#include "board/romset/romset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arcrun {
namespace {

// One text and the files it must give, in order; a name without a CRC is expected with crc 0.
struct ListCase {
    const char* what;
    const char* text;
    std::vector<RomFile> files;
};

const ListCase kListCases[] = {
    {"empty text", "", {}},
    {"white space only", " \t\r\n\v\f ", {}},
    {"name and eight digits", "a.bin:0123abcd", {{"a.bin", 0x0123ABCD}}},
    {"name and one digit", "a.bin:7", {{"a.bin", 7}}},
    {"name alone", "a.bin", {{"a.bin", 0}}},
    {"0x prefix", "a.bin:0x10", {{"a.bin", 0x10}}},
    {"0X prefix and eight digits", "a.bin:0XFFFFFFFF", {{"a.bin", 0xFFFFFFFF}}},
    {"upper and lower case alike", "a:ABCDEF01 b:abcdef01", {{"a", 0xABCDEF01}, {"b", 0xABCDEF01}}},
    {"many separators, order kept, repeats kept",
     "\n  b:2\t\ta:1\r\n\nb:2  ",
     {{"b", 2}, {"a", 1}, {"b", 2}}},
    {"colon at start gives empty name", ":ff", {{"", 0xFF}}},
    {"at sign is a name in other lists", "@10 x", {{"@10", 0}, {"x", 0}}},
};

// A CRC that is not 1 to 8 hexadecimal digits would otherwise read as 0,
// "not checked": a typo would silently turn the check off.
const char* const kMalformedItems[] = {
    "a.bin:",           // colon, no digits
    "a.bin:zz12",       // no digit at all
    "a.bin:123456789",  // nine digits
    "a.bin:000000000",  // nine digits, even as zeros
    "a.bin:1fq9",       // digits then other text
    "a.bin:12:34",      // a second colon
    "a.bin:0x",         // prefix alone
    "a.bin:0xg",
    "a.bin:0x0x12",     // prefix twice
    "a.bin:-1",
    "a.bin:+ff",
};

TEST(RomList, MalformedCrcIsRefusedInEveryRole) {
    for (const char* item : kMalformedItems) {
        // Good items stand on both sides of the bad one, so a parser that skipped it, or stopped
        // there and kept what it had, would return true and fail the test.
        const std::string text = std::string("good.bin:1 ") + item + " later.bin";
        const char* roles[] = {"program", "graphics", "audio", "samples"};
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(std::string(roles[r]) + " " + item);
            // Just one role gets a text and the others stay empty, so the role named in the
            // message has to be the one that holds the bad item.
            const char* texts[4] = {"", "", "", ""};
            texts[r] = text.c_str();
            RomList list;
            std::string error;
            EXPECT_FALSE(ParseRomList(texts[0], texts[1], texts[2], texts[3], "brmark", "", list, error));
            EXPECT_NE(error.find(roles[r]), std::string::npos) << error;
            // The message must quote the item whole, name and CRC, so that it can be found in the
            // list.
            EXPECT_NE(error.find(std::string("\"") + item + "\""), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    // After a graphics start the items are checked the same way.
    RomList list;
    std::string error;
    EXPECT_FALSE(ParseRomList("", "@400000 g:xyz", "", "", "brmark", "", list, error));
    EXPECT_NE(error.find("g:xyz"), std::string::npos) << error;
}

// Order and repeats count: {b, a, b} equals neither {a, b, b} nor {b, a}.
bool SameFiles(const std::vector<RomFile>& a, const std::vector<RomFile>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].crc != b[i].crc) return false;
    return true;
}

// CRCs are printed in decimal, so a.bin:0x10 shows as [a.bin:16].
std::string Show(const std::vector<RomFile>& files) {
    std::string s;
    for (const RomFile& f : files) s += "[" + f.name + ":" + std::to_string(f.crc) + "]";
    return s;
}

TEST(RomList, ListTexts) {
    for (const ListCase& c : kListCases) {
        // Every role reads its text the same way.
        RomList list;
        std::string error;
        // The graphics text is left empty here because "@10 x" would be read there as a start and
        // one file, not as two names.
        ASSERT_TRUE(ParseRomList(c.text, "", c.text, c.text, "", "", list, error)) << c.what << ": " << error;
        EXPECT_TRUE(SameFiles(list.program, c.files)) << c.what << ": " << Show(list.program);
        EXPECT_TRUE(SameFiles(list.audio, c.files)) << c.what;
        EXPECT_TRUE(SameFiles(list.samples, c.files)) << c.what;
        // A graphics text without a leading at sign is an ordinary list.
        if (c.text[0] != '@') {
            // For the empty text, text[0] is the closing zero byte, so that row is tried as a
            // graphics text too.
            RomList g;
            ASSERT_TRUE(ParseRomList("", c.text, "", "", "", "", g, error)) << c.what << ": " << error;
            EXPECT_TRUE(SameFiles(g.graphics, c.files)) << c.what;
            EXPECT_EQ(g.graphicsStart, 0u) << c.what;
        }
    }
}

// One graphics text with the start and the files it must give; start is 0 when the text gives
// none.
struct StartCase {
    const char* what;
    const char* text;
    uint64_t start;
    std::vector<RomFile> files;
};

// The at sign counts only as the very first character, and the start ends at the first character
// that is no hexadecimal digit. In "@10g1 g2" the digits 1 and 0 give 0x10, and g1 follows with no
// space needed. In "@zz g" there are no digits, so the start is 0 and zz is the first name,
// without its at sign. 0x1000000000 does not fit in 32 bits and becomes 0xFFFFFFFF.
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
        RomList list;
        std::string error;
        // An assertion ends the test at the first text refused, so the rows after it are not
        // tried.
        ASSERT_TRUE(ParseRomList("", c.text, "", "", "", "", list, error)) << c.what << ": " << error;
        EXPECT_EQ(list.graphicsStart, c.start) << c.what;
        EXPECT_TRUE(SameFiles(list.graphics, c.files)) << c.what << ": " << Show(list.graphics);
    }
}

TEST(RomList, RolesAndNamesKeptApart) {
    RomList list;
    std::string error;
    // Each role gets names of its own, so a file put in the wrong list shows at once. The start is
    // hexadecimal without a prefix, and s1:0a must read as 0xA.
    ASSERT_TRUE(ParseRomList("p1:1 p2:2", "@8 g1 g2 g3 g4", "a1", "s1:0a s2", "brmark", "brmkp", list, error))
        << error;
    EXPECT_TRUE(SameFiles(list.program, {{"p1", 1}, {"p2", 2}}));
    EXPECT_TRUE(SameFiles(list.graphics, {{"g1", 0}, {"g2", 0}, {"g3", 0}, {"g4", 0}}));
    EXPECT_TRUE(SameFiles(list.audio, {{"a1", 0}}));
    EXPECT_TRUE(SameFiles(list.samples, {{"s1", 0xA}, {"s2", 0}}));
    EXPECT_EQ(list.graphicsStart, 8u);
    EXPECT_EQ(list.name, "brmark");
    EXPECT_EQ(list.parent, "brmkp");
    RomList bare;
    // Four empty texts and an empty parent are accepted: neither is an error to the parser.
    ASSERT_TRUE(ParseRomList("", "", "", "", "x", "", bare, error)) << error;
    EXPECT_EQ(bare.parent, "");
}

}  // namespace
}  // namespace arcrun
