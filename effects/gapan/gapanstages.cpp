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

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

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

// One frame of the high-pass; updates out and prevIn, returns the output.
inline float HighPassFrame(float x, float k, float& out, float& prevIn) {
  float y = out + x - prevIn;
  prevIn = x;
  y = SmallValueRule(y - k * y);
  out = y;
  return y;
}

// One frame of the low-pass; updates p and v, returns the output.
inline float LowPassFrame(float x, const LowPassCoefficients& c, float& p, float& v) {
  v = v + c.rate * (x - (p + c.damping * v));
  v = v - c.loss * v;
  v = std::clamp(v, -5.0f, 5.0f);
  p = p + v;
  return SmallValueRule(x + (p - x) * c.wet);
}

// Both filters check for a fixed point first: a block whose samples all have the same bits, fed
// to a state that its first frame leaves bitwise as it was, repeats that first frame's
// arithmetic on the same operands at every frame, so every output has the first one's bits.
// An echo tail's silence at rest is such a block. True when the block was filled so.
bool HighPassAtRest(float* samples, std::int32_t frames, float k, const HighPassState& state) {
  if (frames <= 0 || !AllSameBits(samples, frames)) return false;
  float out = state.hpOut;
  float prevIn = state.hpPrevIn;
  const float y = HighPassFrame(samples[0], k, out, prevIn);
  if (!SameBits(out, state.hpOut) || !SameBits(prevIn, state.hpPrevIn)) return false;
  std::fill_n(samples, frames, y);
  return true;
}

void HighPassLoop(float* samples, std::int32_t frames, float k, HighPassState& state) {
  float out = state.hpOut;
  float prevIn = state.hpPrevIn;
  for (std::int32_t i = 0; i < frames; ++i) samples[i] = HighPassFrame(samples[i], k, out, prevIn);
  state.hpOut = out;
  state.hpPrevIn = prevIn;
}

bool LowPassAtRest(float* samples, std::int32_t frames, const LowPassCoefficients& c, const LowPassState& state) {
  if (frames <= 0 || !AllSameBits(samples, frames)) return false;
  float p = state.filterPos;
  float v = state.filterVel;
  const float y = LowPassFrame(samples[0], c, p, v);
  if (!SameBits(p, state.filterPos) || !SameBits(v, state.filterVel)) return false;
  std::fill_n(samples, frames, y);
  return true;
}

void LowPassLoop(float* samples, std::int32_t frames, const LowPassCoefficients& c, LowPassState& state) {
  float p = state.filterPos;
  float v = state.filterVel;
  for (std::int32_t i = 0; i < frames; ++i) samples[i] = LowPassFrame(samples[i], c, p, v);
  state.filterPos = p;
  state.filterVel = v;
}

}  // namespace

void HighPass(float* samples, std::int32_t frames, float k, HighPassState& state) {
  if (!HighPassAtRest(samples, frames, k, state)) HighPassLoop(samples, frames, k, state);
}

// Each channel's filter is one chain of dependent operations per frame; running both chains in
// one loop lets the processor overlap them. Each channel still sees exactly its own operations.
void HighPassPair(float* left, float* right, std::int32_t frames, float k, HighPassState& leftState,
                  HighPassState& rightState) {
  if (frames > 0 && SameChannels(left, right, frames, leftState, rightState)) {
    HighPass(left, frames, k, leftState);
    std::copy_n(left, frames, right);
    rightState = leftState;
    return;
  }
  const bool leftDone = HighPassAtRest(left, frames, k, leftState);
  const bool rightDone = HighPassAtRest(right, frames, k, rightState);
  if (leftDone || rightDone) {
    if (!leftDone) HighPassLoop(left, frames, k, leftState);
    if (!rightDone) HighPassLoop(right, frames, k, rightState);
    return;
  }
  float outL = leftState.hpOut;
  float prevInL = leftState.hpPrevIn;
  float outR = rightState.hpOut;
  float prevInR = rightState.hpPrevIn;
  for (std::int32_t i = 0; i < frames; ++i) {
    left[i] = HighPassFrame(left[i], k, outL, prevInL);
    right[i] = HighPassFrame(right[i], k, outR, prevInR);
  }
  leftState = {outL, prevInL};
  rightState = {outR, prevInR};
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
  if (!LowPassAtRest(samples, frames, c, state)) LowPassLoop(samples, frames, c, state);
}

void LowPassPair(float* left, float* right, std::int32_t frames, const LowPassCoefficients& c,
                 LowPassState& leftState, LowPassState& rightState) {
  if (frames > 0 && SameChannels(left, right, frames, leftState, rightState)) {
    LowPass(left, frames, c, leftState);
    std::copy_n(left, frames, right);
    rightState = leftState;
    return;
  }
  const bool leftDone = LowPassAtRest(left, frames, c, leftState);
  const bool rightDone = LowPassAtRest(right, frames, c, rightState);
  if (leftDone || rightDone) {
    if (!leftDone) LowPassLoop(left, frames, c, leftState);
    if (!rightDone) LowPassLoop(right, frames, c, rightState);
    return;
  }
  float pL = leftState.filterPos;
  float vL = leftState.filterVel;
  float pR = rightState.filterPos;
  float vR = rightState.filterVel;
  for (std::int32_t i = 0; i < frames; ++i) {
    left[i] = LowPassFrame(left[i], c, pL, vL);
    right[i] = LowPassFrame(right[i], c, pR, vR);
  }
  leftState = {pL, vL};
  rightState = {pR, vR};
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
