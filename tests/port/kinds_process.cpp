// The game program as a real process, given a file whose content is not of
// the kind its option or place says: a file of another kind is never taken
// for one of this kind, never written back, and said with its path and the
// first line that could not be taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;

const std::string kPicture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\x80", 20);
// Its first line with a NUL byte, as a message shows it.
const std::string kPictureLine3 = "\\x00\\x00\\x00\\rIHDR\\x00\\x00\\x01\\x80";
const std::string kSettings = "# the player's own\n[features]\npreset=enhanced\n";

class KindsProcess : public port::testing::ProgramRun {};

TEST_F(KindsProcess, FilesOfAnotherKindAreNeitherTakenNorWrittenBack) {
    struct Case {
        const char* name;
        const char* at;  // below the test's folder
        std::string bytes;
        std::vector<std::string> (*args)(const std::string& at, const std::string& dir);
        int code;
        std::vector<std::string> said;  // whole lines, PATH standing for the file's path
    };
    const Case cases[] = {
        {"settings as the entry list", "settings.ini", kSettings,
         [](const std::string& at, const std::string&) { return std::vector<std::string>{"--record-entries", at}; },
         1,
         {"--record-entries: cannot read PATH: line 2 is not an address, a comment or blank: [features]; not written"}},
        {"a picture as the settings", "shot.png", kPicture,
         [](const std::string& at, const std::string&) {
             return std::vector<std::string>{"--settings", at, "--keys", "2:fdisplay_crt=1"};
         },
         0,
         {"features: cannot read PATH: line 3 is not text: " + kPictureLine3 + "; using the defaults",
          "features: cannot read PATH: line 3 is not text: " + kPictureLine3 +
              "; the change is kept for this session only"}},
        {"a picture as the song list", "music/songs.txt", kPicture,
         [](const std::string&, const std::string& dir) {
             return std::vector<std::string>{"--features", "custom_soundtrack", "--soundtrack", dir + "/music"};
         },
         0, {"soundtrack: cannot read PATH: line 3 is not text: " + kPictureLine3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir_ / c.at;
        fs::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << c.bytes;
        std::vector<std::string> args = {"--headless", "--rom", kSet, "--frames", "5"};
        for (const std::string& a : c.args(at.string(), dir_.string())) args.push_back(a);
        const Outcome r = App(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (std::string line : c.said) {
            line.replace(line.find("PATH"), 4, at.string());
            EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << "not said: " << line << "\n" << r.err;
        }
        EXPECT_EQ(ReadAll(at), c.bytes) << "written back";
        fs::remove_all(dir_ / "music");
    }
}

}  // namespace
