// Save states on the test set: the file's header, loading back, refusing
// foreign and broken files without losing the game, and the state hash.
#include <filesystem>
#include <fstream>
#include <vector>

#include "shared/file_writer.h"
#include "tests/shared/temp_folder.h"
#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

// Binary mode keeps bytes such as line feeds as they are. The unnamed stream is destroyed at the
// end of the statement, so the file is flushed and closed before a test loads it.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Saves at frame 100, notes the hashes of the next 20 frames, then loads and plays those 20 again.
// Equal hashes show that the file holds what the game needs to repeat itself.
TEST_F(AppPort, StateFileHeaderAndARoundTrip) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 100; ++f) p.RunFrame();
    const std::string path = File("s.bin");
    std::string error;
    ASSERT_TRUE(p.SaveState(path, error)) << error;
    const std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 8u);
    // The length 8 is needed because the literal holds zero bytes, at which a plain C string would
    // end. After the four letters comes the version, 7, as a 32-bit word with its low byte first.
    EXPECT_EQ(bytes.substr(0, 8), std::string("XSRT\x07\0\0\0", 8));

    std::vector<uint32_t> after;
    for (int f = 0; f < 20; ++f) {
        p.RunFrame();
        // One hash per frame rather than one at the end, so a failure names the first frame that
        // went a different way.
        after.push_back(p.StateHash());
    }
    ASSERT_TRUE(p.LoadState(path, error)) << error;
    // 100 frames before the save and 20 after it make 120; loading does not take the count back to
    // 100.
    EXPECT_EQ(p.frame, 120u);  // the port's own count is not part of a state
    for (int f = 0; f < 20; ++f) {
        p.RunFrame();
        EXPECT_EQ(p.StateHash(), after[f]) << f;
    }
}

// Each bad file is loaded into a running game, which must come out unchanged, and at the end the
// game is compared with a second one that never tried to load anything.
TEST_F(AppPort, RefusedStatesLeaveTheGameRunning) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 60; ++f) p.RunFrame();
    const std::string good = File("good.bin");
    std::string error;
    ASSERT_TRUE(p.SaveState(good, error)) << error;
    const std::string state = ReadAll(good);
    // Moves the game 30 frames past the saved state. Without this, a load that wrongly took over
    // part of the file could put back the same values and go unnoticed.
    for (int f = 0; f < 30; ++f) p.RunFrame();

    // Byte 4 is the low byte of the version word, right behind the four letters, so this makes 7
    // into 8, one above the version written now. The body stays intact, so only the version can be
    // the reason to refuse it.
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
        // Taken anew for each file, just before the load, so that damage is reported under the
        // case that caused it.
        const uint32_t hash = p.StateHash();
        const std::vector<uint8_t> ram = p.machine->workRam;
        const uint64_t boardFrame = p.machine->frame;
        EXPECT_FALSE(p.LoadState(path, error)) << c.name;
        // One message serves all six cases, whether the file is cut, empty, foreign or of a
        // version that is not accepted.
        EXPECT_EQ(error, path + " is not a state this build wrote");
        EXPECT_EQ(p.StateHash(), hash) << c.name;
        EXPECT_EQ(p.machine->workRam, ram) << c.name;
        EXPECT_EQ(p.machine->frame, boardFrame) << c.name;
    }
    // A path that cannot be read gets a different message, with the reason, so it can be told from
    // a file that was read and refused.
    EXPECT_FALSE(p.LoadState(File("missing.bin"), error));
    EXPECT_EQ(error, "cannot read " + File("missing.bin") + ": No such file or directory");
    EXPECT_FALSE(p.LoadState(dir_.string(), error));  // a folder is no file to read
    EXPECT_EQ(error, "cannot read " + dir_.string() + ": a folder, not a file");

    // After all the refusals the game runs on exactly as an untouched one.
    Port twin;
    twin.options = p.options;
    // Both ports live in one process, so the shared state is reset before the second one starts,
    // as its run has to begin from a fresh start.
    arcrun::ResetSharedState();
    ASSERT_TRUE(twin.Init(error)) << error;
    // 90 frames match the 60 and 30 that the first port has run, so both stand at the same point
    // before they go on in step.
    for (int f = 0; f < 90; ++f) twin.RunFrame();
    for (int f = 0; f < 10; ++f) {
        p.RunFrame();
        twin.RunFrame();
        EXPECT_EQ(p.StateHash(), twin.StateHash()) << f;
    }
}

