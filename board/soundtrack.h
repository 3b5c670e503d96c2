#pragma once
// Board side of the custom soundtrack: watches the command blocks the 68000
// hands to the sound side, records which music the game asked for and since
// when, silences the board's own copy of music that a custom file replaces,
// and follows the game's fade commands as a volume and a second level.
#include <cstdint>
#include <vector>

#include "board/archive.h"

namespace arcrun {

class Soundtrack {
public:
    // 16.16 fixed point; 0x10000 is full. Saved as it stands (32 bytes).
    struct State {
        int32_t song = -1;             // music code a custom file now plays, -1 when none
        uint32_t requests = 0;         // accepted requests; a repeat counts again
        uint32_t frames = 0;           // video frames since the request
        uint32_t volume = 0x10000;     // faded by FF 06 / FF 07
        int32_t volumeStep = 0;        // per frame; 0 when no fade runs
        uint32_t volumeTarget = 0x10000;
        uint32_t level = 0x10000;      // faded by FF 0C / FF 0D
        int32_t levelStep = 0;         // per frame; 0 when no fade runs
    };
    static_assert(sizeof(State) == 32);

    State state;
    std::vector<bool> isMusic;         // by command code
    std::vector<bool> replacedMusic;   // by music code; written by the player
    std::vector<uint16_t> musicCodes;  // in command-table order

    // Learns which command codes start music from the sound program's
    // command table: `count` entries of 4 bytes at `table`.
    void FindMusic(const std::vector<uint8_t>& program, uint32_t table, uint32_t count);

    // The 68000 has just handed over the 16-byte command block at `block`.
    // A request for replaced music is rewritten into a stop-music command.
    void Request(uint8_t* block, uint64_t frame);

    // Once per video frame, after the picture is finished.
    void Frame();

    void Serialize(Archive& ar);

private:
    bool IsMusic(uint32_t code) const { return code < isMusic.size() && isMusic[code]; }
    bool IsReplaced(uint32_t code) const { return code < replacedMusic.size() && replacedMusic[code]; }
};

}  // namespace arcrun
