// The swave voice: note-on and the one-shot render.
#include "instruments/swave/swavevoice.h"

#include <cmath>

#include "instruments/common/knobs.h"
#include "instruments/swave/swavespan.h"

namespace zek {
namespace {

// Level knobs beyond this magnitude are corrupt; they act as this limit, so that with the
// velocity limit every voice's output stays finite.
constexpr float kKnobLimit = 1000.0f;

}  // namespace

SwaveVoice::SwaveVoice(const SwaveParams* block, const std::vector<float>* slotSamples)
    : block_(block), samples_(slotSamples) {
  params = const_cast<SwaveParams*>(block);
  idleWhileSilent = true;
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

}  // namespace zek
