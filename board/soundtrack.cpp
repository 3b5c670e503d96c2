#include "board/soundtrack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arcrun {
namespace {

constexpr int32_t kFull = 0x10000;

bool LogRequests() {
    static const bool on = std::getenv("ARCRUN_SOUNDTRACK_LOG") != nullptr;
    return on;
}

// Fade speed from the command's bytes 3 and 4: the integer part of
// speed x 1.048, at least 1. Done in integers so whole products stay whole.
int32_t FadeStep(const uint8_t* block) {
    const uint32_t speed = uint32_t(block[3]) << 8 | block[4];
    const uint32_t s = speed * 1048u / 1000u;
    return s ? int32_t(s) : 1;
}

}  // namespace

void Soundtrack::FindMusic(const std::vector<uint8_t>& program, uint32_t table, uint32_t count) {
    isMusic.assign(count, false);
    musicCodes.clear();
    const uint64_t size = program.size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(table) + 4ull * i;
        if (size < at + 3) break;
        const uint32_t p = uint32_t(program[at]) << 16 | uint32_t(program[at + 1]) << 8 | program[at + 2];
        // A music entry's kind byte is 0.
        if (p != 0 && p < size && program[p] == 0) {
            isMusic[i] = true;
            musicCodes.push_back(uint16_t(i));
        }
    }
}

void Soundtrack::Request(uint8_t* block, uint64_t frame) {
    const bool special = block[0] == 0xFF;
    const uint32_t code = uint32_t(block[0]) << 8 | block[1];

    if (LogRequests() && (special || IsMusic(code))) {
        const char* kind = special ? "command" : IsReplaced(code) ? "music (file)" : "music";
        std::fprintf(stderr, "soundtrack: frame %llu %s %02X%02X %02X%02X%02X\n",
                     static_cast<unsigned long long>(frame), kind, block[0], block[1], block[2],
                     block[3], block[4]);
    }

    if (special) {
        switch (block[1]) {
        case 0x00:
            state.song = -1;
            state.level = kFull;
            state.levelStep = 0;
            break;
        case 0x05:
            state.song = -1;
            break;
        case 0x06:
        case 0x07: {
            const bool down = block[1] == 0x07;
            if (state.volumeStep == 0) state.volume = down ? kFull : 0;
            state.volumeTarget = (block[2] >= 0xFE) ? kFull : uint32_t(block[2] & 0xFE) * 256u;
            const int32_t s = FadeStep(block);
            state.volumeStep = down ? -s : s;
            break;
        }
        case 0x0C:
        case 0x0D: {
            const bool down = block[1] == 0x0D;
            if (state.levelStep == 0) state.level = down ? kFull : 0;
            const int32_t s = FadeStep(block);
            state.levelStep = down ? -s : s;
            break;
        }
        default:
            break;
        }
        return;
    }

    if (!IsMusic(code)) return;
    if (!IsReplaced(code)) {
        state.song = -1;
        return;
    }
    state.requests += 1;
    state.song = int32_t(code);
    state.frames = 0;
    state.volume = kFull;
    state.volumeStep = 0;
    state.volumeTarget = kFull;
    // The sound program stops its own music instead; byte 15 (the hand-over
    // byte just written) stays.
    block[0] = 0xFF;
    block[1] = 0x05;
    std::memset(block + 2, 0, 13);
}

void Soundtrack::Frame() {
    if (state.song >= 0) state.frames += 1;

    if (state.volumeStep != 0) {
        const int64_t v = int64_t(state.volume) + state.volumeStep;
        const int64_t target = state.volumeTarget;
        const bool reached = state.volumeStep > 0 ? v >= target : v <= target;
        if (reached) {
            state.volume = state.volumeTarget;
            state.volumeStep = 0;
        } else {
            state.volume = uint32_t(v);
        }
    }

    if (state.levelStep != 0) {
        const int64_t v = int64_t(state.level) + state.levelStep;
        state.level = uint32_t(v < 0 ? 0 : v > kFull ? kFull : v);
        // A falling fade keeps its step at 0, so a later fade starts from here.
        if (v > 0xFFFF) state.levelStep = 0;
    }
}

void Soundtrack::Serialize(Archive& ar) {
    ar.Tag(kTagSoundtrack);
    ar.Value(state.song);
    ar.Value(state.requests);
    ar.Value(state.frames);
    ar.Value(state.volume);
    ar.Value(state.volumeStep);
    ar.Value(state.volumeTarget);
    ar.Value(state.level);
    ar.Value(state.levelStep);
    // A music code is 16 bits; anything else in a stored body means "none",
    // so the player never indexes its song list with it.
    if (!ar.saving && (state.song < -1 || state.song > 0xFFFF)) state.song = -1;
}

}  // namespace arcrun
