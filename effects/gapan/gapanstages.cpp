// The gapan filter, drive and level stages.
#include "effects/gapan/gapanstages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/floatmath.h"

namespace zek {
namespace {

// True when every sample has the bits of the first (frames > 0).
bool AllSameBits(const float* samples, std::int32_t frames) {
  const std::uint32_t first = std::bit_cast<std::uint32_t>(samples[0]);
  for (std::int32_t i = 1; i < frames; ++i) {
    if (std::bit_cast<std::uint32_t>(samples[i]) != first) return false;
  }
  return true;
}

// True when both channels hold the same bits in every frame and both states have the same bits:
// the second channel's filter would then repeat the first's operations on the same operands.
// A mono source (right a copy of left) and its echo tail are such a pair.
template <typename State>
bool SameChannels(const float* left, const float* right, std::int32_t frames, const State& leftState,
                  const State& rightState) {
  return std::memcmp(&leftState, &rightState, sizeof(State)) == 0 &&
         std::memcmp(left, right, static_cast<std::size_t>(frames) * sizeof(float)) == 0;
}

// One frame of the high-pass; updates the state, returns the output.
inline float FilterFrame(float x, float k, HighPassState& s) {
  float y = s.hpOut + x - s.hpPrevIn;
  s.hpPrevIn = x;
  y = SmallValueRule(y - k * y);
  s.hpOut = y;
  return y;
}

// One frame of the low-pass; updates the state, returns the output.
inline float FilterFrame(float x, const LowPassCoefficients& c, LowPassState& s) {
  float v = s.filterVel;
  v = v + c.rate * (x - (s.filterPos + c.damping * v));
  v = v - c.loss * v;
  v = std::clamp(v, -5.0f, 5.0f);
  s.filterVel = v;
  s.filterPos = s.filterPos + v;
  return SmallValueRule(x + (s.filterPos - x) * c.wet);
}

// The high-pass and then the low-pass as one filter, so that the two stages' chains share a
// frame loop. Its fixed point is the two stages' together, and a twin pair is one for both.
struct HighLowSettings {
  float k;
  LowPassCoefficients c;
};
struct HighLowState {
  HighPassState high;
  LowPassState low;
};
static_assert(sizeof(HighLowState) == sizeof(HighPassState) + sizeof(LowPassState), "compared bytewise");

inline float FilterFrame(float x, const HighLowSettings& s, HighLowState& state) {
  return FilterFrame(FilterFrame(x, s.k, state.high), s.c, state.low);
}

// Both filters check for a fixed point first: a block whose samples all have the same bits, fed
// to a state that its first frame leaves bitwise as it was, repeats that first frame's
// arithmetic on the same operands at every frame, so every output has the first one's bits.
// An echo tail's silence at rest is such a block. True when the block was filled so.
template <typename Settings, typename State>
bool FilterAtRest(float* samples, std::int32_t frames, const Settings& settings, const State& state) {
  if (frames <= 0 || !AllSameBits(samples, frames)) return false;
  State next = state;
  const float y = FilterFrame(samples[0], settings, next);
  if (std::memcmp(&next, &state, sizeof(State)) != 0) return false;
  std::fill_n(samples, frames, y);
  return true;
}

template <typename Settings, typename State>
void FilterLoop(float* samples, std::int32_t frames, const Settings& settings, State& state) {
  State s = state;
  for (std::int32_t i = 0; i < frames; ++i) samples[i] = FilterFrame(samples[i], settings, s);
  state = s;
}

template <typename Settings, typename State>
void Filter(float* samples, std::int32_t frames, const Settings& settings, State& state) {
  if (!FilterAtRest(samples, frames, settings, state)) FilterLoop(samples, frames, settings, state);
}

// Each channel's filter is one chain of dependent operations per frame; running both chains in
// one loop lets the processor overlap them. Each channel still sees exactly its own operations.
template <typename Settings, typename State>
void FilterPair(float* left, float* right, std::int32_t frames, const Settings& settings, State& leftState,
                State& rightState) {
  if (frames > 0 && SameChannels(left, right, frames, leftState, rightState)) {
    Filter(left, frames, settings, leftState);
    std::copy_n(left, frames, right);
    rightState = leftState;
    return;
  }
  const bool leftDone = FilterAtRest(left, frames, settings, leftState);
  const bool rightDone = FilterAtRest(right, frames, settings, rightState);
  if (leftDone || rightDone) {
    if (!leftDone) FilterLoop(left, frames, settings, leftState);
    if (!rightDone) FilterLoop(right, frames, settings, rightState);
    return;
  }
  State l = leftState;
  State r = rightState;
  for (std::int32_t i = 0; i < frames; ++i) {
    left[i] = FilterFrame(left[i], settings, l);
    right[i] = FilterFrame(right[i], settings, r);
  }
  leftState = l;
  rightState = r;
}

}  // namespace

void HighPass(float* samples, std::int32_t frames, float k, HighPassState& state) {
  Filter(samples, frames, k, state);
}

void HighPassPair(float* left, float* right, std::int32_t frames, float k, HighPassState& leftState,
                  HighPassState& rightState) {
  FilterPair(left, right, frames, k, leftState, rightState);
}

LowPassCoefficients MakeLowPass(float filter, float resonance) {
  LowPassCoefficients c;
  c.damping = 3.8f - 3.5f * FloatSqrt(resonance);
  // Low settings bring the damping toward 0.3, reached as the amount falls to 0.
  if (filter < 0.3f) c.damping = c.damping + (0.3f - c.damping) * (0.3f - filter) * 3.3333333f;
  const float open = 1.0f - filter;
  const float open2 = open * open;
  c.rate = 1.497f * (open2 * open2) + 0.003f;
  c.loss = (1.2f - resonance) * 0.05f;
  if (filter >= 0.25f) {
    c.wet = 1.0f;
  } else {
    const float dry = 4.0f * (0.25f - filter);
    c.wet = 1.0f - dry * dry;
  }
  return c;
}

void LowPass(float* samples, std::int32_t frames, const LowPassCoefficients& c, LowPassState& state) {
  Filter(samples, frames, c, state);
}

void LowPassPair(float* left, float* right, std::int32_t frames, const LowPassCoefficients& c,
                 LowPassState& leftState, LowPassState& rightState) {
  FilterPair(left, right, frames, c, leftState, rightState);
}

void HighLowPassPair(float* left, float* right, std::int32_t frames, float k, const LowPassCoefficients& c,
                     HighPassState (&highStates)[2], LowPassState (&lowStates)[2]) {
  HighLowState leftState{highStates[0], lowStates[0]};
  HighLowState rightState{highStates[1], lowStates[1]};
  FilterPair(left, right, frames, HighLowSettings{k, c}, leftState, rightState);
  highStates[0] = leftState.high;
  lowStates[0] = leftState.low;
  highStates[1] = rightState.high;
  lowStates[1] = rightState.low;
}

DriveShape ToDriveShape(std::int32_t driveMode) {
  switch (driveMode) {
    case 0: return DriveShape::Clip;
    case 1: return DriveShape::Sine;
    case 2: return DriveShape::Fold;
    default: return DriveShape::GainOnly;
  }
}

void Drive(float* samples, std::int32_t frames, float gain, DriveShape shape) {
  switch (shape) {
    case DriveShape::Clip:
      for (std::int32_t i = 0; i < frames; ++i) samples[i] = std::clamp(gain * samples[i], -1.0f, 1.0f);
      break;
    case DriveShape::Sine:
      for (std::int32_t i = 0; i < frames; ++i) samples[i] = FloatSin(gain * samples[i]);
      break;
    case DriveShape::Fold:
      // One reflection at +-1; what still lies beyond the other side sticks there.
      for (std::int32_t i = 0; i < frames; ++i) {
        float x = gain * samples[i];
        if (x > 1.0f) {
          x = 2.0f - x;
          if (x < -1.0f) x = -1.0f;
        } else if (x < -1.0f) {
          x = -2.0f - x;
          if (x > 1.0f) x = 1.0f;
        }
        samples[i] = x;
      }
      break;
    case DriveShape::GainOnly:
      ScaleSamples(samples, frames, gain);
      break;
  }
}

PanGains MakePanGains(float gain, float pan) {
  const float centre = std::fabs(pan - 0.5f) < 0.05f ? 0.5f : pan;
  const float level = (2.0f * gain) * (2.0f * gain);
  return {std::min(1.0f, 2.0f * (1.0f - centre)) * level, std::min(1.0f, 2.0f * centre) * level};
}

void ScaleSamples(float* samples, std::int32_t frames, float factor) {
  for (std::int32_t i = 0; i < frames; ++i) samples[i] *= factor;
}

}  // namespace zek
