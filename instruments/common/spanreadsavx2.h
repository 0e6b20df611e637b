// Eight frames of the reads the chip-style voices share, for their AVX2 block loops: the two
// ends of ReadCycleSpan's mean and EnvelopeLevel's lookup, each lane doing exactly the scalar
// rule's operations in its order, a choice between cases being a blend of all of them.
//
// Included only by files built with -mavx2 (named *avx2.cpp); everything has internal linkage,
// so that no instruction of those files can stand in for a function elsewhere.
//
// Any thread (pure functions).
#pragma once

#include <immintrin.h>

namespace zek {
namespace {

inline __m256 Select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }

// The table index ReadCycleSpan gives a scaled phase: x - 0.5 rounded to nearest, ties to even,
// at least 0 (also for NaN) and at most `top`; as a float.
inline __m256 SpanIndex(__m256 x, __m256 top) {
  const __m256 i = _mm256_round_ps(_mm256_sub_ps(x, _mm256_set1_ps(0.5f)), _MM_FROUND_CUR_DIRECTION);
  const __m256 positive = Select(_mm256_cmp_ps(i, _mm256_setzero_ps(), _CMP_GT_OQ), i, _mm256_setzero_ps());
  return Select(_mm256_cmp_ps(positive, top, _CMP_LT_OQ), positive, top);
}

// Entry k (0 <= k < 2 x count) of each lane's cycle of `count` entries from `offset` in `table`:
// entries past the cycle's end are those of the next cycle.
struct CycleEntriesAvx2 {
  const float* table;
  __m256i offset;
  __m256i count;
  __m256i lastOfCycle;  // count - 1
  __m256 operator()(__m256i k) const {
    const __m256i wrapped = _mm256_cmpgt_epi32(k, lastOfCycle);
    const __m256i index = _mm256_sub_epi32(k, _mm256_and_si256(wrapped, count));
    return _mm256_i32gather_ps(table, _mm256_add_epi32(offset, index), 4);
  }
};

// Entry k (0 <= k < 2 x count) of a cycle of `count` entries (at most 8 x kRegisters) held in
// registers of eight, as CycleEntriesAvx2 reads them from memory: the permutes take the index's
// low three bits, and its bits 3 and 4 pick the register.
template <int kRegisters>
struct RegisterCycleAvx2 {
  static_assert(kRegisters == 2 || kRegisters == 4);
  __m256 entries[kRegisters];
  __m256i count;
  __m256i lastOfCycle;  // count - 1
  __m256 operator()(__m256i k) const {
    const __m256i wrapped = _mm256_cmpgt_epi32(k, lastOfCycle);
    const __m256i index = _mm256_sub_epi32(k, _mm256_and_si256(wrapped, count));
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));
    const __m256 low = _mm256_blendv_ps(_mm256_permutevar8x32_ps(entries[0], index),
                                        _mm256_permutevar8x32_ps(entries[1], index), bit3);
    if constexpr (kRegisters == 2) {
      return low;
    } else {
      const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 27));
      const __m256 high = _mm256_blendv_ps(_mm256_permutevar8x32_ps(entries[2], index),
                                           _mm256_permutevar8x32_ps(entries[3], index), bit3);
      return _mm256_blendv_ps(low, high, bit4);
    }
  }
};

// ReadCycleSpan up to its entries in between: the span's end entries i0 and i1, their weighted
// sum and weights, and `mean`, the value of a span with no whole entry between its ends (the
// first entry where the span lies inside it). `entries` and `top` are the cycle's entry count
// and 2 x entries - 1, as floats.
struct SpanEndsAvx2 {
  __m256i i0, i1;
  __m256 ends, weights, mean;
};

// `entry` gives entry k of each lane's cycle, as CycleEntriesAvx2 does.
template <typename CycleEntries>
inline SpanEndsAvx2 ReadSpanEnds(__m256 from, __m256 to, __m256 entries, __m256 top, const CycleEntries& entry) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  to = Select(_mm256_cmp_ps(to, from, _CMP_LT_OQ), _mm256_add_ps(to, one), to);
  const __m256 x0 = _mm256_mul_ps(from, entries);
  const __m256 x1 = _mm256_mul_ps(to, entries);
  const __m256 first = SpanIndex(x0, top);
  const __m256 last = SpanIndex(x1, top);
  SpanEndsAvx2 s;
  s.i0 = _mm256_cvttps_epi32(first);
  s.i1 = _mm256_cvttps_epi32(last);
  const __m256 start = entry(s.i0);
  const __m256 end = entry(s.i1);
  const __m256 w0 = _mm256_sub_ps(one, _mm256_sub_ps(x0, first));
  const __m256 w1 = _mm256_sub_ps(x1, last);
  s.ends = _mm256_add_ps(_mm256_mul_ps(w0, start), _mm256_mul_ps(w1, end));
  s.weights = _mm256_add_ps(w0, w1);
  s.mean = _mm256_div_ps(_mm256_add_ps(s.ends, zero), _mm256_add_ps(s.weights, zero));
  // i0 >= i1 as floats, which are whole and exact.
  s.mean = Select(_mm256_cmp_ps(first, last, _CMP_GE_OQ), start, s.mean);
  return s;
}

// EnvelopeLevel of eight positions in a 170-point table: the point is round(pos x 170) below
// 169, 169 from pos 1 on, 0 for pos <= 0 and NaN; from pos 1 on the level is 0.
inline __m256 EnvelopeLevels(__m256 pos, const float* table) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 lastPoint = _mm256_set1_ps(169.0f);
  const __m256 shift = _mm256_set1_ps(12582912.0f);  // 1.5 x 2^23, as the scalar RoundEven
  __m256 point = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(pos, _mm256_set1_ps(170.0f)), shift), shift);
  point = Select(_mm256_cmp_ps(point, lastPoint, _CMP_LT_OQ), point, lastPoint);
  point = Select(_mm256_cmp_ps(pos, one, _CMP_GE_OQ), lastPoint, point);
  point = Select(_mm256_cmp_ps(pos, zero, _CMP_GT_OQ), point, zero);
  const __m256 level = _mm256_i32gather_ps(table, _mm256_cvttps_epi32(point), 4);
  return Select(_mm256_cmp_ps(pos, one, _CMP_LT_OQ), level, zero);
}

}  // namespace
}  // namespace zek
