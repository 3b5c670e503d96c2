// The colour editor's panel drawn over a known picture: golden CRC-32s at
// the normal and a wide width, and the places the layout promises.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "port/colour_editor_panel.h"
#include "tests/game/colours_fixture.h"

namespace arcrun::colours::testing {
namespace {

int g_viewed = 10;
bool ViewerOn() { return true; }
int Viewed() { return g_viewed; }
int ViewerCharacter(int i) { return i >= 0 && i < 3 ? kIds[i] : -1; }
std::vector<const char*> Animations() { return {"Idle", "Walk"}; }

class PanelTest : public ColoursTest {
protected:
    void SetUp() override {
        ColoursTest::SetUp();
        Description& d = TheDescription();
        d.viewerActive = ViewerOn;
        d.viewedCharacter = Viewed;
        d.viewerCharacter = ViewerCharacter;
        d.animationNames = Animations;
        d.backgroundNames = {"Dojo"};
        TheGame().features.push_back(
            {"model_size", "Model viewer", "Size", "", kFeatureSession, {"Small", "Large"}});
        Start();
        BeforeFrame(Board());
        for (const Command& c : TheGame().commands)
            if (std::string(c.key) == "colours_edit") c.run(Board());
        Frame(0);
    }
    void Frame(uint16_t input) {
        Board().inputs[0] = input;
        EditorBeforeFrame(Board());
    }
    void Press(uint16_t input) {
        Frame(input);
        Frame(0);
    }
    // A picture of W columns with a pattern, then the panel over it.
    uint32_t DrawAt(int W) {
        Machine& m = Board();
        m.pitch = W;
        m.picture.assign(size_t(W) * Machine::kPictureLines, 0);
        for (int y = 0; y < Machine::kPictureLines; ++y)
            for (int x = 0; x < W; ++x)
                m.picture[size_t(y * W + x)] = 0xFF000000u | uint32_t((x * 2) & 0xFF) | uint32_t(y) << 8 | 0x400000u;
        before_ = m.picture;
        EditorFrame(m);
        if (const char* dump = std::getenv("BRMARK_PANEL_DUMP")) {
            std::string ppm = "P6\n" + std::to_string(W) + " 224\n255\n";
            for (uint32_t px : m.picture) ppm += {char(px), char(px >> 8), char(px >> 16)};
            const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string error;
            recomp::WriteFile(std::string(dump) + "/" + t->name() + "_" + std::to_string(W) + ".ppm", ppm, error);
        }
        return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.picture.data()), uInt(m.picture.size() * 4)));
    }
    uint32_t At(int x, int y) const { return Board().picture[size_t(y * Board().pitch + x)]; }
    std::vector<uint32_t> before_;
};

TEST_F(PanelTest, ColourRowGoldens) {
    SetColour(10, 0, 0, 1, 0x0F8);
    Press(16);  // LP: copy it, with a message
    Press(1);   // colour 3
    Press(2);   // back to colour 2, the 0x0F8 one
    EXPECT_EQ(DrawAt(384), 1853822808u);
    // The panel covers columns 240 to 379; row 100 is background only there.
    EXPECT_EQ(At(239, 100), before_[100 * 384 + 239]);
    EXPECT_NE(At(240, 100), before_[100 * 384 + 240]);
    EXPECT_NE(At(379, 100), before_[100 * 384 + 379]);
    EXPECT_EQ(At(380, 100), before_[100 * 384 + 380]);
    // Green level 15: a bar of 64 pixels; red level 0: 4 pixels (row 7 at y 89).
    const uint32_t green = 0xFF000000u | 80u << 16 | 200u << 8 | 60u;
    const uint32_t red = 0xFF000000u | 60u << 16 | 60u << 8 | 230u;
    const uint32_t back = 0xFF000000u | 64u << 16 | 52u << 8 | 50u;
    EXPECT_EQ(At(384 - 92, 19 + 80 + 3), green);
    EXPECT_EQ(At(384 - 29, 19 + 80 + 3), green);
    EXPECT_EQ(At(384 - 92 + 3, 19 + 70 + 3), red);
    EXPECT_EQ(At(384 - 92 + 4, 19 + 70 + 3), back);
    EXPECT_EQ(DrawAt(448), 3262480532u);
    EXPECT_EQ(At(448 - 144 - 1, 100), before_[100 * 448 + 448 - 145]);
}

TEST_F(PanelTest, LoadRowGolden) {
    PutFile("library/Hero/Hero 12.txt", "#111\n");
    PutFile("library/Hero/A saved set named long.txt", "#222\n");
    Press(8);
    Press(8);
    Press(8);
    Press(8);
    Press(8);
    Press(8);
    Press(8);  // from Colour up to Load
    ASSERT_EQ(Editor().row, 12);
    Press(1);
    Press(1);  // the second: Hero 12, shown as 12
    for (int i = 0; i < 130; ++i) Frame(0);  // past the message
    EXPECT_EQ(DrawAt(384), 821515803u);
}

TEST_F(PanelTest, NotDrawnWithoutEditor) {
    EndEditor();
    DrawAt(384);
    EXPECT_EQ(Board().picture, before_);
}

}  // namespace
}  // namespace arcrun::colours::testing
