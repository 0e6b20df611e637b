// The swave instrument: its default sound.
#include "instruments/swave/swave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/floatmath.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "the parameter block is a byte image");

namespace {

constexpr int kVoices = 32;
constexpr std::int32_t kDefaultFrames = 5000;

// The default sound: a sine that fades out over its last 2000 frames. Built once per process,
// since a song load constructs one instrument per swave gearstack.
const std::vector<float>& DefaultSample() {
  static const std::vector<float> sample = [] {
    std::vector<float> values(kDefaultFrames);
    for (std::int32_t i = 0; i < kDefaultFrames; ++i) {
      float value = FloatSin(0.05f * static_cast<float>(i));
      if (i >= 3000) value = value * static_cast<float>(kDefaultFrames - i) * 0.0005f;
      values[static_cast<std::size_t>(i)] = std::clamp(value, -1.0f, 1.0f);
    }
    return values;
  }();
  return sample;
}

}  // namespace

Swave::Swave() {
  SetTypeName("swave");
  for (int k = 0; k < kSwaveSlots; ++k) {
    block.level[k] = 0.0f;
    block.speed[k] = 0.5f;
    block.frameCount[k] = 0;
    block.triggerMark[k] = 5;
    block.dataRef[k] = 0;
  }
  block.level[0] = 1.0f;
  block.frameCount[0] = kDefaultFrames;
  samples[0] = DefaultSample();
  voiceCount = kVoices;
  for (int v = 0; v < kVoices; ++v) voices[v] = new SwaveVoice(&block, samples);
}

ParamBlockView Swave::Params() {
  return {reinterpret_cast<std::byte*>(&block), static_cast<std::int32_t>(sizeof block), kSwaveFloatFields};
}

}  // namespace zek
