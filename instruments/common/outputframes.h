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

// SafeSample of four values: the limits kept (max and min return their second operand for
// NaN), NaN to 0.
inline __m128 SafeSamples(__m128 v) {
  const __m128 limited = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-kVoiceSampleLimit)), _mm_set1_ps(kVoiceSampleLimit));
  return _mm_and_ps(_mm_cmpord_ps(v, v), limited);
}

namespace outputframes {
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
}  // namespace outputframes

// Frame(i): SafeSample(open[i] ? c.Next(clocks[i], target) : 0), the target being values[i],
// then, when kSmooth, s.Next of it; written over values[i]. Finish leaves c and s as the frames
// did. The crusher and the smoother go one frame after another, so that their two chains of
// state overlap. The crusher's choices are selects rather than branches, since whether its
// clock ticks follows the pitch and would be mispredicted often; its level is kept as the
// float level / 16, which is exact, and SafeSample leaves its values (-1 to 15/16) as they
// are. Each clock is positive and below 2^31, and c.phase 0 or more and below 1, as Next
// leaves it.
template <bool kSmooth>
class CrushRun {
 public:
  CrushRun(DeltaCrusher& c, Smoother& s, const float* clocks, const bool* open, float* values)
      : crusher_(c), smoother_(s), clocks_(clocks), open_(open), values_(values), smooth_(s),
        phase_(_mm_set_ss(c.phase)), level_(_mm_set_ss(static_cast<float>(c.level) / 16.0f)) {}

  [[gnu::always_inline]] void Frame(int i) {
    using outputframes::Select;
    const __m128 one = _mm_set_ss(1.0f);
    const __m128 up = _mm_set_ss(0.0625f);
    const __m128 down = _mm_set_ss(-0.0625f);
    const __m128 lowest = _mm_set_ss(-1.0f);     // -16 sixteenths
    const __m128 highest = _mm_set_ss(0.9375f);  // 15 sixteenths
    float value = 0.0f;
    if (open_[i]) {
      const __m128 moved = _mm_add_ss(phase_, _mm_load_ss(clocks_ + i));
      const __m128 tick = _mm_cmpge_ss(moved, one);
      // Next's phase: unchanged below 1, else less 1 and then, still at 1 or more, less its
      // whole part; in every case the fraction of `moved` (0 or more), each step exact.
      phase_ = _mm_sub_ss(moved, _mm_cvtepi32_ps(_mm_cvttps_epi32(moved)));
      const __m128 rises = _mm_cmplt_ss(level_, _mm_load_ss(values_ + i));  // the target above the level
      const __m128 stepped = _mm_add_ss(level_, Select(rises, up, down));
      level_ = Select(tick, _mm_min_ss(_mm_max_ss(stepped, lowest), highest), level_);
      value = _mm_cvtss_f32(level_);
    }
    values_[i] = kSmooth ? smooth_.Next(value, true) : value;
  }

  // The crusher's (and the smoother's) state back where it came from.
  void Finish() {
    crusher_.phase = _mm_cvtss_f32(phase_);
    crusher_.level = static_cast<std::int32_t>(_mm_cvtss_f32(level_) * 16.0f);
    if constexpr (kSmooth) smoother_ = smooth_;
  }

 private:
  DeltaCrusher& crusher_;
  Smoother& smoother_;
  const float* clocks_;
  const bool* open_;
  float* values_;
  // Local copies, so that the stores to `values` cannot be taken to change them.
  Smoother smooth_;
  __m128 phase_;
  __m128 level_;
};

// CrushRun over frames 0..count-1.
template <bool kSmooth>
void CrushFrames(DeltaCrusher& c, Smoother& s, const float* clocks, const bool* open, int count, float* values) {
  CrushRun<kSmooth> run(c, s, clocks, open, values);
  for (int i = 0; i < count; ++i) run.Frame(i);
  run.Finish();
}

// Frame(i): values[i] = s.Next(values[i], true), in place; Finish leaves s as the frames did.
class SmoothRun {
 public:
  SmoothRun(Smoother& s, float* values) : smoother_(s), values_(values), smooth_(s) {}
  [[gnu::always_inline]] void Frame(int i) { values_[i] = smooth_.Next(values_[i], true); }
  void Finish() { smoother_ = smooth_; }

 private:
  Smoother& smoother_;
  float* values_;
  Smoother smooth_;  // a local copy, so that the stores to `values` cannot be taken to change it
};

// SmoothRun over frames 0..count-1.
inline void SmoothFrames(Smoother& s, float* values, int count) {
  SmoothRun run(s, values);
  for (int i = 0; i < count; ++i) run.Frame(i);
  run.Finish();
}

// Two runs of frames that share nothing (two voices' output options), `countA` and `countB`
// frames, one frame of each after the other: their chains of state, each a few dependent
// operations per frame, overlap where one alone would wait. Each run sees exactly its own
// operations in its own order.
template <typename RunA, typename RunB>
[[gnu::always_inline]] inline void RunSideBySide(RunA& runA, int countA, RunB& runB, int countB) {
  // Local copies, whose state the compiler keeps in registers.
  RunA a = runA;
  RunB b = runB;
  const int both = countA < countB ? countA : countB;
  int i = 0;
  for (; i < both; ++i) {
    a.Frame(i);
    b.Frame(i);
  }
  for (int j = i; j < countA; ++j) a.Frame(j);
  for (int j = i; j < countB; ++j) b.Frame(j);
  a.Finish();
  b.Finish();
}

}  // namespace zek
