// The game program as a real process, given a file whose content is not of
// the kind its option or place says: a file of another kind is never taken
// for one of this kind, never written back, and said with its path and the
// first line that could not be taken. And each kind's bound, pinned by a
// file one byte past it given to the reader of that kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/eeprom.h"
#include "shared/file_reader.h"
#include "tests/port/process_fixture.h"

namespace {

namespace fs = std::filesystem;

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;
using recomp::FileKind;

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
         {"features: cannot read PATH: line 3 is not text: " + kPictureLine3 +
          "; using the defaults; changes are kept for this session only"}},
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

// A sparse file of `size` bytes: a file past the largest bound costs nothing.
void Sparse(const fs::path& at, uint64_t size) {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << "";
    ASSERT_EQ(truncate(at.c_str(), off_t(size)), 0);
}

// Each kind's bound as a number written out here, not taken from the table
// the program uses, so that a bound changed there is seen: a file one byte
// past it, through the reader of that kind in a real run, is refused with
// that number. The colour files and the frame data log, which no run of
// this game reads, are pinned by the game's tests (colours_files_test,
// frames_log_test).
TEST_F(KindsProcess, EachKindsBoundThroughItsReader) {
    struct Scene {
        std::string path, dir;
    };
    struct Row {
        FileKind kind;
        uint64_t bound;
        const char* at;  // below the test's folder
        std::vector<std::string> (*args)(const Scene& s);
        int code;            // how the run ends
        bool music = false;  // the run lasts until the game asks for music
    };
    const Row rows[] = {
        {FileKind::Settings, 16777216, "settings.ini",
         [](const Scene& s) { return std::vector<std::string>{"--rom", kSet, "--settings", s.path}; }, 0},
        {FileKind::SoundtrackIni, 16777216, "music/soundtrack.ini",
         [](const Scene& s) {
             return std::vector<std::string>{"--rom", kSet, "--features", "custom_soundtrack", "--soundtrack",
                                             s.dir + "/music"};
         }, 0},
        {FileKind::SongList, 16777216, "music/songs.txt",
         [](const Scene& s) {
             return std::vector<std::string>{"--rom", kSet, "--features", "custom_soundtrack", "--soundtrack",
                                             s.dir + "/music"};
         }, 0},
        {FileKind::Music, 4294967296, "music/01.wav",
         [](const Scene& s) {
             return std::vector<std::string>{"--rom", kSet, "--movie", s.dir + "/boot.txt", "--features",
                                             "custom_soundtrack", "--soundtrack", s.dir + "/music",
                                             "--soundtrack-dump", s.dir + "/music.wav"};
         },
         1, true},
        {FileKind::Movie, 67108864, "movie.txt",
         [](const Scene& s) { return std::vector<std::string>{"--rom", kSet, "--movie", s.path}; }, 1},
        {FileKind::State, 67108864, "state.bin",
         [](const Scene& s) { return std::vector<std::string>{"--rom", kSet, "--state-load", "3:" + s.path}; }, 0},
        {FileKind::EntryList, 16777216, "entries.txt",
         [](const Scene& s) { return std::vector<std::string>{"--rom", kSet, "--record-entries", s.path}; }, 1},
        {FileKind::RomFile, 67108864, "set/bmk.p01",
         [](const Scene& s) { return std::vector<std::string>{"--rom", s.dir + "/set"}; }, 1},
        {FileKind::RomZip, 1073741824, "sets/brmark.zip",
         [](const Scene& s) { return std::vector<std::string>{"--rom", s.path}; }, 1},
    };
    std::vector<FileKind> pinned = {FileKind::Eeprom, FileKind::Colours, FileKind::FrameData};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        pinned.push_back(row.kind);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "music");
        // The test set's music schedule: player 2's second kick held at boot.
        std::ofstream(dir_ / "boot.txt") << "0 0000 0100\n10 0000 0000\n";
        if (row.kind == FileKind::RomFile) {
            fs::create_directories(dir_ / "set");
            for (const auto& entry : fs::directory_iterator(kSet))
                fs::create_symlink(entry.path(), dir_ / "set" / entry.path().filename());
        }
        const fs::path at = dir_ / row.at;
        if (row.kind == FileKind::RomFile) fs::remove(at);
        Sparse(at, row.bound + 1);
        std::vector<std::string> args = {"--headless", "--frames", row.music ? "130" : "5"};
        for (const std::string& a : row.args({at.string(), dir_.string()})) args.push_back(a);
        const Outcome r = App(args);
        EXPECT_EQ(r.code, row.code) << r.err;
        const std::string said = at.string() + ": larger than " + std::to_string(row.bound) + " bytes";
        EXPECT_NE(r.err.find(said), std::string::npos) << "not said: " << said << "\n" << r.err;
        EXPECT_EQ(fs::file_size(at), row.bound + 1);
    }
    // The EEPROM's reader tells a file of the wrong size by its status alone.
    const fs::path eeprom = dir_ / "eeprom.bin";
    for (const uint64_t size : {uint64_t(128), uint64_t(129)}) {
        Sparse(eeprom, size);
        arcrun::Eeprom chip;
        std::string error;
        recomp::ReadStatus found = recomp::ReadStatus::Missing;
        chip.Load(eeprom.string(), error, found);
        EXPECT_EQ(found, size == 128 ? recomp::ReadStatus::Read : recomp::ReadStatus::TooLarge) << size;
    }
    // Every kind there is has its pin.
    for (int k = 0; k < int(FileKind::Count); ++k)
        EXPECT_NE(std::find(pinned.begin(), pinned.end(), FileKind(k)), pinned.end()) << "kind " << k << " not pinned";
}

}  // namespace
