// The gapan filter, drive and level stages.
#include "effects/gapan/gapanstages.h"

#include <cmath>

#include "base/floatmath.h"

namespace zek {

void HighPass(float* samples, std::int32_t frames, float k, HighPassState& state) {
  float out = state.hpOut;
  float prevIn = state.hpPrevIn;
  for (std::int32_t i = 0; i < frames; ++i) {
    const float x = samples[i];
    float y = out + x - prevIn;
    prevIn = x;
    y = SmallValueRule(y - k * y);
    out = y;
    samples[i] = y;
  }
  state.hpOut = out;
  state.hpPrevIn = prevIn;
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
  float p = state.filterPos;
  float v = state.filterVel;
  for (std::int32_t i = 0; i < frames; ++i) {
    const float x = samples[i];
    v = v + c.rate * (x - (p + c.damping * v));
    v = v - c.loss * v;
    v = std::clamp(v, -5.0f, 5.0f);
    p = p + v;
    samples[i] = SmallValueRule(x + (p - x) * c.wet);
  }
  state.filterPos = p;
  state.filterVel = v;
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
