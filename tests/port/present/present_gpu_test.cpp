// The GPU program rendered off screen on Mesa's software Vulkan (SDL's
// offscreen video driver), against a float model of the fragment program.
// Only the SPIR-V shaders run here; no device on these machines takes Metal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "port/present/present.h"
#include "tests/port/present/present_gpu_model.h"

namespace {

class GpuRender : public ::testing::Test {
protected:
    // The hint must precede SDL_Init, which is where the video driver is chosen.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

using presenttest::Picture;

TEST_F(GpuRender, WholeMultipleGivesFlatBlocksAndBlackOutside) {
    const Picture picture = presenttest::RandomPicture(8, 4, 11);
    // At four output pixels per source pixel, the centres lie 0.125 or 0.375 of a texel from the
    // texel's centre. Both are within the flat part, so nothing blends and the test can ask for
    // exact equality.
    const int ow = 40, oh = 30;
    const SDL_FRect rect{4, 3, 32, 16};  // 4 x 4 per source pixel
    std::vector<uint32_t> out;
    std::string error;
    ASSERT_TRUE(port::Presenter::Render(picture.pixels.data(), 8, 4, ow, oh, rect, port::kScalingSharp, out, error, 0,
                                        false))
        << error;
    ASSERT_EQ(out.size(), size_t(ow) * oh);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            const uint32_t got = out[size_t(y) * ow + x];
            const bool inside = x >= 4 && x < 36 && y >= 3 && y < 19;
            // Output pixel (13, 9) falls in source column 2, row 1, which is index 10. The
            // picture's top byte is 0, so the opaque alpha is added here.
            const uint32_t want =
                inside ? (picture.pixels[size_t((y - 3) / 4) * 8 + (x - 4) / 4] | 0xFF000000) : 0xFF000000;
            ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(GpuRender, AgreesWithTheFragmentModel) {
    const Picture picture = presenttest::RandomPicture(24, 16, 5);
    const int ow = 100, oh = 72;
    const SDL_FRect rect{5, 4, 90, 61};  // 3.75 x 3.81: seams between blocks
    // Runs all 18 combinations of CRT level, scaling and curvature, since the effects build on
    // each other's coordinates.
    for (int crt = 0; crt <= 2; ++crt) {
        for (port::Scaling scaling : {port::kScalingSharp, port::kScalingWholePixels, port::kScalingSmooth}) {
            for (bool curvature : {false, true}) {
                SCOPED_TRACE(testing::Message() << "crt " << crt << " scaling " << scaling << " curvature " << curvature);
                std::vector<uint32_t> out;
                std::string error;
                ASSERT_TRUE(port::Presenter::Render(picture.pixels.data(), 24, 16, ow, oh, rect, scaling, out, error,
                                                    crt, curvature))
                    << error;
                const std::vector<uint32_t> model =
                    presenttest::ModelRender(picture, ow, oh, rect, scaling, crt, curvature);
                int worst = 0, worstAt = 0;
                for (size_t i = 0; i < out.size(); ++i) {
                    const int d = presenttest::ChannelDistance(out[i], model[i]);
                    if (d > worst) worst = d, worstAt = int(i);
                }
                // Two steps of 255 leave room for float rounding that differs between the shader
                // and the CPU. The worst pixel is reported once per combination instead of one
                // failure for each pixel.
                EXPECT_LE(worst, 2) << "at " << worstAt % ow << "," << worstAt / ow << " got " << std::hex
                                    << out[size_t(worstAt)] << " model " << model[size_t(worstAt)];
                if (curvature) {
                    // These are the first and last pixels inside the rectangle, which spans x 5 to
                    // 94 and y 4 to 64. At (5, 4) the bend takes x from about -0.989 to -1.022,
                    // past the edge. The check compares with black directly, without going through
                    // the model.
                    for (auto [x, y] : {std::pair{5, 4}, {94, 4}, {5, 64}, {94, 64}})
                        EXPECT_EQ(out[size_t(y) * ow + x], 0xFF000000u) << "corner " << x << "," << y;
                }
            }
        }
    }
}

// With the Vulkan loader shown no driver, there is no GPU: Render fails with
// SDL's text and the window's presenter would take the renderer (the window
// half of this runs in the window tests).
TEST_F(GpuRender, NoDriverFailsWithSdlsText) {
    // The fixture has already started SDL, so it is shut down first and started again once the
    // variables point at the empty folder. TearDown then quits this second start.
    SDL_Quit();
    // The process id in the name keeps test processes running side by side from removing each
    // other's folder.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("brmark_no_vulkan_" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    // The Vulkan loader knows its driver list under both names, the second being the older one, so
    // setting both covers old and new loaders.
    setenv("VK_DRIVER_FILES", empty.c_str(), 1);
    setenv("VK_ICD_FILENAMES", empty.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");  // SDL_Quit forgot it
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    const Picture picture = presenttest::RandomPicture(8, 4, 1);
    std::vector<uint32_t> out;
    std::string error;
    EXPECT_FALSE(port::Presenter::Render(picture.pixels.data(), 8, 4, 16, 8, SDL_FRect{0, 0, 16, 8},
                                         port::kScalingSharp, out, error, 2, true));
    EXPECT_FALSE(error.empty());
    // A failed Render must leave no pixels behind that a caller could take for a picture.
    EXPECT_TRUE(out.empty());
    // Later tests in this process need a driver again, so the variables must not outlive this one.
    unsetenv("VK_DRIVER_FILES");
    unsetenv("VK_ICD_FILENAMES");
    std::filesystem::remove_all(empty);
}

}  // namespace
