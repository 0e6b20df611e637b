// The gapan filter, drive and level stages, each a tight loop over one channel of a block with
// its constants derived once per block by the caller.
//
// Threads: any; they touch only the arguments. They never allocate.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zek {

// A knob value limited to the range its stage is stable and meaningful in; NaN gives `fallback`.
inline float KnobWithin(float value, float lo, float hi, float fallback) {
  if (value != value) return fallback;
  return std::clamp(value, lo, hi);
}

// Values closer to 0 than 0.0001 (but not 0) are pushed out to +-0.0001, so that the filters'
// decaying states never reach denormal range.
inline float SmallValueRule(float y) {
  if (y > 0.0f && y < 0.0001f) return 0.0001f;
  if (y < 0.0f && y > -0.0001f) return -0.0001f;
  return y;
}

struct HighPassState {
  float hpOut = 0.0f;
  float hpPrevIn = 0.0f;
};

// One-pole high-pass: y = (1 - k) x (y' + x - x'). k = 0.5 x highpass^2 (0 < k <= 0.5).
void HighPass(float* samples, std::int32_t frames, float k, HighPassState& state);
// Both channels of a block, each exactly as HighPass would filter it (twin channels with twin
// states filtered once).
void HighPassPair(float* left, float* right, std::int32_t frames, float k, HighPassState& leftState,
                  HighPassState& rightState);

// The low-pass constants of one block.
struct LowPassCoefficients {
  float damping;  // D: velocity damping of the two-state filter
  float rate;     // F: how fast the state follows the input; 0.003 (filter 1) to 1.5 (filter 0)
  float loss;     // L: velocity lost per frame
  float wet;      // M: share of the filtered signal; fades the filter in below filter 0.25
};

// From the filter amount (0 < filter <= 1) and the resonance (0..1.2).
LowPassCoefficients MakeLowPass(float filter, float resonance);

struct LowPassState {
  float filterPos = 0.0f;
  float filterVel = 0.0f;
};

// Damped two-state resonant low-pass with a dry/wet share.
void LowPass(float* samples, std::int32_t frames, const LowPassCoefficients& c, LowPassState& state);
// Both channels of a block, each exactly as LowPass would filter it (twin channels with twin
// states filtered once).
void LowPassPair(float* left, float* right, std::int32_t frames, const LowPassCoefficients& c,
                 LowPassState& leftState, LowPassState& rightState);

// HighPassPair with factor k, then LowPassPair with `c`, each channel's samples and states
// exactly as the two calls would leave them ([0]: left, [1]: right).
void HighLowPassPair(float* left, float* right, std::int32_t frames, float k, const LowPassCoefficients& c,
                     HighPassState (&highStates)[2], LowPassState (&lowStates)[2]);

enum class DriveShape { Clip, Sine, Fold, GainOnly };

// driveMode as stored: 0 clip, 1 sine, 2 fold, anything else gain only.
DriveShape ToDriveShape(std::int32_t driveMode);

// x = gain x x, then shaped.
void Drive(float* samples, std::int32_t frames, float gain, DriveShape shape);

// The left and right factors of the gain and pan stage: (2 x gain)^2 times the pan law, with
// pan within 0.05 of the centre taken as the centre.
struct PanGains {
  float left;
  float right;
};
PanGains MakePanGains(float gain, float pan);

void ScaleSamples(float* samples, std::int32_t frames, float factor);

}  // namespace zek
