// The WAV writer the headless runner and the game program's dumps share: a
// standard header with the sizes filled in at the end, little-endian values,
// and the file put in place only when complete.
#include "shared/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/shared/temp_folder.h"

namespace arcrun {
namespace {

namespace fs = std::filesystem;
using recomp::WavWriter;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + size_t(i));
    return v;
}

class WavFile : public ::testing::Test {
protected:
    fs::path dir;
    std::string path;
    void SetUp() override {
        dir = fs::current_path() /
              (std::string("wav_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "out.wav").string();
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(WavFile, HeaderAndValues) {
    // More values than one write buffer holds, in two appends, with both
    // signs and the extremes.
    std::vector<int16_t> first(6002), second = {-32768, 32767, -1, 1};
    for (size_t i = 0; i < first.size(); ++i) first[i] = int16_t(int(i * 37) - 30000);
    WavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, 24038, error)) << error;
    ASSERT_TRUE(w.Append(first.data(), first.size(), error)) << error;
    ASSERT_TRUE(w.Append(second.data(), second.size(), error)) << error;
    EXPECT_FALSE(fs::exists(path)) << "only complete files are put in place";
    EXPECT_EQ(brmark_test::TemporariesBeside(path), 1u);
    ASSERT_TRUE(w.Finish(error)) << error;
    EXPECT_EQ(brmark_test::TemporariesBeside(path), 0u);

    const std::vector<uint8_t> b = ReadFile(path);
    const uint32_t data = uint32_t(2 * (first.size() + second.size()));
    ASSERT_EQ(b.size(), 44 + data);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    struct Field {
        size_t at;
        int bytes;
        uint32_t value;
    };
    const Field fields[] = {{4, 4, 36 + data}, {16, 4, 16}, {20, 2, 1},  {22, 2, 2},
                            {24, 4, 24038},   {28, 4, 96152}, {32, 2, 4}, {34, 2, 16}, {40, 4, data}};
    for (const Field& f : fields) EXPECT_EQ(Le(b, f.at, f.bytes), f.value) << "byte " << f.at;
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(int16_t(Le(b, 44 + 2 * i, 2)), first[i]) << i;
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(int16_t(Le(b, 44 + 2 * (first.size() + i), 2)), second[i]) << i;
}

TEST_F(WavFile, ReplacesOnlyWhenFinished) {
    { std::ofstream(path) << "old"; }
    const int16_t pair[2] = {5, -5};
    std::string error;
    {
        WavWriter w;
        ASSERT_TRUE(w.Open(path, 24038, error)) << error;
        ASSERT_TRUE(w.Append(pair, 2, error)) << error;
    }  // dropped unfinished
    EXPECT_EQ(ReadFile(path).size(), 3u) << "the old file stays";
    EXPECT_EQ(brmark_test::TemporariesBeside(path), 0u);

    WavWriter w;
    ASSERT_TRUE(w.Open(path, 24038, error)) << error;
    ASSERT_TRUE(w.Append(pair, 2, error)) << error;
    ASSERT_TRUE(w.Finish(error)) << error;
    EXPECT_EQ(ReadFile(path).size(), 48u);
}

TEST_F(WavFile, FailuresAreReported) {
    std::string error;
    WavWriter w;
    // A file where a folder should be (a missing folder would be made).
    std::ofstream(dir / "plain") << "a file";
    const std::string missing = (dir / "plain" / "such" / "out.wav").string();
    EXPECT_FALSE(w.Open(missing, 24038, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    const int16_t pair[2] = {0, 0};
    error.clear();
    EXPECT_FALSE(w.Append(pair, 2, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(w.Finish(error));
    EXPECT_FALSE(fs::exists(missing));

    // A folder standing where the file should go: refused, and nothing left.
    fs::create_directories(path);
    error.clear();
    EXPECT_FALSE(w.Open(path, 24038, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(brmark_test::TemporariesBeside(path), 0u);
    fs::remove(path);

    // No temporary can be made: the run's sound is refused at the start and
    // the old file stays.
    const std::string full = (dir / "full.wav").string();
    { std::ofstream(full) << "old"; }
    error.clear();
    {
        const brmark_test::NoRoomForTemporaries noRoom;
        EXPECT_FALSE(w.Open(full, 24038, error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(full).size(), 3u);
}

// At its bound the file takes the whole sample frames that fit and no
// more; what came before is still put in place whole.
TEST_F(WavFile, AtItsBoundKeepsTheFramesThatFit) {
    // 2 channels of floats: 8 bytes a frame; 30 bytes hold 3 frames.
    const float values[10] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    std::string error;
    WavWriter w;
    ASSERT_TRUE(w.Open(path, recomp::WavFormat{3, 2, 48000, 32}, error, 30)) << error;
    ASSERT_TRUE(w.Append(values, 2, error)) << error;
    EXPECT_FALSE(w.Full());
    EXPECT_FALSE(w.Append(values + 2, 8, error));
    EXPECT_TRUE(w.Full());
    EXPECT_EQ(error, path + " is full: a WAV file holds 24 bytes of sound");
    EXPECT_FALSE(w.Append(values, 2, error)) << "a full file takes no more";
    ASSERT_TRUE(w.Finish(error)) << error;

    const std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 24);
    EXPECT_EQ(Le(b, 40, 4), 24u);
    EXPECT_EQ(Le(b, 4, 4), 36u + 24);
    for (size_t i = 0; i < 6; ++i) {
        float v = 0;
        std::memcpy(&v, &b[44 + 4 * i], 4);
        EXPECT_EQ(v, values[i]) << i;
    }
}

}  // namespace
}  // namespace arcrun
