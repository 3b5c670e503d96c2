// The presenter when Vulkan has no driver at all: a program of its own, run
// with the loader's driver list pointed at an empty folder before anything
// starts, so SDL is brought up once, the way the game program does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "port/present/present.h"
#include "tests/port/present/present_gpu_model.h"

namespace {

TEST(PresentFallback, NoGpuFallsBackToTheRenderer) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "no X display: run through scripts/test, which starts Xvfb";
    ASSERT_NE(std::getenv("VK_DRIVER_FILES"), nullptr) << "run through ctest, which points Vulkan at no driver";
    // One window test at a time per display (they read their windows back).
    const int lock = open((std::filesystem::temp_directory_path() / ("brmark_display" + std::string(display) + ".lock"))
                              .c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("present fallback test", 200, 150, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    port::Presenter presenter;
    std::string error;
    EXPECT_TRUE(presenter.Open(window, true, error));
    EXPECT_EQ(presenter.device, nullptr);
    EXPECT_NE(presenter.renderer, nullptr);
    EXPECT_FALSE(error.empty());  // the GPU's refusal, kept for the log
    const presenttest::Picture picture = presenttest::RandomPicture(16, 8, 3);
    EXPECT_TRUE(presenter.Show(picture.pixels.data(), 16, 8, SDL_FRect{0, 0, 64, 32}));

    presenter.Close();
    SDL_DestroyWindow(window);
    SDL_Quit();
    close(lock);
}

}  // namespace
