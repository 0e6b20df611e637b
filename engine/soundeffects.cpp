// The sound-effect bus: channel mixing into a fixed 128-frame buffer pair.
#include "engine/soundeffects.h"

#include <algorithm>

#include "base/debuglog.h"
#include "engine/audiostream.h"
#include "engine/mixer.h"

namespace zek {
namespace {

// The bus buffers are fixed arrays, so its first use on the audio thread allocates nothing;
// `bus.frames` still starts at 0 and becomes 128 the first time a channel plays.
float busLeft[kBlockFrames];
float busRight[kBlockFrames];
AudioBlock bus;

void MixChannel(SoundEffectChannel& channel) {
  if (bus.frames != kBlockFrames) {
    debuglog("allocating sound effect buffer (%i samples)", kBlockFrames);
    std::fill(std::begin(busLeft), std::end(busLeft), 0.0f);
    std::fill(std::begin(busRight), std::end(busRight), 0.0f);
    bus.left = busLeft;
    bus.right = busRight;
    bus.frames = kBlockFrames;
    bus.mono = false;
  }
  for (int frame = 0; frame < kBlockFrames; ++frame) {
    if (channel.position >= 0 && channel.position < channel.length) {
      const float sample = channel.data[channel.position] * channel.volume;
      busLeft[frame] += sample;
      busRight[frame] += sample;
    }
    ++channel.position;
    if (channel.position >= channel.length && channel.loop) channel.position = 0;
  }
  if (channel.position >= channel.length) channel = SoundEffectChannel{};
}

}  // namespace

AudioBlock MixSoundEffects() {
  if (bus.frames != 0) {
    std::fill_n(busLeft, bus.frames, 0.0f);
    std::fill_n(busRight, bus.frames, 0.0f);
  }
  const AudioBlock summed = bus;
  for (SoundEffectChannel& channel : soundEffectChannels) {
    if (channel.data != nullptr) MixChannel(channel);
    if (channel.stop) channel = SoundEffectChannel{};
  }
  return summed;
}

void ResetSoundEffectBus() {
  for (SoundEffectChannel& channel : soundEffectChannels) channel = SoundEffectChannel{};
  bus = AudioBlock{};
}

std::int32_t SoundEffectBusFrames() { return bus.frames; }

}  // namespace zek
