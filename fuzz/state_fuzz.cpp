// The whole state-file load of the game program (header, the board's body,
// the game's own part and the roll-back of a failed load) on a port started
// on the test set, then a frame on what was loaded.
//
// A load either succeeds, or fails with the refusal text and leaves the
// board and the game's part exactly as they were (their saved streams
// unchanged); what loaded must keep the memories at
// their sizes and run a frame, the game's hooks with it, without a crash or
// undefined behaviour.
//
// The first byte picks the base the load starts from (bit 0: a plain run or
// a training session) and what the rest is (bit 1): a file as it stands, or
// edits (3-byte offset, value) to a real state file of that base; an offset
// with its top bit aims at the last 4096 bytes, where the game's part and
// the board's own fields lie; a trailing odd part cuts the file short. Bits
// 2-3 set the header's version word to 5, 6 or 8 instead of the file's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/archive.h"
#include "fuzz/fuzz_target.h"
#include "game/game.h"
#include "port/native_port.h"

namespace {

using fuzz::Check;

// The board's and the game's saved streams, as run-ahead keeps them.
std::vector<uint8_t> Streams(arcrun::Machine& m) {
    std::vector<uint8_t> bytes;
    arcrun::Archive a = arcrun::Archive::ForSaving(bytes);
    m.Serialize(a);
    if (auto serialize = arcrun::TheGame().serialize) serialize(a);
    return bytes;
}

struct Setup {
    port::Port port;
    std::vector<uint8_t> bytes[2];    // state files to start each load from
    std::vector<uint8_t> streams[2];  // their board and game streams

    Setup() {
        port.options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port.options.cpu = "interp";
        std::string error;
        if (!port.Init(error)) Stop(error);
        for (int f = 0; f < 60; ++f) port.RunFrame();
        Save(0);
        for (uint64_t i = 0; i < arcrun::TheGame().commands.size(); ++i) {
            if (std::string(arcrun::TheGame().commands[i].key) == "training_start") port.RunCommand(i);
        }
        for (int f = 0; f < 240; ++f) port.RunFrame();
        Save(1);
    }
    void Save(int which) {
        std::string error;
        const std::string path = (fuzz::Folder().path / ("base" + std::to_string(which) + ".bin")).string();
        if (!port.SaveState(path, error)) Stop(error);
        const std::string text = ReadAll(path);
        bytes[which].assign(text.begin(), text.end());
        streams[which] = Streams(*port.machine);
    }
    // Back to a base, straight from its streams: quicker than its file.
    void Restore(int which) {
        arcrun::Archive in = arcrun::Archive::ForLoading(streams[which], 0, 0);
        port.machine->Serialize(in);
        if (auto serialize = arcrun::TheGame().serialize) serialize(in);
        if (!in.ok) Stop("a base did not load back");
    }
    [[noreturn]] static void Stop(const std::string& what) {
        std::fprintf(stderr, "state_fuzz: %s\n", what.c_str());
        std::abort();
    }
};

// Made before the first input; lives to the end: the registry refers to it.
Setup& TheSetup() {
    static Setup* const setup = new Setup;
    return *setup;
}

}  // namespace

void fuzz::SetUp() { TheSetup(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup* const setup = &TheSetup();
    if (size < 1) return 0;
    const uint8_t how = data[0];
    data++;
    size--;
    port::Port& p = setup->port;
    const int base = how & 1;

    std::vector<uint8_t> file;
    if (how & 2) {
        file = setup->bytes[base];
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t offset = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2] & 0x7F) << 16;
            const size_t at = (data[i + 2] & 0x80) ? file.size() - 1 - offset % 4096 : offset % file.size();
            file[at] = data[i + 3];
        }
        if (size % 4) file.resize(file.size() - (size_t(data[size - 1]) * 997) % file.size());
    } else {
        file.assign(data, data + size);
    }
    static const uint8_t kVersions[4] = {0, 5, 6, 8};
    if (kVersions[(how >> 2) & 3] && file.size() >= 8) file[4] = kVersions[(how >> 2) & 3];

    setup->Restore(base);
    std::string error;

    const std::string path = fuzz::Folder().Write("fuzz.bin", file.data(), file.size());
    if (!p.LoadState(path, error)) {
        Check(error == path + " is not a state this build wrote");
        Check(Streams(*p.machine) == setup->streams[base]);
        return 0;  // the base it went back to runs as it did
    }
    arcrun::Machine& m = *p.machine;
    Check(m.workRam.size() == arcrun::Machine::kWorkRamSize && m.videoRam.size() == arcrun::Machine::kVideoRamSize &&
          m.objectRam.size() == arcrun::Machine::kObjectRamSize && m.extraRam.size() == arcrun::Machine::kExtraRamSize);
    m.sound.clear();
    p.RunFrame();
    Check(m.sound.size() < arcrun::Machine::kSampleRate);
    return 0;
}
