// The game program's command line, slot paths, frame specs, entry lists and
// sound dumps: the parts of the port that need no board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port/native_port.h"
#include "port/port_options.h"

namespace port {
namespace {

namespace fs = std::filesystem;

bool Parse(std::vector<std::string> words, Options& o) {
    words.insert(words.begin(), "brmark_app");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return ParseArgs(int(argv.size()), argv.data(), o);
}

TEST(AppCommandLine, ValuesAsTheOptionsStoreThem) {
    struct Case {
        std::vector<std::string> args;
        void (*check)(const Options& o);
    };
    const Case cases[] = {
        {{"--frames"}, [](const Options& o) { EXPECT_EQ(o.frames, 0u); }},
        {{"--rom", "--headless"},
         [](const Options& o) {
             EXPECT_EQ(o.rom, "--headless");
             EXPECT_FALSE(o.headless);
         }},
        {{"--features", "a", "--features", "-b"}, [](const Options& o) { EXPECT_EQ(o.features, "a,-b"); }},
        {{"--watch", "ff8000"},
         [](const Options& o) {
             EXPECT_EQ(o.watchLow, 0xFF8000u);
             EXPECT_EQ(o.watchHigh, 0xFF8000u);
             EXPECT_EQ(o.cpu, "blocks");
         }},
        {{"--watch", "ff8000-ff80ff", "--cpu", "native"},
         [](const Options& o) {
             EXPECT_EQ(o.watchHigh, 0xFF80FFu);
             EXPECT_EQ(o.cpu, "native");
         }},
        {{"--test-switch", "100"},
         [](const Options& o) {
             EXPECT_EQ(o.testSwitchFrom, 100u);
             EXPECT_EQ(o.testSwitchTo, UINT64_MAX);
         }},
        {{"--shot-every", "60"},
         [](const Options& o) {
             EXPECT_EQ(o.shotEvery, 60u);
             EXPECT_EQ(o.shotPrefix, "shot_");
         }},
        {{"--shot-every", "30:pics/a_"}, [](const Options& o) { EXPECT_EQ(o.shotPrefix, "pics/a_"); }},
        {{"--present-size", "1152x672"},
         [](const Options& o) {
             EXPECT_EQ(o.presentWidth, 1152);
             EXPECT_EQ(o.presentHeight, 672);
         }},
        {{"--present-size", "800"}, [](const Options& o) { EXPECT_EQ(o.presentHeight, 0); }},
        {{"--auto", "7:120:1"},
         [](const Options& o) {
             EXPECT_TRUE(o.autoInput);
             EXPECT_EQ(o.autoSeed, 7u);
             EXPECT_EQ(o.autoFrom, 120u);
             EXPECT_EQ(o.autoPlayers, 1);
         }},
        {{"--auto", "9"},
         [](const Options& o) {
             EXPECT_EQ(o.autoFrom, 0u);
             EXPECT_EQ(o.autoPlayers, 2);
         }},
        {{"--sound-test", "5:0"},
         [](const Options& o) {
             EXPECT_EQ(o.soundTestSeed, 5u);
             EXPECT_EQ(o.soundTestEvery, 1u);
         }},
        {{"--sound-test", "5"}, [](const Options& o) { EXPECT_EQ(o.soundTestEvery, 30u); }},
        {{"--music-test", "x"}, [](const Options& o) { EXPECT_EQ(o.musicTest, 1u); }},
        {{"--net-timeout", "60000"}, [](const Options& o) { EXPECT_EQ(o.netTimeout, 60000u); }},
        {{"--net-timeout", "99"}, [](const Options& o) { EXPECT_EQ(o.netTimeout, 99u); }},
        {{"--frames", "12abc", "--cpu-speed", "-3", "--mute", "--mute"},
         [](const Options& o) {
             EXPECT_EQ(o.frames, 12u);
             EXPECT_EQ(o.cpuSpeed, -3);
             EXPECT_TRUE(o.mute);
         }},
    };
    for (const Case& c : cases) {
        Options o;
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ASSERT_TRUE(Parse(c.args, o));
        c.check(o);
    }
}

TEST(AppCommandLine, RejectionsAndWhetherTheUsageIsPrinted) {
    struct Case {
        std::vector<std::string> args;
        bool usage;
    };
    const Case cases[] = {
        {{"--nonsense"}, true},
        {{"stray"}, true},
        {{"--rom=x"}, true},
        {{"--net-timeout", "123456"}, false},
        {{"--net-timeout", "12a"}, false},
        {{"--net-timeout", ""}, false},
        {{"--net-timeout"}, false},
        {{"--net-host"}, false},
        {{"--net-join", ""}, false},
    };
    for (const Case& c : cases) {
        Options o;
        ::testing::internal::CaptureStderr();
        const bool taken = Parse(c.args, o);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken) << c.args[0];
        EXPECT_EQ(err.empty(), !c.usage) << c.args[0];
        if (c.usage) {
            EXPECT_EQ(err, UsageText());
        }
    }
}

TEST(AppCommandLine, UsageNamesTheGameAndItsSet) {
    const std::string usage = UsageText();
    EXPECT_EQ(usage.rfind("Brawlmark\n  --rom PATH             the ROM set (brmark): a folder", 0), 0u);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 50);
    EXPECT_EQ(usage.find("--menu"), std::string::npos);  // the scripted menu stays unlisted
    EXPECT_NE(usage.find("  --audio-dump FILE      write the sound to a WAV file\n"), std::string::npos);
}

