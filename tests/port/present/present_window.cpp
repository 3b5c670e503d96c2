// The presenter in a real X11 window (the Xvfb that scripts/test starts),
// read back through X11 and compared with the off-screen render and with the
// CPU effects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "port/present/present.h"
#include "tests/port/present/present_gpu_model.h"
#include "tests/port/present/present_x11.h"

namespace {

constexpr int kWidth = 200, kHeight = 150;

class PresentWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_NE(display, nullptr) << "no X display: run through scripts/test, which starts Xvfb";
        // Windows of tests running at once would cover each other, and a
        // covered window reads back what covers it: one at a time per display.
        lock_ = open((std::filesystem::temp_directory_path() / ("brmark_display" + std::string(display) + ".lock"))
                         .c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window_ = SDL_CreateWindow("present test", kWidth, kHeight, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SyncWindow(window_);
        reader_ = std::make_unique<presenttest::X11Reader>();
        ASSERT_TRUE(reader_->Open());
        int w = 0, h = 0;
        ASSERT_TRUE(SDL_GetWindowSizeInPixels(window_, &w, &h));
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }
    void TearDown() override {
        presenter_.Close();
        reader_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
        if (lock_ >= 0) close(lock_);  // lets the next window test in
        lock_ = -1;
    }

    // SDL may make a new X window for a renderer that needs OpenGL: the
    // number is read each time.
    std::vector<uint32_t> ReadBack() {
        const uint64_t xwindow = uint64_t(
            SDL_GetNumberProperty(SDL_GetWindowProperties(window_), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
        return reader_->Read(xwindow, kWidth, kHeight);
    }

    // Shows the picture until the window holds `want` (within `tolerance`,
    // at the pixels `checked` marks, or all), for at most two seconds:
    // presenting reaches the server asynchronously. Returns the largest
    // difference seen last.
    int ShowUntil(const presenttest::Picture& picture, const SDL_FRect& rect, const std::vector<uint32_t>& want,
                  int tolerance, const std::vector<bool>* checked = nullptr) {
        int worst = 255;
        for (int attempt = 0; attempt < 40 && worst > tolerance; ++attempt) {
            presenter_.Show(picture.pixels.data(), picture.width, picture.height, rect);
            if (presenter_.device) SDL_WaitForGPUIdle(presenter_.device);
            SDL_PumpEvents();
            const std::vector<uint32_t> got = ReadBack();
            if (got.size() != want.size()) continue;
            worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (!checked || (*checked)[i]) worst = std::max(worst, presenttest::ChannelDistance(got[i], want[i]));
            if (worst > tolerance) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return worst;
    }

    int lock_ = -1;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<presenttest::X11Reader> reader_;
    port::Presenter presenter_;
};

TEST_F(PresentWindow, GpuShowMatchesTheOffscreenRender) {
    std::string error;
    ASSERT_TRUE(presenter_.Open(window_, true, error)) << error;
    ASSERT_NE(presenter_.device, nullptr) << error;  // the GPU path claimed the window
    EXPECT_EQ(presenter_.renderer, nullptr);
    // The present mode never waits for the display.
    EXPECT_TRUE(SDL_WindowSupportsGPUPresentMode(presenter_.device, window_, SDL_GPU_PRESENTMODE_IMMEDIATE) ||
                SDL_WindowSupportsGPUPresentMode(presenter_.device, window_, SDL_GPU_PRESENTMODE_MAILBOX));
    int w = 0, h = 0;
    ASSERT_TRUE(presenter_.Size(w, h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);

    const presenttest::Picture picture = presenttest::RandomPicture(48, 28, 9);
    struct Case {
        SDL_FRect rect;
        port::Scaling scaling;
        int crt;
        bool curvature;
    };
    for (const Case& c : {Case{{4, 19, 192, 112}, port::kScalingSharp, 0, false},
                          Case{{10, 5, 170, 131}, port::kScalingSharp, 2, true},
                          Case{{0, 0, 200, 150}, port::kScalingSmooth, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "crt " << c.crt << " curvature " << c.curvature);
        presenter_.scaling = c.scaling;
        presenter_.crt = c.crt;
        presenter_.curvature = c.curvature;
        std::vector<uint32_t> rendered;
        ASSERT_TRUE(port::Presenter::Render(picture.pixels.data(), picture.width, picture.height, kWidth, kHeight,
                                            c.rect, c.scaling, rendered, error, c.crt, c.curvature))
            << error;
        EXPECT_LE(ShowUntil(picture, c.rect, rendered, 1), 1);
    }
}

TEST_F(PresentWindow, RendererPathShowsTheCpuEffects) {
    std::string error;
    ASSERT_TRUE(presenter_.Open(window_, false, error)) << error;
    ASSERT_NE(presenter_.renderer, nullptr);
    EXPECT_EQ(presenter_.device, nullptr);
    const presenttest::Picture picture = presenttest::RandomPicture(48, 28, 4);
    const SDL_FRect rect{12, 9, 171, 128};
    presenter_.crt = 2;
    presenter_.curvature = true;
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xFF000000);
    // The first Show makes the effects; the window must then hold them in
    // the rectangle and black around it.
    presenter_.Show(picture.pixels.data(), picture.width, picture.height, rect);
    ASSERT_EQ(presenter_.effectPixels.size(), size_t(171) * 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 171; ++x)
            want[size_t(y + 9) * kWidth + x + 12] = 0xFF000000 | presenter_.effectPixels[size_t(y) * 171 + x];
    EXPECT_LE(ShowUntil(picture, rect, want, 1), 1);
}

TEST_F(PresentWindow, RendererEnlargesByWholeMultiples) {
    std::string error;
    ASSERT_TRUE(presenter_.Open(window_, false, error)) << error;
    const presenttest::Picture picture = presenttest::RandomPicture(16, 8, 2);
    presenter_.scaling = port::kScalingSharp;
    // 1.5 times the picture's height enlarges by 2 first; 9 times stops at 8.
    presenter_.Show(picture.pixels.data(), 16, 8, SDL_FRect{0, 0, 24, 12});
    EXPECT_EQ(presenter_.scaledFactor, 2);
    const SDL_FRect nine{28, 39, 144, 72};
    presenter_.Show(picture.pixels.data(), 16, 8, nine);
    EXPECT_EQ(presenter_.scaledFactor, 8);
    ASSERT_NE(presenter_.scaledTexture, nullptr);

    // Each source pixel's 9 x 9 block holds its colour away from the seams;
    // around the rectangle the window is black.
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xFF000000);
    std::vector<bool> checked(want.size(), true);
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 144; ++x) {
            const int bx = x % 9, by = y % 9;
            const size_t at = size_t(y + 39) * kWidth + x + 28;
            want[at] = 0xFF000000 | picture.pixels[size_t(y / 9) * 16 + x / 9];
            checked[at] = bx >= 1 && bx <= 7 && by >= 1 && by <= 7;
        }
    }
    EXPECT_LE(ShowUntil(picture, nine, want, 1, &checked), 1);
}

// With the Vulkan loader shown no driver, the window still opens: on the 2D
// renderer, with SDL's refusal of the GPU in the error text.
}  // namespace
