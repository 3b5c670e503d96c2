// Sound driver: the saved section, the state record byte for byte.
#include <bit>
#include <cstddef>

#include "board/archive.h"
#include "board/driver/driver.h"

namespace arcrun {

static_assert(std::endian::native == std::endian::little, "the section is the record's little-endian bytes");
static_assert(offsetof(SoundDriver::State, ring) == 7);
static_assert(offsetof(SoundDriver::State, ringWrite) == 263);
static_assert(offsetof(SoundDriver::State, commandCount) == 268);
static_assert(offsetof(SoundDriver::State, commandTable) == 272);
static_assert(offsetof(SoundDriver::State, musicTempo) == 280);
static_assert(offsetof(SoundDriver::State, masterFade) == 286);
static_assert(offsetof(SoundDriver::State, musicFadeTarget) == 298);
static_assert(offsetof(SoundDriver::State, lastEchoDelay) == 300);
static_assert(offsetof(SoundDriver::State, tracks) == 304);
static_assert(offsetof(SoundDriver::State, adpcm) == 3888);
static_assert(offsetof(SoundDriver::Track, noteOffset) == 40);
static_assert(offsetof(SoundDriver::Track, volume) == 62);
static_assert(offsetof(SoundDriver::Track, sample) == 80);
static_assert(offsetof(SoundDriver::Track, pan) == 90);
static_assert(offsetof(SoundDriver::Track, lfoRate) == 102);
static_assert(offsetof(SoundDriver::Adpcm, start) == 12);
static_assert(offsetof(SoundDriver::Adpcm, pan) == 16);

void SoundDriver::Serialize(Archive& ar) {
    ar.Tag(kTagSoundDriver);
    // Every field may hold any value: program reads are bounds-checked and
    // the ring and track indexes are masked where they are used.
    ar.Bytes(&state, kStateSize);
}

}  // namespace arcrun