TEST(AppStatePath, FolderOfTheEepromUpToItsLastSlash) {
    const struct {
        const char* eeprom;
        const char* path;
    } cases[] = {
        {"saves/eeprom.bin", "saves/state3.bin"},
        {"eeprom.bin", "state3.bin"},
        {"", "state3.bin"},
        {"saves\\player\\eeprom.bin", "state3.bin"},
        {"/a/b/", "/a/b/state3.bin"},
    };
    for (const auto& c : cases) {
        Port p;
        p.options.eeprom = c.eeprom;
        EXPECT_EQ(p.StatePath(3), c.path) << c.eeprom;
    }
}

TEST(AppFrameSpec, NamesOneFrameAndItsFile) {
    const struct {
        const char* spec;
        uint64_t frame;
        bool at;
        const char* file;
    } cases[] = {
        {"120:s.bin", 120, true, "s.bin"},
        {"120:", 120, true, ""},
        {"120:a:b", 120, true, "a:b"},
        {"120:s.bin", 121, false, ""},
        {"120", 120, false, ""},
        {"", 0, false, ""},
        {"x:f", 0, true, "f"},  // no number reads as frame 0
    };
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(AtFrame(c.spec, c.frame, file), c.at) << c.spec;
        if (c.at) {
            EXPECT_EQ(file, c.file) << c.spec;
        }
    }
}

class AppFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("app_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(AppFiles, EntryListMergesSortsAndReportsItsCount) {
    const std::string path = (dir_ / "entries.txt").string();
    // A long comment line must stay one line, not turn into an address.
    {
        std::ofstream out(path);
        out << "# " << std::string(100, 'c') << "123\n\n00ABCD\n001000\n";
    }
    ::testing::internal::CaptureStderr();
    MergeEntryList(path, {0x2000, 0x1000}, "%06X\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "entries: 1 new (3 in " + path + ")\n");
    EXPECT_EQ(Read(path),
              "# Places the game's code was seen to reach in ways the translator cannot follow\n"
              "001000\n002000\n00ABCD\n");

    // Nothing new: the file is left alone and nothing is said.
    const auto stamp = fs::last_write_time(path);
    ::testing::internal::CaptureStderr();
    MergeEntryList(path, {0x1000}, "%06X\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::last_write_time(path), stamp);
}

TEST_F(AppFiles, EntryListWrittenEvenEmptyAndFailureReportedInsteadOfTheCount) {
    const std::string path = (dir_ / "new.txt").string();
    ::testing::internal::CaptureStderr();
    MergeEntryList(path, {}, "%04X\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "entries: 0 new (0 in " + path + ")\n");
    EXPECT_EQ(Read(path), "# Places the game's code was seen to reach in ways the translator cannot follow\n");

    // A list whose folder is a file cannot be written: the failure is told,
    // not a count of entries that were never stored.
    std::ofstream(dir_ / "file") << "x";
    const std::string bad = (dir_ / "file" / "list.txt").string();
    ::testing::internal::CaptureStderr();
    MergeEntryList(bad, {0x10}, "%04X\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("entries:"), std::string::npos) << err;
    EXPECT_FALSE(err.empty());
}

TEST_F(AppFiles, WavHeadersForBoardAndSoundtrackDumps) {
    std::string error;
    const std::vector<int16_t> board = {1, -1, 300, -300};
    ASSERT_TRUE(WriteWav16((dir_ / "b.wav").string(), board, error)) << error;
    const std::vector<float> music = {0.5f, -0.5f};
    ASSERT_TRUE(WriteWavFloat((dir_ / "m.wav").string(), music, 44100, error)) << error;

    auto u32 = [](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
               uint32_t(uint8_t(s[at + 3])) << 24;
    };
    auto u16 = [](const std::string& s, size_t at) { return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8; };
    const std::string b = Read(dir_ / "b.wav"), m = Read(dir_ / "m.wav");
    ASSERT_EQ(b.size(), 44u + 8);
    ASSERT_EQ(m.size(), 44u + 8);
    EXPECT_EQ(b.substr(0, 4) + b.substr(8, 8) + b.substr(36, 4), "RIFFWAVEfmt data");
    const struct {
        const std::string& file;
        uint32_t format, rate, bytesPerSecond, block, bits;
    } cases[] = {{b, 1, 24038, 96152, 4, 16}, {m, 3, 44100, 352800, 8, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(u32(c.file, 4), 8u + 36);
        EXPECT_EQ(u32(c.file, 16), 16u);
        EXPECT_EQ(u16(c.file, 20), c.format);
        EXPECT_EQ(u16(c.file, 22), 2u);
        EXPECT_EQ(u32(c.file, 24), c.rate);
        EXPECT_EQ(u32(c.file, 28), c.bytesPerSecond);
        EXPECT_EQ(u16(c.file, 32), c.block);
        EXPECT_EQ(u16(c.file, 34), c.bits);
        EXPECT_EQ(u32(c.file, 40), 8u);
    }
    EXPECT_EQ(std::memcmp(b.data() + 44, board.data(), 8), 0);
    EXPECT_EQ(std::memcmp(m.data() + 44, music.data(), 8), 0);
}

TEST(AppSoundtrackDump, SilenceBeforeLateMusicKeepsItsLength) {
    const int32_t rate = 48000;
    std::vector<float> dump;
    const std::vector<float> frame(2 * 805, 0.25f);
    // Music starts with the 600th frame: the 599 frames before it are silence.
    AppendSoundtrack(dump, frame, rate, 600);
    const size_t target = 2 * size_t(48000 / 59.63740458015267 * 600);
    ASSERT_EQ(dump.size(), target);
    const size_t silence = target - frame.size();
    for (size_t i = 0; i < silence; ++i) ASSERT_EQ(dump[i], 0.0f) << i;
    EXPECT_EQ(dump[silence], 0.25f);

    // Music that keeps up adds only itself; a gap later is filled again.
    AppendSoundtrack(dump, frame, rate, 601);
    EXPECT_EQ(dump.size(), target + frame.size());
    AppendSoundtrack(dump, frame, rate, 700);
    EXPECT_EQ(dump.size(), 2 * size_t(48000 / 59.63740458015267 * 700));
    // With no rate known, samples are only appended.
    std::vector<float> plain;
    AppendSoundtrack(plain, frame, 0, 600);
    EXPECT_EQ(plain.size(), frame.size());
}

}  // namespace
}  // namespace port
