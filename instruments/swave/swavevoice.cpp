// The swave voice: note-on and the one-shot render.
#include "instruments/swave/swavevoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "instruments/common/knobs.h"
#include "instruments/swave/swavekernels.h"

namespace zek {
namespace {

// Frames whose positions and reads go in one pass each.
constexpr int kStretchFrames = 128;
static_assert(kStretchFrames % 4 == 0, "exact positions are stored four frames at a time");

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

// The positions of a stretch of `frames` frames from `position` on, `step` sample frames apart,
// as the chain of adds `position += step` gives them, where every one of those adds is exact:
// frame k's position is then position + (k + 1) x step, worked out four frames per SSE2 vector
// with no chain. Each add is exact when `position` and `step` are whole multiples of the
// spacing of floats just below the farthest position the stretch can reach (a step of one
// sample frame, as at speed 0.5, and any position the voice reaches with it): every sum on the
// way is such a multiple, below that reach, and so a float. Stores to[k] for the frames before
// the first that reaches `endFrame` (n of them; `ended` when one does), leaves `position` where
// the chain would (on that frame when one ends the stretch) and returns true; returns false,
// changing nothing, where the adds are not all exact.
bool ExactPositions(float& position, float step, float endFrame, int frames, float* to, int& n, bool& ended) {
  const double reach = static_cast<double>(position) + static_cast<double>(frames) * static_cast<double>(step);
  // Far positions (2^23 on, where floats are whole numbers) take the chain: a plain guard.
  if (frames <= 0 || !(position >= 0.0f) || !(step > 0.0f) || !(reach < 8388608.0)) return false;
  int exponent = 0;
  std::frexp(reach, &exponent);  // reach < 2^exponent
  const int toUnits = 24 - exponent;  // float spacing below 2^exponent: 2^-toUnits
  const double positionUnits = std::ldexp(static_cast<double>(position), toUnits);
  const double stepUnits = std::ldexp(static_cast<double>(step), toUnits);
  if (positionUnits != std::floor(positionUnits) || stepUnits != std::floor(stepUnits)) return false;
  const __m128 from = _mm_set1_ps(position);
  const __m128 steps = _mm_set1_ps(step);
  const __m128 end = _mm_set1_ps(endFrame);
  __m128 count = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);  // frames taken, k + 1
  const __m128 four = _mm_set1_ps(4.0f);
  n = frames;
  int k = 0;
  for (; k < frames; k += 4) {
    const __m128 at = _mm_add_ps(from, _mm_mul_ps(count, steps));
    _mm_storeu_ps(to + k, at);
    const int past = _mm_movemask_ps(_mm_cmpnlt_ps(at, end));
    if (past != 0) {
      n = std::min(k + std::countr_zero(static_cast<unsigned>(past)), frames);
      break;
    }
    count = _mm_add_ps(count, four);
  }
  ended = n < frames;
  position = to[ended ? n : frames - 1];
  return true;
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
    if (!ExactPositions(position, stepFrames, endFrame, stretch, to, n, ended)) {
      for (; n < stretch; ++n) {
        position += stepFrames;
        if (!(position < endFrame)) {
          ended = true;
          break;
        }
        to[n] = position;
      }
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
