// The window's game-mode pass when a frame changes the picture's width (the
// game's before-frame function sets the video's wide part): the picture
// shown after that frame is the plain picture at its new width. On SDL's
// software renderer, which reads back exactly what it showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/audio_out.h"
#include "port/present/present.h"
#include "port/window.h"
#include "tests/port/app_fixture.h"

namespace {

int g_wide = 0;

void SetWide(arcrun::Machine& m) { m.video.wide = g_wide; }

class WindowWidth : public port::testing::AppPort {
protected:
    void SetUp() override {
        AppPort::SetUp();
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window_ = SDL_CreateWindow("width test", 640, 360, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        presenter_.Close();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        SDL_ResetHints();
        AppPort::TearDown();
    }

    // What the window holds now, one pixel a word.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> out;
        SDL_Surface* shot = SDL_RenderReadPixels(presenter_.renderer, nullptr);
        if (!shot) return out;
        if (SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32)) {
            for (int y = 0; y < rgba->h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) +
                                                                     size_t(y) * size_t(rgba->pitch));
                out.insert(out.end(), row, row + rgba->w);
            }
            SDL_DestroySurface(rgba);
        }
        SDL_DestroySurface(shot);
        return out;
    }

    SDL_Window* window_ = nullptr;
    port::Presenter presenter_;
};

TEST_F(WindowWidth, FrameAfterAChangeIsShownAtItsWidth) {
    Start();
    port::Port& p = *port_;
    arcrun::TheGame().beforeFrame = SetWide;
    std::string error;
    ASSERT_TRUE(presenter_.Open(window_, false, error)) << error;
    port::AudioOutput audio;  // not opened: the sound is dropped
    for (int wide : {0, 64, 0, 64, 0}) {
        SCOPED_TRACE(wide);
        g_wide = wide;
        // A buffer as large as the new picture and no larger: shown at the
        // old, wider width it would be read past its end.
        std::vector<uint32_t> shown;
        ASSERT_TRUE(port::GamePass(p, presenter_, audio, shown));
        const int columns = 384 + 2 * wide;
        ASSERT_EQ(p.machine->pitch, columns);
        ASSERT_EQ(shown.size(), size_t(columns) * 224);
        EXPECT_EQ(presenter_.textureWidth, columns);
        const std::vector<uint32_t> after = Read();
        ASSERT_FALSE(after.empty()) << SDL_GetError();
        // The same picture shown again at its own width leaves the window as
        // the pass left it.
        presenter_.Show(shown.data(), columns, 224, port::PictureRect(presenter_, columns));
        EXPECT_TRUE(Read() == after) << "the window changed when the picture was shown again";
    }
}

}  // namespace
