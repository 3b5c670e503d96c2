// The shown picture: the status panel and its text where the layout puts
// them, the menu's enlarged background, and the periodic screenshots.
#include <filesystem>
#include <vector>

#include "tests/port/app_fixture.h"
#include "tests/support/png_picture.h"

namespace port {
namespace {

using testing::AppPort;

uint32_t Blend(uint32_t p) {
    const uint32_t panel[3] = {20, 22, 30};
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) out |= ((((p >> (8 * c)) & 0xFF) * 35 + panel[c] * 220) / 255) << (8 * c);
    return out;
}

TEST_F(AppPort, StatusPanelsWhereTheLayoutPutsThem) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 30; ++f) p.RunFrame();
    const int w = p.machine->pitch;
    ASSERT_EQ(w, 384);
    const std::vector<uint32_t> board(p.machine->picture.begin(), p.machine->picture.begin() + w * 224);

    std::vector<uint32_t> shown;
    p.Shown(shown);
    EXPECT_EQ(shown, board);  // full speed, running: nothing added

    const struct {
        const char* name;
        bool paused;
        int slowBy;
        uint64_t frame;
        int from, to;  // panel columns, the last one excluded
    } cases[] = {
        {"SPEED 1/2", false, 2, 30, 162, 222},
        {"SPEED 1/4", false, 4, 30, 162, 222},
        {"STOPPED  frame 1234", true, 1, 1234, 132, 252},
        {"STOPPED at a slow speed", true, 4, 1234, 132, 252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.paused = c.paused;
        p.menu.SetSlowBy(c.slowBy);
        p.frame = c.frame;
        p.Shown(shown);
        ASSERT_EQ(shown.size(), board.size());
        int white = 0;
        for (int y = 0; y < 224; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t got = shown[y * w + x], was = board[y * w + x];
                const bool inPanel = y >= 211 && y <= 222 && x >= c.from && x < c.to;
                if (!inPanel) {
                    ASSERT_EQ(got, was) << x << "," << y;
                } else if ((got & 0xFFFFFF) == 0xFFFFFF) {
                    // Text: only on its eight rows, from the text's left edge.
                    ASSERT_GE(y, 213);
                    ASSERT_LE(y, 220);
                    ASSERT_GE(x, c.from + 3);
                    ++white;
                } else {
                    ASSERT_EQ(got, Blend(was)) << x << "," << y;
                }
            }
        }
        EXPECT_GT(white, 20);
    }
    p.paused = false;
    p.menu.SetSlowBy(1);
}

TEST_F(AppPort, MenuBackgroundIsTheShownPictureEnlarged) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 5; ++f) p.RunFrame();
    // The game's own switches would set the width back every frame.
    arcrun::TheGame().beforeFrame = nullptr;
    const struct {
        int wide;
        unsigned width;
    } cases[] = {{0, 896}, {64, 1194}};
    for (const auto& c : cases) {
        // The wide picture is the game's choice; here the board is told directly.
        p.machine->video.wide = c.wide;
        p.RunFrame();
        std::vector<uint32_t> shown, menu;
        p.Shown(shown);
        unsigned width = 0, height = 0;
        p.MenuPicture(menu, width, height);
        const unsigned w = unsigned(p.machine->pitch);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, 672u);
        ASSERT_EQ(menu.size(), size_t(width) * height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                ASSERT_EQ(menu[y * width + x], shown[(y / 3) * w + x * w / width]) << x << "," << y;
        EXPECT_EQ(menu[width - 1], shown[w - 1]);  // the last column from the last source column
    }
}

TEST_F(AppPort, ScreenshotsHoldTheShownPicture) {
    port_->options.shotEvery = 4;
    port_->options.shotPrefix = File("shot_");
    Start();
    Port& p = *port_;
    for (int f = 0; f < 7; ++f) p.RunFrame();
    p.menu.SetSlowBy(2);  // the status line is part of what is shown
    p.RunFrame();
    std::vector<uint32_t> shown;
    p.Shown(shown);
    EXPECT_TRUE(std::filesystem::exists(File("shot_000004.png")));
    EXPECT_FALSE(std::filesystem::exists(File("shot_000005.png")));
    const testpng::PixelPicture pic = testpng::ReadPngPixels(File("shot_000008.png"));
    ASSERT_EQ(pic.width, 384u);
    ASSERT_EQ(pic.height, 224u);
    for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(pic.pixels[i], shown[i] & 0xFFFFFF) << i;

    // A long prefix is used whole, not cut to another file's name.
    const std::string longPrefix = File(std::string(600, 'x').substr(0, 200) + "/" + std::string(200, 'y') + "/");
    std::filesystem::create_directories(longPrefix);
    p.options.shotPrefix = longPrefix + std::string(150, 'z');
    for (int f = 0; f < 4; ++f) p.RunFrame();
    EXPECT_TRUE(std::filesystem::exists(p.options.shotPrefix + "000012.png"));
}

}  // namespace
}  // namespace port
