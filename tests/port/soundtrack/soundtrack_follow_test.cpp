// The port following the custom_soundtrack feature: which folder it takes,
// what switching on, between the modes and off does to the player and the
// board's replaced music.
#include <filesystem>
#include <string>

#include "tests/port/app_fixture.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace port {
namespace {

using testing::AppPort;

TEST_F(AppPort, SoundtrackFolderComesFromTheOptions) {
    const struct {
        const char* soundtrack;
        const char* settings;
        const char* folder;
    } cases[] = {
        {"/music/mine", "/home/me/settings.ini", "/music/mine"},
        {"", "/home/me/settings.ini", "/home/me/soundtrack"},
        {"", "settings.ini", "soundtrack"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        port_->options.soundtrack = c.soundtrack;
        port_->options.settings = c.settings;
        EXPECT_EQ(port_->SoundtrackFolder(), c.folder) << c.soundtrack << " " << c.settings;
    }
}

TEST_F(AppPort, SoundtrackFollowsTheFeature) {
    const std::string folder = File("songs");
    std::filesystem::create_directories(folder);
    soundtrack_test::Save(folder + "/04.wav", soundtrack_test::MakeWav(soundtrack_test::ToneSpec(100)));
    port_->options.soundtrack = folder;
    Start();
    arcrun::Soundtrack& board = port_->machine->soundtrack;
    ASSERT_FALSE(port_->soundtrackOn);  // off as loaded: nothing opened
    EXPECT_TRUE(port_->soundtrack.entries.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/songs.txt"));

    const auto replaced = [&](uint16_t code) { return code < board.replacedMusic.size() && board.replacedMusic[code]; };
    arcrun::SetFeatureValue("custom_soundtrack", 1);
    port_->SoundtrackFollow();
    EXPECT_TRUE(port_->soundtrackOn);
    EXPECT_TRUE(replaced(4));
    EXPECT_FALSE(replaced(5));
    EXPECT_FALSE(port_->soundtrack.shuffle);
    EXPECT_TRUE(std::filesystem::exists(folder + "/songs.txt"));

    // The same value again changes nothing: songs.txt is not looked at.
    std::filesystem::remove(folder + "/songs.txt");
    port_->SoundtrackFollow();
    EXPECT_FALSE(std::filesystem::exists(folder + "/songs.txt"));

    // 1 to 2 is a change: opened again, shuffled, songs.txt checked again.
    arcrun::SetFeatureValue("custom_soundtrack", 2);
    port_->SoundtrackFollow();
    EXPECT_TRUE(port_->soundtrack.shuffle);
    EXPECT_TRUE(std::filesystem::exists(folder + "/songs.txt"));

    // Off: the board's own music at once, the song dropped, the player kept.
    board.state.song = 4;
    arcrun::SetFeatureValue("custom_soundtrack", 0);
    port_->SoundtrackFollow();
    EXPECT_FALSE(port_->soundtrackOn);
    EXPECT_TRUE(board.replacedMusic.empty());
    EXPECT_EQ(board.state.song, -1);
    EXPECT_EQ(port_->soundtrack.FileFor(4), folder + "/04.wav");
}

TEST_F(AppPort, SoundtrackTakenUpWhereSongsTxtIsAFolder) {
    const std::string folder = File("songs");
    std::filesystem::create_directories(folder + "/songs.txt");
    soundtrack_test::Save(folder + "/04.wav", soundtrack_test::MakeWav(soundtrack_test::ToneSpec(100)));
    port_->options.soundtrack = folder;
    Start();
    arcrun::SetFeatureValue("custom_soundtrack", 1);
    port_->SoundtrackFollow();
    EXPECT_EQ(port_->soundtrack.FileFor(4), folder + "/04.wav");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/songs.txt"));
}

TEST_F(AppPort, SoundtrackWithoutAFolderOpensNothing) {
    Start();
    arcrun::SetFeatureValue("custom_soundtrack", 1);
    port_->SoundtrackFollow();
    EXPECT_TRUE(port_->soundtrackOn);
    EXPECT_TRUE(port_->soundtrack.entries.empty());
    EXPECT_TRUE(port_->soundtrack.playlist.empty());
    EXPECT_TRUE(port_->machine->soundtrack.replacedMusic.empty());
}

}  // namespace
}  // namespace port
