// The swave sample reads for AVX2 processors (this file alone is built with -mavx2, never with
// FMA): eight frames per vector. The vectors take the frames whose span lies inside the sample
// and reaches fewer than eight frames on: the interpolated reads of a slow voice and the means of
// a faster one, which is nearly every frame of a one-shot played up to about seven times its
// speed. They do for each such frame exactly the scalar read's operations in its order, the
// additions of an empty middle included (they turn a -0 into +0). Every other frame (longer
// spans, the sample's end, NaN) takes the scalar read. Only intrinsics and functions of internal linkage
// live here, so that no instruction of this file can stand in for a shared inline function
// elsewhere.
#include <immintrin.h>

#include "instruments/swave/swavekernels.h"
#include "instruments/swave/swavespan.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;
// The vectors take spans whose last frame lies fewer than this many frames after their first.
constexpr std::int32_t kMaxReach = 8;

// Sample frames a vector reads from one window instead of gathering them.
constexpr std::int32_t kWindowFrames = 16;

// Where a vector's frames come from: a window of kWindowFrames frames from `base` on, when every
// frame the vector reads lies in it (a voice near its root speed or slower), else gathers, which
// cost several times as much on some processors.
struct FrameSource {
  const float* data;
  bool window;
  __m256i base;
  __m256 low;   // frames base .. base + 7
  __m256 high;  // frames base + 8 .. base + 15

  __m256 Read(__m256i frame) const {
    if (!window) return _mm256_i32gather_ps(data, frame, 4);
    const __m256i offset = _mm256_sub_epi32(frame, base);
    const __m256 fromLow = _mm256_permutevar8x32_ps(low, offset);
    const __m256 fromHigh = _mm256_permutevar8x32_ps(high, offset);
    // Offset bit 3 moved to the sign bit picks the upper half.
    return _mm256_blendv_ps(fromLow, fromHigh, _mm256_castsi256_ps(_mm256_slli_epi32(offset, 28)));
  }
};

void SpansAvx2(const float* from, const float* to, const float* data, std::int32_t n, std::int32_t frames,
               float* out) {
  const __m256 frameCount = _mm256_set1_ps(static_cast<float>(n));
  const __m256i lastFrame = _mm256_set1_epi32(n - 1);
  const __m256i oneFrame = _mm256_set1_epi32(1);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256 x0 = _mm256_mul_ps(_mm256_loadu_ps(from + i), frameCount);
    const __m256 x1 = _mm256_mul_ps(_mm256_loadu_ps(to + i), frameCount);
    // Inside the sample both truncations are exact, as the scalar casts are; other lanes may hold
    // any integer here and are masked off below.
    const __m256i i0 = _mm256_min_epi32(_mm256_cvttps_epi32(x0), lastFrame);
    const __m256i i1 = _mm256_min_epi32(_mm256_cvttps_epi32(x1), lastFrame);
    const __m256 inside = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x0, zero, _CMP_GE_OQ),
                                                      _mm256_cmp_ps(x0, frameCount, _CMP_LT_OQ)),
                                        _mm256_cmp_ps(x1, frameCount, _CMP_LT_OQ));
    const __m256 interpolated = _mm256_cmp_ps(_mm256_sub_ps(x1, x0), one, _CMP_LT_OQ);
    const __m256i reach = _mm256_sub_epi32(i1, i0);
    const __m256 near = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(kMaxReach), reach));
    const __m256 taken = _mm256_and_ps(inside, _mm256_or_ps(interpolated, near));
    const int takenLanes = _mm256_movemask_ps(taken);
    if (takenLanes != 0) {
      const __m256i takenBits = _mm256_castps_si256(taken);
      const __m256i first = _mm256_and_si256(i0, takenBits);
      const __m256i last = _mm256_and_si256(i1, takenBits);
      // Interpolated: the next frame (the last one again at the end). A span: its last frame.
      const __m256i second = _mm256_blendv_epi8(last, _mm256_min_epi32(_mm256_add_epi32(first, oneFrame), lastFrame),
                                                _mm256_castps_si256(interpolated));
      FrameSource source{data, false, _mm256_setzero_si256(), _mm256_setzero_ps(), _mm256_setzero_ps()};
      const std::int32_t base = _mm256_cvtsi256_si32(first);
      if (takenLanes == 0xff && base <= n - kWindowFrames) {
        const __m256i baseFrame = _mm256_set1_epi32(base);
        const __m256i furthest = _mm256_sub_epi32(_mm256_max_epi32(last, second), baseFrame);
        const __m256i below = _mm256_cmpgt_epi32(baseFrame, first);
        const __m256i beyond = _mm256_cmpgt_epi32(furthest, _mm256_set1_epi32(kWindowFrames - 1));
        if (_mm256_testz_si256(_mm256_or_si256(below, beyond), _mm256_set1_epi32(-1))) {
          source = {data, true, baseFrame, _mm256_loadu_ps(data + base), _mm256_loadu_ps(data + base + 8)};
        }
      }
      const __m256 firstValue = source.Read(first);
      const __m256 secondValue = source.Read(second);
      const __m256 t = _mm256_sub_ps(x0, _mm256_cvtepi32_ps(first));
      const __m256 w0 = _mm256_sub_ps(one, t);
      const __m256 lerp = _mm256_add_ps(_mm256_mul_ps(w0, firstValue), _mm256_mul_ps(t, secondValue));
      // The frames between the first and the last, added in order to +0. A sum that starts at +0
      // never becomes -0, so the +0 a lane adds past its own middle leaves its bits alone.
      const __m256i spanReach = _mm256_and_si256(reach, _mm256_andnot_si256(_mm256_castps_si256(interpolated), takenBits));
      __m256 inner = zero;
      for (std::int32_t c = 1; c < kMaxReach; ++c) {
        const __m256i within = _mm256_cmpgt_epi32(spanReach, _mm256_set1_epi32(c));
        if (_mm256_testz_si256(within, within)) break;
        const __m256i at = _mm256_and_si256(_mm256_add_epi32(first, _mm256_set1_epi32(c)), within);
        inner = _mm256_add_ps(inner, _mm256_and_ps(source.Read(at), _mm256_castsi256_ps(within)));
      }
      // (w0 d[i0] + w1 d[i1] + inner) / (w0 + w1 + frames between), or d[i0] where the span ends
      // in its first frame.
      const __m256 w1 = _mm256_sub_ps(x1, _mm256_cvtepi32_ps(last));
      const __m256 innerCount = _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(spanReach, oneFrame), _mm256_setzero_si256()));
      const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, firstValue), _mm256_mul_ps(w1, secondValue)), inner);
      const __m256 weight = _mm256_add_ps(_mm256_add_ps(w0, w1), innerCount);
      const __m256 mean = _mm256_div_ps(sum, weight);
      const __m256 sameFrame = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i1, i0));
      const __m256 span = _mm256_blendv_ps(mean, firstValue, sameFrame);
      _mm256_storeu_ps(out + i, _mm256_blendv_ps(span, lerp, interpolated));
    }
    for (int rest = ~takenLanes & 0xff, lane = 0; rest != 0; ++lane, rest >>= 1) {
      if ((rest & 1) != 0) out[i + lane] = ReadSpan(from[i + lane], to[i + lane], data, n);
    }
  }
  kBaselineSwaveKernels.spans(from + i, to + i, data, n, frames - i, out + i);
}

}  // namespace

const SwaveKernelSet kAvx2SwaveKernels = {SpansAvx2};

}  // namespace zek
