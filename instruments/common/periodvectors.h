// Periods moved side by side in SSE2 vectors (part of every x86-64), each lane doing what the
// scalar period moves do: the product in double, rounded to float, and LimitPeriod's limits,
// which max and min reproduce exactly (they return their second operand when one is NaN, so a
// NaN goes to the upper limit). The voices keep two periods in the low lanes; the high lanes
// come out 0.
//
// Any thread (pure functions).
#pragma once

#include <emmintrin.h>

namespace zek {

// The low two lanes times `factor` in double, rounded to float.
inline __m128 ScaledPeriods(__m128 periods, double factor) {
  return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(periods), _mm_set1_pd(factor)));
}

// ScaledPeriods with each product limited to [lo, hi] in double before the rounding, as
// LimitPeriod limits it.
inline __m128 ScaledLimitedPeriods(__m128 periods, double factor, float lo, float hi) {
  const __m128d product = _mm_mul_pd(_mm_cvtps_pd(periods), _mm_set1_pd(factor));
  return _mm_cvtpd_ps(_mm_min_pd(_mm_max_pd(_mm_set1_pd(lo), product), _mm_set1_pd(hi)));
}

// ScaledLimitedPeriods for a chain the limits seldom act on: a branch on whether they did keeps
// them out of the chain that leads from one frame's periods to the next. (A NaN product compares
// unequal to its limited value, so it takes the limits too.)
inline __m128 RarelyLimitedPeriods(__m128 periods, double factor, float lo, float hi) {
  const __m128d product = _mm_mul_pd(_mm_cvtps_pd(periods), _mm_set1_pd(factor));
  const __m128d limited = _mm_min_pd(_mm_max_pd(_mm_set1_pd(lo), product), _mm_set1_pd(hi));
  if (__builtin_expect(_mm_movemask_pd(_mm_cmpneq_pd(limited, product)) != 0, 0)) return _mm_cvtpd_ps(limited);
  return _mm_cvtpd_ps(product);
}

// Float periods limited to [lo, hi], as LimitPeriod limits a float (exact in float).
inline __m128 LimitedPeriods(__m128 periods, float lo, float hi) {
  return _mm_min_ps(_mm_max_ps(_mm_set1_ps(lo), periods), _mm_set1_ps(hi));
}

}  // namespace zek
