// The pitch glide of the chip-style voices (chip, vsmp, xnes): a per-frame period multiplier
// applied for a number of frames, from the mono-mode glide knob or a part's slide.
//
// Any thread (plain data and pure functions); each voice owns its own.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/floatmath.h"
#include "instruments/common/knobs.h"

namespace zek {

// A glide above this knob value is on.
constexpr float kGlideThreshold = 0.01f;

// Frames of a mono-mode glide for the glide knob: round(glide x 20000).
inline std::int32_t GlideFrames(float glide) { return RoundClamped(glide * 20000.0, 0, 1 << 30); }

struct Glide {
  std::int32_t framesLeft = 0;  // countdown: n + 1 at the start, multiplying while above 0
  double factor = 1.0;          // per-frame period multiplier

  void Stop() {
    framesLeft = 0;
    factor = 1.0;
  }
  // Glides from basePeriod toward targetPeriod over `frames` frames: the factor
  // 1 + ln(target / base) / frames, which after `frames` multiplications lands near (not
  // exactly on) the target. Nothing changes with 0 frames or a period that is not positive.
  // A slide so steep that the factor would not be positive (several octaves in a frame or
  // two) uses the exact per-frame ratio instead, so that periods stay positive.
  // Returns true when a glide was set up.
  // The logarithm is the C library's double one. Its last bit can differ between libraries;
  // that moves the factor by 2^-52 of itself, and a frame's period (rounded to float) changes
  // only when its product lies that close to a float rounding boundary: rare (about once in
  // 2^28 gliding frames) but not impossible, so glides are the one place left where two C
  // libraries may part.
  bool Start(double targetPeriod, double basePeriod, std::int32_t frames) {
    if (frames <= 0 || !(basePeriod > 0.0) || !(targetPeriod > 0.0)) return false;
    const double logRatio = DoubleLog(targetPeriod / basePeriod);
    if (!std::isfinite(logRatio)) return false;
    const double n = static_cast<double>(frames);
    factor = 1.0 + logRatio / n;
    if (!(factor > 0.0)) factor = DoubleExp(logRatio / n);
    framesLeft = frames + 1;
    return true;
  }
  // One frame's countdown; true while this frame multiplies the periods.
  bool Tick() {
    if (framesLeft > 0) --framesLeft;
    return framesLeft > 0;
  }
};

}  // namespace zek
