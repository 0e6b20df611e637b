// The swave voice: note-on and the one-shot render.
#include "instruments/swave/swavevoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "instruments/common/knobs.h"
#include "instruments/swave/swavekernels.h"

namespace zek {
namespace {

// Frames whose positions and reads go in one pass each.
constexpr int kStretchFrames = 128;

// values[i] / divisor for i < count, four at a time in SSE2 lanes (part of every x86-64).
void DivideAll(float* values, float divisor, int count) {
  const __m128 by = _mm_set1_ps(divisor);
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, _mm_div_ps(_mm_loadu_ps(values + i), by));
  for (; i < count; ++i) values[i] = values[i] / divisor;
}

// out[i] += reads[i] x gain x velocity for i < count, four at a time in SSE2 lanes.
void AddScaled(const float* reads, float gain, float velocity, int count, float* out) {
  const __m128 g = _mm_set1_ps(gain);
  const __m128 v = _mm_set1_ps(velocity);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 sample = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(reads + i), g), v);
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), sample));
  }
  for (; i < count; ++i) out[i] += reads[i] * gain * velocity;
}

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
  const SwaveKernelSet& kernels = SwaveKernels();
  float* left = buffers.left;
  // In stretches: the positions first (a chain of adds, which ends at the sample's end), then
  // the reads of the stretch as one kernel, then the output.
  float from[kStretchFrames];
  float to[kStretchFrames];
  float reads[kStretchFrames];
  for (int start = 0; start < frames; start += kStretchFrames) {
    const int stretch = std::min(kStretchFrames, frames - start);
    int n = 0;
    bool ended = false;
    for (; n < stretch; ++n) {
      position += stepFrames;
      if (!(position < endFrame)) {
        ended = true;
        break;
      }
      to[n] = position;
    }
    DivideAll(to, endFrame, n);
    if (n > 0) {
      from[0] = fraction;
      std::copy_n(to, n - 1, from + 1);
      prevFraction = from[n - 1];
      fraction = to[n - 1];
    }
    kernels.spans(from, to, data, sampleFrames, n, reads);
    AddScaled(reads, gain, velocity, n, left + start);
    if (ended) {
      sounding = false;
      return 1;
    }
  }
  return 1;
}

}  // namespace zek
