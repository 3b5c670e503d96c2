// Save states on the test set: the file's header, loading back, refusing
// foreign and broken files without losing the game, and the state hash.
#include <filesystem>
#include <fstream>
#include <vector>

#include "shared/file_writer.h"
#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(AppPort, StateFileHeaderAndARoundTrip) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 100; ++f) p.RunFrame();
    const std::string path = File("s.bin");
    std::string error;
    ASSERT_TRUE(p.SaveState(path, error)) << error;
    const std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("XSRT\x07\0\0\0", 8));

    std::vector<uint32_t> after;
    for (int f = 0; f < 20; ++f) {
        p.RunFrame();
        after.push_back(p.StateHash());
    }
    ASSERT_TRUE(p.LoadState(path, error)) << error;
    EXPECT_EQ(p.frame, 120u);  // the port's own count is not part of a state
    for (int f = 0; f < 20; ++f) {
        p.RunFrame();
        EXPECT_EQ(p.StateHash(), after[f]) << f;
    }
}

TEST_F(AppPort, RefusedStatesLeaveTheGameRunning) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 60; ++f) p.RunFrame();
    const std::string good = File("good.bin");
    std::string error;
    ASSERT_TRUE(p.SaveState(good, error)) << error;
    const std::string state = ReadAll(good);
    for (int f = 0; f < 30; ++f) p.RunFrame();

    std::string version8 = state;
    version8[4] = 8;
    std::string foreign = state;
    foreign[0] = 'Y';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut", state.substr(0, state.size() / 2)},
        {"cut_in_header", state.substr(0, 7)},
        {"empty", ""},
        {"foreign", foreign},
        {"version8", version8},
        {"version4", std::string("XSRT\x04\0\0\0", 8) + state.substr(8)},
    };
    for (const auto& c : cases) {
        const std::string path = File(c.name);
        Write(path, c.bytes);
        const uint32_t hash = p.StateHash();
        const std::vector<uint8_t> ram = p.machine->workRam;
        const uint64_t boardFrame = p.machine->frame;
        EXPECT_FALSE(p.LoadState(path, error)) << c.name;
        EXPECT_EQ(error, path + " is not a state this build wrote");
        EXPECT_EQ(p.StateHash(), hash) << c.name;
        EXPECT_EQ(p.machine->workRam, ram) << c.name;
        EXPECT_EQ(p.machine->frame, boardFrame) << c.name;
    }
    EXPECT_FALSE(p.LoadState(File("missing.bin"), error));
    EXPECT_EQ(error, "cannot read " + File("missing.bin"));

    // After all the refusals the game runs on exactly as an untouched one.
    Port twin;
    twin.options = p.options;
    arcrun::ResetSharedState();
    ASSERT_TRUE(twin.Init(error)) << error;
    for (int f = 0; f < 90; ++f) twin.RunFrame();
    for (int f = 0; f < 10; ++f) {
        p.RunFrame();
        twin.RunFrame();
        EXPECT_EQ(p.StateHash(), twin.StateHash()) << f;
    }
}

TEST_F(AppPort, OlderLayoutsLoadByTheirVersion) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 40; ++f) p.RunFrame();
    for (uint32_t version : {5u, 6u}) {
        // A body in the older layout, as that version's program wrote it.
        std::vector<uint8_t> bytes;
        arcrun::Archive archive = arcrun::Archive::ForSaving(bytes);
        archive.version = version;
        uint32_t magic = 0x54525358, word = version;
        archive.Value(magic);
        archive.Value(word);
        p.machine->Serialize(archive);
        arcrun::TheGame().serialize(archive);  // the game's own part follows in every version
        const std::string path = File("v" + std::to_string(version) + ".bin");
        Write(path, std::string(bytes.begin(), bytes.end()));
        p.machine->soundtrack.state.song = 12;
        p.machine->soundtrack.state.volume = 5;
        std::string error;
        EXPECT_TRUE(p.LoadState(path, error)) << version << ": " << error;
        if (version == 5) {
            // Version 5 had no music tracker: no song at full volume.
            EXPECT_EQ(p.machine->soundtrack.state.song, -1);
            EXPECT_EQ(p.machine->soundtrack.state.volume, 0x10000u);
        } else {
            EXPECT_EQ(p.machine->soundtrack.state.song, -1);  // as saved: nothing was playing
        }
    }
}

TEST_F(AppPort, FailedSaveKeepsTheOlderSlotWhole) {
    Start();
    Port& p = *port_;
    const std::string slot = File("state1.bin");
    std::string error;
    ASSERT_TRUE(p.SaveState(slot, error));
    const std::string older = ReadAll(slot);
    for (int f = 0; f < 30; ++f) p.RunFrame();
    // Block the temporary file's place so the new state cannot be written.
    std::filesystem::create_directory(recomp::TemporaryPathFor(slot));
    EXPECT_FALSE(p.SaveState(slot, error));
    EXPECT_EQ(error, "cannot write " + slot);
    EXPECT_EQ(ReadAll(slot), older);
    std::filesystem::remove(recomp::TemporaryPathFor(slot));
}

TEST_F(AppPort, StateHashCoversWhatItListsAndNoMore) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 20; ++f) p.RunFrame();
    arcrun::Machine& m = *p.machine;
    const uint32_t base = p.StateHash();
    EXPECT_EQ(p.StateHash(), base);

    struct Change {
        const char* name;
        uint8_t* byte;
        bool full, game, picture;  // does the hash change with each option
    };
    uint8_t* pictureByte = reinterpret_cast<uint8_t*>(&m.picture[100]);
    const Change changes[] = {
        {"work RAM", &m.workRam[0x1234], true, true, false},
        {"shared byte 5", &m.sharedRam[5], true, false, false},
        {"shared byte 6", &m.sharedRam[6], true, true, false},
        {"Z80 RAM", &m.z80Ram[7], true, false, false},
        {"Z80 A", &m.z80.regs[7], true, false, false},
        {"Z80 R", &m.z80.R, true, false, false},
        {"object register", reinterpret_cast<uint8_t*>(&m.objectRegisters[5]), true, true, false},
        {"picture", pictureByte, true, true, true},
        {"extra RAM", &m.extraRam[3], false, false, false},
        {"inactive stack", reinterpret_cast<uint8_t*>(&m.m68k.otherStack), false, false, false},
    };
    for (const Change& c : changes) {
        uint32_t before[3];
        for (int mode = 0; mode < 3; ++mode) {
            p.options.hashGame = mode == 1;
            p.options.hashPicture = mode == 2;
            before[mode] = p.StateHash();
        }
        *c.byte ^= 0x5A;
        const bool expect[3] = {c.full, c.game, c.picture};
        for (int mode = 0; mode < 3; ++mode) {
            p.options.hashGame = mode == 1;
            p.options.hashPicture = mode == 2;
            EXPECT_EQ(p.StateHash() != before[mode], expect[mode]) << c.name << " mode " << mode;
        }
        *c.byte ^= 0x5A;
    }
}

}  // namespace
}  // namespace port
