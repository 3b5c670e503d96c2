/*
 * Sizes the player's sample buffer at construction: 1024 x 8 floats.
 */
#include "port/soundtrack/soundtrack.h"

namespace port {

SoundtrackPlayer::SoundtrackPlayer() : buffer_(static_cast<size_t>(kBufferFrames) * kMaxChannels) {}

SoundtrackPlayer::~SoundtrackPlayer() = default;

}  // namespace port
