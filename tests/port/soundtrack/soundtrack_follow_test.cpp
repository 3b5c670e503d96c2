// The port following the custom_soundtrack feature: which folder it takes,
// what switching on, between the modes and off does to the player and the
// board's replaced music.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/port/app_fixture.h"
#include "tests/port/soundtrack/soundtrack_files.h"
#include "tests/shared/not_a_file.h"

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

// A songs.txt that cannot be read, or not replaced, or that is the
// player's own, is left as it is and said once; the player opens all the
// same.
TEST_F(AppPort, SongsTxtThatCannotBeKeptIsLeftAndSaid) {
    struct Case {
        std::string name;
        std::function<void(const std::string&)> plant;
        std::function<bool(const std::string&)> untouched;
        std::string line;  // after "soundtrack: ", with PATH for the file
    };
    std::vector<Case> cases;
    for (const brmark_test::NotAFileCase& c : brmark_test::kNotFiles) {
        cases.push_back({c.name, [c](const std::string& at) { ASSERT_TRUE(brmark_test::Plant(at, c.kind)); },
                         [c](const std::string& at) { return brmark_test::StillThere(at, c.kind); },
                         std::string("cannot read PATH: ") + c.why});
    }
    constexpr uintmax_t kHuge = uintmax_t(20) << 30;
    cases.push_back({"20 GB",
                     [](const std::string& at) {
                         soundtrack_test::Save(at, std::string("mine\n"));
                         std::filesystem::resize_file(at, kHuge);
                     },
                     [](const std::string& at) { return std::filesystem::file_size(at) == kHuge; },
                     "cannot read PATH: larger than 16777216 bytes"});
    // The program's own list, which it would replace.
    const std::string own = std::string(kSongsHeader).substr(0, std::string(kSongsHeader).find('\n') + 1) + "mine\n";
    cases.push_back({"read-only",
                     [own](const std::string& at) {
                         soundtrack_test::Save(at, own);
                         std::filesystem::permissions(at, std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
                     },
                     [own](const std::string& at) { return testing::ReadAll(at) == own; },
                     "cannot write PATH: the file is read-only"});
    // The player's own songs.txt, or a link to their notes, is no list of
    // the program's.
    const std::string mine = "My road-trip list\n1. the long drive\n";
    cases.push_back({"the player's list", [mine](const std::string& at) { soundtrack_test::Save(at, mine); },
                     [mine](const std::string& at) { return testing::ReadAll(at) == mine; },
                     "PATH is not this program's song list; left as it is"});
    cases.push_back({"a link to the player's notes",
                     [mine](const std::string& at) {
                         soundtrack_test::Save(at + ".notes", mine);
                         std::filesystem::create_symlink("songs.txt.notes", at);
                     },
                     [mine](const std::string& at) {
                         return std::filesystem::is_symlink(at) && testing::ReadAll(at + ".notes") == mine;
                     },
                     "PATH is not this program's song list; left as it is"});

    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = File(c.name);
        const std::string list = folder + "/songs.txt";
        std::filesystem::create_directories(folder);
        soundtrack_test::Save(folder + "/04.wav", soundtrack_test::MakeWav(soundtrack_test::ToneSpec(100)));
        c.plant(list);
        port_->options.soundtrack = folder;
        arcrun::SetFeatureValue("custom_soundtrack", 0);
        port_->SoundtrackFollow();
        arcrun::SetFeatureValue("custom_soundtrack", 1);
        ::testing::internal::CaptureStderr();
        port_->SoundtrackFollow();
        std::string line = "soundtrack: " + c.line + "\n";
        line.replace(line.find("PATH"), 4, list);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
        EXPECT_TRUE(c.untouched(list));
        EXPECT_EQ(port_->soundtrack.FileFor(4), folder + "/04.wav");
    }
}

// The folder beside the settings is made when missing; a file in its
// place is left and said once.
TEST_F(AppPort, SoundtrackFolderThatCannotBeMadeIsSaid) {
    soundtrack_test::Save(File("soundtrack"), std::string("mine\n"));
    port_->options.settings = File("settings.ini");
    Start();
    arcrun::SetFeatureValue("custom_soundtrack", 1);
    ::testing::internal::CaptureStderr();
    port_->SoundtrackFollow();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("soundtrack: cannot make the folder " + File("soundtrack") + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(testing::ReadAll(File("soundtrack")), "mine\n");
    EXPECT_TRUE(port_->soundtrackOn);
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
