// The window following the display features, on SDL's dummy video driver
// (it keeps full screen as a flag and applies sizes at once).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "port/present/present.h"
#include "port/window.h"

namespace {

// The window starts at 896 by 672, and the remembered values below describe it: 384 columns at 4:3
// and size 3, since 3 x 224 rows = 672.
class WindowSize : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window_ = SDL_CreateWindow("size", 896, 672, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    // GoogleTest calls this even after a failed assertion in SetUp, so the window may still be
    // null.
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    std::pair<int, int> Size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {w, h};
    }
    // Expected width for a height, rounded to the nearest pixel. The last argument widens 4:3 with
    // the columns: 1.3333 for 384, 1.5556 for 448. At 448 rows, 384 columns in 4:3 give 597.33, so
    // 597.
    static int Width(int columns, port::Shape shape, int height) {
        return int(std::lroundf(port::PictureShape(columns, 224, shape, float(columns) * 1.3333334f / 384.0f) *
                                float(height)));
    }

    SDL_Window* window_ = nullptr;
    int columns_ = 384, shape_ = port::kShapeFourThree, size_ = 3;
};

TEST_F(WindowSize, FollowsColumnsShapeAndSize) {
    struct Step {
        const char* what;
        int columns, shape, size;
        std::pair<int, int> expected;
    };
    // The steps build on one another: each begins with the window and the remembered values the
    // step before left.
    const Step steps[] = {
        {"nothing changed", 384, port::kShapeFourThree, 3, {896, 672}},
        {"size 2", 384, port::kShapeFourThree, 2, {Width(384, port::kShapeFourThree, 448), 448}},
        {"square pixels keep the height", 384, port::kShapeSquarePixels, 2,
         {Width(384, port::kShapeSquarePixels, 448), 448}},
        {"wider picture", 448, port::kShapeSquarePixels, 2, {Width(448, port::kShapeSquarePixels, 448), 448}},
        {"fill at size 4", 448, port::kShapeFill, 4, {Width(448, port::kShapeFill, 896), 896}},
    };
    for (const Step& s : steps) {
        // The last three arguments are the values last followed; the call overwrites them with the
        // new ones.
        port::FollowSize(window_, s.columns, s.shape, s.size, columns_, shape_, size_);
        EXPECT_EQ(Size(), s.expected) << s.what;
        EXPECT_EQ(columns_, s.columns);
        EXPECT_EQ(shape_, s.shape);
        EXPECT_EQ(size_, s.size);
    }
    // The width rule's 4:3 at 448 rows, as the window is first made.
    EXPECT_EQ(Width(384, port::kShapeFourThree, 448), 597);
}

TEST_F(WindowSize, AChangeMadeFullScreenIsNeverApplied) {
    ASSERT_TRUE(SDL_SetWindowFullscreen(window_, true));
    SDL_SyncWindow(window_);
    ASSERT_TRUE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
    // The new values are remembered although the window is full screen, so the same request later
    // counts as no change.
    port::FollowSize(window_, 384, port::kShapeSquarePixels, 2, columns_, shape_, size_);
    EXPECT_EQ(size_, 2);
    EXPECT_EQ(shape_, port::kShapeSquarePixels);
    ASSERT_TRUE(SDL_SetWindowFullscreen(window_, false));
    SDL_SyncWindow(window_);
    const std::pair<int, int> left = Size();
    port::FollowSize(window_, 384, port::kShapeSquarePixels, 2, columns_, shape_, size_);
    EXPECT_EQ(Size(), left) << "applied after leaving full screen";
    // Shows that the size kept is not by chance the one that was asked for.
    EXPECT_NE(Size(), std::make_pair(Width(384, port::kShapeSquarePixels, 448), 448));
}

}  // namespace
