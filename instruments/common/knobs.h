// Guards for values that come from song files and knob automation: any float may be NaN,
// infinite or far outside its intended range, and nothing derived from it may leave a table
// or make a sample non-finite.
//
// Any thread (pure functions).
#pragma once

#include <cmath>
#include <cstdint>

namespace zek {

// v when finite, else fallback.
inline float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// v limited to [lo, hi]; NaN gives fallback (infinities go to the nearer limit).
inline float ClampOr(float v, float lo, float hi, float fallback) {
  if (v >= lo && v <= hi) return v;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return fallback;
}

// Rounds to the nearest integer (ties to even) and limits it to [lo, hi]; NaN gives lo.
inline std::int32_t RoundClamped(double v, std::int32_t lo, std::int32_t hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return static_cast<std::int32_t>(std::nearbyint(v));
}

// The largest magnitude one voice may add per frame. Far above anything a song reaches at
// sane settings, and small enough that 64 voices summed stay finite.
constexpr float kVoiceSampleLimit = 1.0e6f;

// Rounds to the nearest whole number, ties to even, for |x| below 2^22 (table positions and
// indices), without the library call that std::nearbyint costs on baseline x86-64.
inline float RoundEven(float x) {
  constexpr float kShift = 12582912.0f;  // 1.5 x 2^23: the sum keeps no fraction bits
  return (x + kShift) - kShift;
}

// A voice's output value made safe to sum: NaN becomes 0, magnitudes are limited.
inline float SafeSample(float v) { return ClampOr(v, -kVoiceSampleLimit, kVoiceSampleLimit, 0.0f); }

// Note velocities are gains; a non-finite one plays silently, a huge one is limited.
constexpr float kVelocityLimit = 1000.0f;
inline float SafeVelocity(float v) { return ClampOr(v, -kVelocityLimit, kVelocityLimit, 0.0f); }

}  // namespace zek
