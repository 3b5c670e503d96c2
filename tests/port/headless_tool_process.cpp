// brmark_headless keeps the game program's rules for its files: no output
// is a file of the ROM set it reads (the set's zip, the parent's zip beside
// it) or another output, and a signal ends the run as its last frame would,
// the sound written whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::Outcome;
using port::testing::ReadAll;

class HeadlessTool : public port::testing::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmark.zip", dir_ / "brmark.zip");
        fs::copy_file(fs::path(BRMARK_ROMSET_DIR) / "brmkp.zip", dir_ / "brmkp.zip");
    }
    Outcome Tool(std::vector<std::string> args, const std::string& env = "") {
        args.insert(args.begin(), {"60", BRMARK_HEADLESS});
        return Start("timeout", args, env);
    }
};

TEST_F(HeadlessTool, AnOutputAtAFileOfTheSetOrAnotherOutputIsRefused) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* env;       // ARCRUN_BUS_LOG's file, "" for none
        const char* at;        // the file at stake
        const char* said;      // the line, PATH for that file
    } rows[] = {
        {"the picture at the set's zip", {"--frames", "5", "--picture", "brmark.zip", "brmark.zip"}, "",
         "brmark.zip", "--picture: brmark.zip is also a file of the ROM set (ROMSET); not written"},
        {"the sound at the parent's zip", {"--frames", "5", "--wav", "brmkp.zip", "brmark.zip"}, "", "brmkp.zip",
         "--wav: brmkp.zip is also a file of the ROM set (ROMSET); not written"},
        {"the sound at the picture", {"--frames", "5", "--picture", "out.bin", "--wav", "out.bin", "brmark.zip"},
         "", "out.bin", "--picture: out.bin is also the sound (--wav); not written"},
        {"the bus log at the set's zip", {"--frames", "5", "brmark.zip"}, "brmark.zip", "brmark.zip",
         "ARCRUN_BUS_LOG: brmark.zip is also a file of the ROM set (ROMSET); not written"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string at = File(row.at);
        std::ofstream(File("out.bin")) << "the player's file";
        const std::string before = ReadAll(at);
        const Outcome r = Tool(row.args, *row.env ? std::string("ARCRUN_BUS_LOG=") + row.env : "");
        EXPECT_EQ(r.code, 2) << r.err;
        std::string line = row.said;
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.out, "") << "the run went on";
        EXPECT_TRUE(ReadAll(at) == before) << at << " was written";
    }
}

// Stopped by a signal, the run ends as after its last frame: the sound of
// the frames run written whole, the picture of a frame not reached said
// not written, one line for the signal, status 128 + its number.
TEST_F(HeadlessTool, ASignalEndsTheRunAsItsLastFrame) {
    std::vector<std::string> words = {BRMARK_HEADLESS, "--frames", "100000000", "--wav", File("s.wav"),
                                      "--picture", File("p.ppm"), File("brmark.zip")};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string out = File("out.txt"), err = File("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Its frame lines go to a file, so they come in blocks: a block has
    // come once there is one.
    int status = 0;
    bool ended = false;
    while (!ended && port::testing::Lines(ReadAll(out)) < 10) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended) FAIL() << "the run ended by itself:\n" << ReadAll(err);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string said = ReadAll(err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << said;
    EXPECT_NE(said.find("--picture: the run ended after frame "), std::string::npos) << said;
    EXPECT_NE(said.find("stopped by signal 15 (Terminated)\n"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(File("p.ppm")));
    // A whole WAVE file: its RIFF size is the file's less 8 bytes.
    const std::string wav = ReadAll(File("s.wav"));
    ASSERT_GT(wav.size(), 44u) << said;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    const uint32_t riff = uint32_t(uint8_t(wav[4])) | uint32_t(uint8_t(wav[5])) << 8 |
                          uint32_t(uint8_t(wav[6])) << 16 | uint32_t(uint8_t(wav[7])) << 24;
    EXPECT_EQ(riff, wav.size() - 8);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file was left: " << entry.path();
}

}  // namespace
