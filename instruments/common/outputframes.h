// The output options of chip and vsmp (outputstage.h) over a run of frames, for voices that
// work out a chunk's values first: each frame goes through the same operations as one call of
// the per-frame steps, in order, so that every value comes out the same.
//
// Any thread (pure functions on the caller's state).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "instruments/common/knobs.h"
#include "instruments/common/outputstage.h"

namespace zek {

// values[i] = s.Next(values[i], true) for i < count, in place.
inline void SmoothFrames(Smoother& s, float* values, int count) {
  Smoother local = s;  // kept in registers: the stores to `values` cannot change it
  for (int i = 0; i < count; ++i) values[i] = local.Next(values[i], true);
  s = local;
}

namespace outputframes {
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
}  // namespace outputframes

// For i < count: SafeSample(open[i] ? c.Next(clocks[i], target) : 0), the target being
// values[i], then, when kSmooth, s.Next of it; written over values[i]. The
// crusher and the smoother go one frame after another in one loop, so that their two chains of
// state overlap. The crusher's choices are selects rather than branches, since whether its
// clock ticks follows the pitch and would be mispredicted often; its level is kept as the
// float level / 16, which is exact, and SafeSample leaves its values (-1 to 15/16) as they
// are. Each clock is positive and below 2^31, and c.phase 0 or more and below 1, as Next
// leaves it.
template <bool kSmooth>
void CrushFrames(DeltaCrusher& c, Smoother& s, const float* clocks, const bool* open, int count, float* values) {
  using outputframes::Select;
  // Local copies, so that the stores to `values` cannot be taken to change them.
  Smoother smooth = s;
  __m128 phase = _mm_set_ss(c.phase);
  __m128 level = _mm_set_ss(static_cast<float>(c.level) / 16.0f);
  const __m128 one = _mm_set_ss(1.0f);
  const __m128 up = _mm_set_ss(0.0625f);
  const __m128 down = _mm_set_ss(-0.0625f);
  const __m128 lowest = _mm_set_ss(-1.0f);     // -16 sixteenths
  const __m128 highest = _mm_set_ss(0.9375f);  // 15 sixteenths
  for (int i = 0; i < count; ++i) {
    float value = 0.0f;
    if (open[i]) {
      const __m128 moved = _mm_add_ss(phase, _mm_load_ss(clocks + i));
      const __m128 tick = _mm_cmpge_ss(moved, one);
      // Next's phase: unchanged below 1, else less 1 and then, still at 1 or more, less its
      // whole part; in every case the fraction of `moved` (0 or more), each step exact.
      phase = _mm_sub_ss(moved, _mm_cvtepi32_ps(_mm_cvttps_epi32(moved)));
      const __m128 rises = _mm_cmplt_ss(level, _mm_load_ss(values + i));  // the target above the level
      const __m128 stepped = _mm_add_ss(level, Select(rises, up, down));
      level = Select(tick, _mm_min_ss(_mm_max_ss(stepped, lowest), highest), level);
      value = _mm_cvtss_f32(level);
    }
    values[i] = kSmooth ? smooth.Next(value, true) : value;
  }
  c.phase = _mm_cvtss_f32(phase);
  c.level = static_cast<std::int32_t>(_mm_cvtss_f32(level) * 16.0f);
  if constexpr (kSmooth) s = smooth;
}

}  // namespace zek
