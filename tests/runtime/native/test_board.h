#pragma once
// The test ROM set and the board built on it, for the tests and the
// benchmark of the hand-made native routines.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "tests/romset/romset_list.h"

namespace handmade {

// The test set, loaded once per process; null when it cannot be loaded.
inline const arcrun::RomSet* TestSet() {
    static arcrun::RomSet set;
    static const bool loaded = [] {
        using namespace arcrun::testset;
        arcrun::RomList list;
        std::string error;
        if (!arcrun::ParseRomList(kRomListProgram, kRomListGraphics, kRomListAudio, kRomListSamples, kRomSetName,
                                  kRomParentName, list, error) ||
            !arcrun::LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark", list, set, error)) {
            std::fprintf(stderr, "test set: %s\n", error.c_str());
            return false;
        }
        return true;
    }();
    return loaded ? &set : nullptr;
}

inline std::unique_ptr<arcrun::Machine> TestBoard(arcrun::M68K::Mode mode, uint32_t wait, uint32_t speed = 1) {
    const arcrun::RomSet* set = TestSet();
    if (!set) return nullptr;
    auto board = std::make_unique<arcrun::Machine>(*set);
    board->cpuMode = mode;
    board->cpuSpeed = speed;
    board->m68k.wait = wait;
    board->arcadeTiming = wait != 0;
    return board;
}

// What a frame leaves behind: memories, picture, sound and the 68000.
inline uint32_t BoardCrc(const arcrun::Machine& b) {
    uLong crc = crc32(0L, Z_NULL, 0);
    auto add = [&](const void* p, size_t n) { crc = crc32(crc, static_cast<const Bytef*>(p), uInt(n)); };
    add(b.workRam.data(), b.workRam.size());
    add(b.videoRam.data(), b.videoRam.size());
    add(b.objectRam.data(), b.objectRam.size());
    add(b.extraRam.data(), b.extraRam.size());
    add(b.sharedRam, sizeof b.sharedRam);
    add(b.picture.data(), b.picture.size() * sizeof(uint32_t));
    add(b.sound.data(), b.sound.size() * sizeof(int16_t));
    const arcrun::M68K& m = b.m68k;
    add(m.D, sizeof m.D);
    add(m.A, sizeof m.A);
    add(&m.otherStack, sizeof m.otherStack);
    add(&m.PC, sizeof m.PC);
    const uint16_t sr = m.SR();
    add(&sr, sizeof sr);
    add(&m.cycles, sizeof m.cycles);
    return uint32_t(crc);
}

}  // namespace handmade
