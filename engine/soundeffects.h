// The sound-effect bus: up to 64 sample channels (soundEffectChannels, audiostream.h) mixed
// into one block that the mixer adds after the fade level, so fades never touch it. Nothing in
// the player starts a channel; a front end that wants one fills a channel with the mix lock held.
//
// Inside the mix only, except ResetSoundEffectBus (main thread, while nothing renders).
#pragma once

#include <cstdint>

#include "instruments/audioblock.h"

namespace zek {

// Clears the bus over its length and returns its block as it stands before this block's
// channels mix (frames 0 until a channel has first played); then mixes 128 frames of every
// channel that holds a sample into the bus and empties finished and stopped channels.
AudioBlock MixSoundEffects();

// Empties all channels and returns the bus to length 0.
void ResetSoundEffectBus();

// Frames the bus holds: 0 until a channel first plays, then 128.
std::int32_t SoundEffectBusFrames();

}  // namespace zek
