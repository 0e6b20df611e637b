// The chip's block loops for AVX2 processors (this file alone is built with -mavx2, never with
// FMA): eight frames per vector, each lane doing exactly the scalar rule's operations
// (ReadCycleSpan with its frame's window, EnvelopeLevel) in its order; a choice between cases
// becomes a blend of all of them.
// Only intrinsics and functions of internal linkage live here, so that no instruction of this
// file can stand in for a shared inline function elsewhere; frames the vectors leave (the last
// few of a run) go to the baseline set.
#include <immintrin.h>

#include <cstdint>

#include "instruments/chip/chipkernels.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;

__m256 Select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }

// The table index ReadCycleSpan gives a scaled phase: x - 0.5 rounded to nearest, ties to even,
// at least 0 (also for NaN) and at most `top`; as a float.
__m256 SpanIndex(__m256 x, __m256 top) {
  const __m256 i = _mm256_round_ps(_mm256_sub_ps(x, _mm256_set1_ps(0.5f)), _MM_FROUND_CUR_DIRECTION);
  const __m256 positive = Select(_mm256_cmp_ps(i, _mm256_setzero_ps(), _CMP_GT_OQ), i, _mm256_setzero_ps());
  return Select(_mm256_cmp_ps(positive, top, _CMP_LT_OQ), positive, top);
}

void WindowSpansAvx2(const float* from, const float* to, const float* wave, const std::int32_t* windows,
                     std::int32_t frames, float* out) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256i oneEntry = _mm256_set1_epi32(1);
  const __m256i waveEntries = _mm256_set1_epi32(kChipWaveEntries);
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(windows + i));
    const __m256 entries = _mm256_cvtepi32_ps(count);
    const __m256 top = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_add_epi32(count, count), oneEntry));
    const __m256i lastOfCycle = _mm256_sub_epi32(count, oneEntry);
    const __m256i offset = _mm256_sub_epi32(waveEntries, count);  // the window's first entry
    const __m256 f = _mm256_loadu_ps(from + i);
    __m256 t = _mm256_loadu_ps(to + i);
    t = Select(_mm256_cmp_ps(t, f, _CMP_LT_OQ), _mm256_add_ps(t, one), t);
    const __m256 x0 = _mm256_mul_ps(f, entries);
    const __m256 x1 = _mm256_mul_ps(t, entries);
    const __m256 first = SpanIndex(x0, top);
    const __m256 last = SpanIndex(x1, top);
    const __m256i i0 = _mm256_cvttps_epi32(first);
    const __m256i i1 = _mm256_cvttps_epi32(last);
    // Entries past the cycle's end are those of the next cycle.
    auto entry = [&](__m256i k) {
      const __m256i wrapped = _mm256_cmpgt_epi32(k, lastOfCycle);
      const __m256i index = _mm256_sub_epi32(k, _mm256_and_si256(wrapped, count));
      return _mm256_i32gather_ps(wave, _mm256_add_epi32(offset, index), 4);
    };
    const __m256 start = entry(i0);
    const __m256 end = entry(i1);
    const __m256 w0 = _mm256_sub_ps(one, _mm256_sub_ps(x0, first));
    const __m256 w1 = _mm256_sub_ps(x1, last);
    const __m256 ends = _mm256_add_ps(_mm256_mul_ps(w0, start), _mm256_mul_ps(w1, end));
    const __m256 weights = _mm256_add_ps(w0, w1);
    __m256 v = _mm256_div_ps(_mm256_add_ps(ends, zero), _mm256_add_ps(weights, zero));
    // i0 >= i1 as floats, which are whole and exact.
    v = Select(_mm256_cmp_ps(first, last, _CMP_GE_OQ), start, v);
    // Spans with whole entries between their ends: the general mean, the entries in between
    // summed in order from 0, a lane adding no more once it has summed its own.
    const __m256i apart = _mm256_sub_epi32(i1, i0);
    const __m256i wide = _mm256_cmpgt_epi32(apart, oneEntry);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(wide)) != 0) {
      std::int32_t aparts[kLanes];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(aparts), apart);
      std::int32_t most = 0;
      for (const std::int32_t a : aparts) most = a > most ? a : most;
      __m256 sum = zero;
      for (std::int32_t j = 1; j < most; ++j) {
        const __m256i step = _mm256_set1_epi32(j);
        const __m256 take = _mm256_castsi256_ps(_mm256_cmpgt_epi32(apart, step));
        // Lanes past their last inner entry read their end entry, which stays inside the table.
        const __m256i k = _mm256_min_epi32(_mm256_add_epi32(i0, step), i1);
        sum = Select(take, _mm256_add_ps(sum, entry(k)), sum);
      }
      const __m256 inner = _mm256_cvtepi32_ps(_mm256_sub_epi32(apart, oneEntry));
      const __m256 mean = _mm256_div_ps(_mm256_add_ps(ends, sum), _mm256_add_ps(weights, inner));
      v = Select(_mm256_castsi256_ps(wide), mean, v);
    }
    _mm256_storeu_ps(out + i, v);
  }
  kBaselineChipKernels.windowSpans(from + i, to + i, wave, windows + i, frames - i, out + i);
}

void EnvelopeLevelsAvx2(const float* envPos, const float* envTable, std::int32_t frames, float* out) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 lastPoint = _mm256_set1_ps(169.0f);
  const __m256 shift = _mm256_set1_ps(12582912.0f);  // 1.5 x 2^23, as the scalar RoundEven
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256 pos = _mm256_loadu_ps(envPos + i);
    // EnvelopeIndex: round(pos x 170) below 169, 169 from pos 1 on, 0 for pos <= 0 and NaN.
    __m256 point = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(pos, _mm256_set1_ps(170.0f)), shift), shift);
    point = Select(_mm256_cmp_ps(point, lastPoint, _CMP_LT_OQ), point, lastPoint);
    point = Select(_mm256_cmp_ps(pos, one, _CMP_GE_OQ), lastPoint, point);
    point = Select(_mm256_cmp_ps(pos, zero, _CMP_GT_OQ), point, zero);
    const __m256 level = _mm256_i32gather_ps(envTable, _mm256_cvttps_epi32(point), 4);
    _mm256_storeu_ps(out + i, Select(_mm256_cmp_ps(pos, one, _CMP_LT_OQ), level, zero));
  }
  kBaselineChipKernels.envelopeLevels(envPos + i, envTable, frames - i, out + i);
}

}  // namespace

const ChipKernelSet kAvx2ChipKernels = {WindowSpansAvx2, EnvelopeLevelsAvx2};

}  // namespace zek