// Writes a state by hand in each older layout, then loads it through the normal path. The versions
// listed here are those that must stay loadable; version 4 is among the refused ones above.
TEST_F(AppPort, OlderLayoutsLoadByTheirVersion) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 40; ++f) p.RunFrame();
    for (uint32_t version : {5u, 6u}) {
        // A body in the older layout, as that version's program wrote it.
        std::vector<uint8_t> bytes;
        arcrun::Archive archive = arcrun::Archive::ForSaving(bytes);
        // Has to be set before Serialize is called, since the archive's version is what selects
        // the older layout. The word written to the header below must carry the same number.
        archive.version = version;
        // Stored low byte first, 0x54525358 gives the bytes 58 53 52 54, which read XSRT.
        uint32_t magic = 0x54525358, word = version;
        archive.Value(magic);
        archive.Value(word);
        p.machine->Serialize(archive);
        arcrun::TheGame().serialize(archive);  // the game's own part follows in every version
        const std::string path = File("v" + std::to_string(version) + ".bin");
        Write(path, std::string(bytes.begin(), bytes.end()));
        // Values that differ from those expected after the load. If the load left the tracker
        // alone, 12 and 5 would remain and the checks below would fail.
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

// The older slot holds plain text, not a state, because only its bytes matter: a save that fails
// must not have shortened or replaced them.
TEST_F(AppPort, FailedSaveKeepsTheOlderSlotWhole) {
    Start();
    Port& p = *port_;
    // No room for a temporary file: the new state cannot be written.
    const std::string slot = File("slot.bin");
    std::string error;
    const std::string older = "an older state";
    std::ofstream(slot, std::ios::binary) << older;
    for (int f = 0; f < 30; ++f) p.RunFrame();
    // The object needs a name: it works until the end of the test, whereas an unnamed one would be
    // gone before SaveState runs.
    const brmark_test::NoRoomForTemporaries noRoom;
    EXPECT_FALSE(p.SaveState(slot, error));
    EXPECT_EQ(error, "cannot write " + slot + ": File name too long");
    EXPECT_EQ(ReadAll(slot), older);
}

// Every hashed block, at both its ends (a block cut short or left out shows),
// and what is left out on purpose, each under the three hash modes.
TEST_F(AppPort, StateHashCoversWhatItListsAndNoMore) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 20; ++f) p.RunFrame();
    arcrun::Machine& m = *p.machine;
    arcrun::M68K& c = m.m68k;
    arcrun::Z80& z = m.z80;
    const uint32_t base = p.StateHash();
    // Asking twice shows that hashing does not itself change what is hashed; the comparisons below
    // depend on that.
    EXPECT_EQ(p.StateHash(), base);

    const auto at = [](auto& value) { return reinterpret_cast<uint8_t*>(&value); };
    // Gives the last byte in memory, the top byte of a number on a little-endian machine. It
    // relies on sizeof, so it suits numbers and fixed arrays; for a vector it would point into the
    // vector object, hence front() and back() in the table.
    const auto last = [](auto& value) { return reinterpret_cast<uint8_t*>(&value) + sizeof value - 1; };
    // The visible part of the picture: with 384 columns and 224 lines, 86016 pixels. The buffer
    // must be longer, as the table also changes the first pixel behind that part.
    const size_t pictureEnd = size_t(m.pitch) * arcrun::Machine::kPictureLines;
    ASSERT_LT(pictureEnd, m.picture.size());

    struct Change {
        const char* name;
        uint8_t* byte;
        bool full, game, picture;  // does the hash change with each option
        // Applied with XOR, so a second flip restores the byte whatever it held.
        uint8_t flip = 0x5A;       // flag bytes hold 0 or 1: one bit
    };
    // The entries point straight into the live machine, so no frame may run and no buffer may be
    // resized while the table is in use. The three results stand for the plain hash, hashGame and
    // hashPicture. With hashGame the Z80's registers and RAM drop out, and so does shared byte 5,
    // though its neighbours 4 and 6 still count.
    const Change changes[] = {
        {"D0", at(c.D[0]), true, true, false},
        {"D7 top byte", last(c.D[7]), true, true, false},
        {"A0", at(c.A[0]), true, true, false},
        {"A7 top byte", last(c.A[7]), true, true, false},
        {"PC", at(c.PC), true, true, false},
        {"PC top byte", last(c.PC), true, true, false},
        {"C flag", &c.C, true, true, false, 1},
        {"V flag", &c.V, true, true, false, 1},
        {"Z flag", &c.Z, true, true, false, 1},
        {"N flag", &c.N, true, true, false, 1},
        {"X flag", &c.X, true, true, false, 1},
        {"interrupt mask", &c.mask, true, true, false, 1},
        {"S flag", &c.S, true, true, false, 1},
        {"T flag", &c.T, true, true, false, 1},
        {"68000 cycles", at(c.cycles), true, true, false},
        {"68000 cycles top byte", last(c.cycles), true, true, false},
        {"work RAM first", &m.workRam.front(), true, true, false},
        {"work RAM", &m.workRam[0x1234], true, true, false},
        {"work RAM last", &m.workRam.back(), true, true, false},
        {"video RAM first", &m.videoRam.front(), true, true, false},
        {"video RAM last", &m.videoRam.back(), true, true, false},
        {"object RAM first", &m.objectRam.front(), true, true, false},
        {"object RAM last", &m.objectRam.back(), true, true, false},
        {"shared byte 0", &m.sharedRam[0], true, true, false},
        {"shared byte 4", &m.sharedRam[4], true, true, false},
        {"shared byte 5", &m.sharedRam[5], true, false, false},
        {"shared byte 6", &m.sharedRam[6], true, true, false},
        {"shared last", last(m.sharedRam), true, true, false},
        {"Z80 RAM first", &m.z80Ram[0], true, false, false},
        {"Z80 RAM last", last(m.z80Ram), true, false, false},
        {"Z80 B", &z.regs[0], true, false, false},
        {"Z80 A", &z.regs[7], true, false, false},
        {"Z80 B'", &z.alternate[0], true, false, false},
        {"Z80 A'", &z.alternate[7], true, false, false},
        {"Z80 PC", at(z.PC), true, false, false},
        {"Z80 SP", at(z.SP), true, false, false},
        {"Z80 IX", at(z.IX), true, false, false},
        {"Z80 IY top byte", last(z.IY), true, false, false},
        {"Z80 F", &z.F, true, false, false},
        {"Z80 F'", &z.altF, true, false, false},
        {"Z80 R", &z.R, true, false, false},
        {"Z80 cycles", at(z.cycles), true, false, false},
        {"Z80 cycles top byte", last(z.cycles), true, false, false},
        {"video register 0", at(m.videoRegisters[0]), true, true, false},
        {"video register 31", last(m.videoRegisters[31]), true, true, false},
        {"control register 0", at(m.controlRegisters[0]), true, true, false},
        {"control register 31", last(m.controlRegisters[31]), true, true, false},
        {"object register 0", at(m.objectRegisters[0]), true, true, false},
        {"object register 5", last(m.objectRegisters[5]), true, true, false},
        {"picture first", at(m.picture.front()), true, true, true},
        {"picture", at(m.picture[100]), true, true, true},
        {"picture last row's end", last(m.picture[pictureEnd - 1]), true, true, true},
        // Left out on purpose.
        {"picture past its width", at(m.picture[pictureEnd]), false, false, false},
        {"extra RAM", &m.extraRam[3], false, false, false},
        {"inactive stack", at(c.otherStack), false, false, false},
        {"Z80 I", &z.I, false, false, false},
        {"EEPROM", at(m.eeprom.words[9]), false, false, false},
        {"line end", at(m.lineEnd), false, false, false},
        {"music tracker", at(m.soundtrack.state.volume), false, false, false},
    };
    for (const Change& ch : changes) {
        uint32_t before[3];
        // Mode 0 leaves both options off, 1 sets hashGame and 2 sets hashPicture. Each mode needs
        // its own earlier hash, as they cover different data.
        for (int mode = 0; mode < 3; ++mode) {
            p.options.hashGame = mode == 1;
            p.options.hashPicture = mode == 2;
            before[mode] = p.StateHash();
        }
        *ch.byte ^= ch.flip;
        const bool expect[3] = {ch.full, ch.game, ch.picture};
        for (int mode = 0; mode < 3; ++mode) {
            p.options.hashGame = mode == 1;
            p.options.hashPicture = mode == 2;
            // Tests both directions: a listed byte that leaves the hash alone fails, and so does a
            // left-out byte that changes it. For Z80 B the hash must change in mode 0 and stay the
            // same in modes 1 and 2.
            EXPECT_EQ(p.StateHash() != before[mode], expect[mode]) << ch.name << " mode " << mode;
        }
        *ch.byte ^= ch.flip;
    }
    // The first hash was taken with both options off, so they are cleared before comparing. A
    // match shows that the flips of hashed bytes were all undone.
    p.options.hashGame = p.options.hashPicture = false;
    EXPECT_EQ(p.StateHash(), base);
}

}  // namespace
}  // namespace port
