// The swave instrument: default sound, knob table, and the voices' one-shot playback.
#include "instruments/swave/swave.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "instruments/common/knobs.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "the parameter block is a byte image");

namespace {

constexpr int kVoices = 32;
constexpr std::int32_t kDefaultFrames = 5000;
// Level knobs beyond this magnitude are corrupt; they act as this limit, so that with the
// velocity limit every voice's output stays finite.
constexpr float kKnobLimit = 1000.0f;

const FloatField kFloatFields[] = {
    {"level", offsetof(SwaveParams, level), 1, kSwaveSlots},
    {"speed", offsetof(SwaveParams, speed), 1, kSwaveSlots},
};

}  // namespace

float ReadSpan(float f0, float f1, const float* data, std::int32_t n) {
  const float frames = static_cast<float>(n);
  const float x0 = f0 * frames;
  const float x1 = f1 * frames;
  // A fraction that rounds up to 1.0 would name the frame past the end.
  const std::int32_t i0 = std::min(static_cast<std::int32_t>(x0), n - 1);
  if (x1 - x0 < 1.0f) {
    const float t = x0 - static_cast<float>(i0);
    const std::int32_t j = std::min(i0 + 1, n - 1);
    return (1.0f - t) * data[i0] + t * data[j];
  }
  const std::int32_t i1 = std::min(static_cast<std::int32_t>(x1), n - 1);
  if (i1 == i0) return data[i0];
  const float w0 = 1.0f - (x0 - static_cast<float>(i0));  // part of frame i0 inside the span
  const float w1 = x1 - static_cast<float>(i1);           // part of frame i1 inside the span
  float inner = 0.0f;
  for (std::int32_t k = i0 + 1; k < i1; ++k) inner += data[k];
  const float innerCount = static_cast<float>(i1 - i0 - 1);
  return (w0 * data[i0] + w1 * data[i1] + inner) / (w0 + w1 + innerCount);
}

SwaveVoice::SwaveVoice(const SwaveParams* block, const std::vector<float>* slotSamples)
    : block_(block), samples_(slotSamples) {
  params = const_cast<SwaveParams*>(block);
}

void SwaveVoice::NoteOn(int newNote, float newVelocity) {
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  position = 0.0f;
  fraction = 0.0f;
  prevFraction = 0.0f;
  slot = ((newNote % kSwaveSlots) + kSwaveSlots) % kSwaveSlots;
}

int SwaveVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  // Knobs are read once per block; automation changes them between blocks. A level that is not
  // a number acts as 0 and stops the voice; so does a speed that is not a number.
  const float gain = 2.0f * ClampOr(block_->level[slot], -kKnobLimit, kKnobLimit, 0.0f);
  const float speed = block_->speed[slot];
  const float twiceSpeed = 2.0f * speed;
  const float stepFrames = 0.8f * (twiceSpeed * twiceSpeed) + 0.2f;  // sample frames per output frame
  const std::vector<float>& sample = samples_[slot];
  const auto sampleFrames = static_cast<std::int32_t>(sample.size());
  if (gain == 0.0f || sampleFrames == 0 || std::isnan(speed)) {
    sounding = false;
    return 0;
  }
  // A position so large that a step no longer moves it would hold one value for ever.
  if (position + stepFrames == position) {
    sounding = false;
    return 0;
  }

  const float endFrame = static_cast<float>(sampleFrames);
  const float* data = sample.data();
  float* left = buffers.left;
  for (int i = 0; i < frames; ++i) {
    position += stepFrames;
    if (!(position < endFrame)) {
      sounding = false;
      return 1;
    }
    prevFraction = fraction;
    fraction = position / endFrame;
    left[i] += ReadSpan(prevFraction, fraction, data, sampleFrames) * gain * velocity;
  }
  return 1;
}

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
  samples[0].resize(kDefaultFrames);
  for (std::int32_t i = 0; i < kDefaultFrames; ++i) {
    float value = std::sin(0.05f * static_cast<float>(i));
    if (i >= 3000) value = value * static_cast<float>(kDefaultFrames - i) * 0.0005f;
    samples[0][static_cast<std::size_t>(i)] = std::clamp(value, -1.0f, 1.0f);
  }
  voiceCount = kVoices;
  for (int v = 0; v < kVoices; ++v) voices[v] = new SwaveVoice(&block, samples);
}

ParamBlockView Swave::Params() {
  return {reinterpret_cast<std::byte*>(&block), static_cast<std::int32_t>(sizeof block), kFloatFields};
}

}  // namespace zek
