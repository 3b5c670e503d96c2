#pragma once
// Stands in for the custom soundtrack player until it is built: an idle
// player with nothing to play. Replaced by the player's own header.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/soundtrack.h"

namespace port {

class SoundtrackPlayer {
public:
    int32_t rate = 0;                          // sample rate of the file playing, 0 before any
    std::map<uint16_t, std::string> entries;   // song files by music code
    std::vector<std::string> playlist;

    // Scans nothing: no songs.
    int Open(const std::string&, arcrun::Soundtrack&, bool) { return 0; }
    // No song ever plays, so no samples come out.
    void Make(const arcrun::Soundtrack::State&, bool, std::vector<float>& out) { out.clear(); }
};

}  // namespace port
