// The xnes block loops for AVX2 processors (this file alone is built with -mavx2, never with
// FMA): eight frames per vector, each lane doing exactly the baseline's operations for its
// frame, in its order; a choice between cases becomes a blend of all of them. Only intrinsics
// and functions of internal linkage live here, so that no instruction of this file can stand in
// for a shared inline function elsewhere; frames the vectors leave (the last few of a run, and
// cycle spans across more than two table boundaries) go to the baseline set.
#include <immintrin.h>

#include "instruments/common/spanreadsavx2.h"
#include "instruments/xnes/xneskernels.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;

void PulsesAvx2(const float* from, const float* to, const float* threshold, std::int32_t frames, float* out) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 minusOne = _mm256_set1_ps(-1.0f);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256 zero = _mm256_setzero_ps();
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256 f = _mm256_loadu_ps(from + i);
    const __m256 t = _mm256_loadu_ps(to + i);
    const __m256 h = _mm256_loadu_ps(threshold + i);
    const __m256 below = _mm256_and_ps(_mm256_cmp_ps(f, h, _CMP_LT_OQ), _mm256_cmp_ps(t, h, _CMP_LT_OQ));
    const __m256 above = _mm256_and_ps(_mm256_cmp_ps(f, h, _CMP_GT_OQ), _mm256_cmp_ps(t, h, _CMP_GT_OQ));
    const __m256 wrapped = _mm256_cmp_ps(t, f, _CMP_LT_OQ);
    const __m256 fromBelow = _mm256_cmp_ps(h, f, _CMP_GT_OQ);
    // A wrapped interval that starts below the threshold.
    const __m256 early = _mm256_sub_ps(
        _mm256_div_ps(_mm256_mul_ps(two, _mm256_sub_ps(one, h)), _mm256_add_ps(_mm256_sub_ps(one, f), t)), one);
    const __m256 end = Select(wrapped, _mm256_add_ps(t, one), t);
    const __m256 edge = Select(wrapped, one, h);
    const __m256 low = Select(_mm256_cmp_ps(edge, f, _CMP_GT_OQ), _mm256_sub_ps(edge, f), zero);
    const __m256 high = Select(_mm256_cmp_ps(end, edge, _CMP_GT_OQ), _mm256_sub_ps(end, edge), zero);
    const __m256 span = _mm256_add_ps(low, high);
    const __m256 weighed =
        _mm256_sub_ps(_mm256_div_ps(_mm256_mul_ps(two, Select(wrapped, low, high)), span), one);
    __m256 v = Select(_mm256_cmp_ps(span, zero, _CMP_GT_OQ), weighed, one);
    v = Select(_mm256_and_ps(wrapped, fromBelow), early, v);
    v = Select(above, one, v);
    v = Select(below, minusOne, v);
    _mm256_storeu_ps(out + i, v);
  }
  kBaselineXnesKernels.pulses(from + i, to + i, threshold + i, frames - i, out + i);
}

// Eight frames of CycleSpansAvx2 with `entry` reading each lane's cycle.
template <typename CycleEntries>
void CycleSpanGroup(const float* from, const float* to, const float* tables, const std::int32_t* offsets,
                    std::int32_t n, const CycleEntries& entry, std::int32_t i, float* out) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 entries = _mm256_set1_ps(static_cast<float>(n));
  const __m256 top = _mm256_set1_ps(static_cast<float>(2 * n - 1));
  const SpanEndsAvx2 s = ReadSpanEnds(_mm256_loadu_ps(from + i), _mm256_loadu_ps(to + i), entries, top, entry);
  __m256 v = s.mean;
  const __m256i apart = _mm256_sub_epi32(s.i1, s.i0);
  const __m256i two = _mm256_set1_epi32(2);
  // Spans with one whole entry between their ends, common for cycles a little shorter than the
  // table: the general mean with a sum of that one entry (0 + entry, as the sum starts at 0).
  const __m256 across = _mm256_castsi256_ps(_mm256_cmpeq_epi32(apart, two));
  if (_mm256_movemask_ps(across) != 0) {
    const __m256 sum = _mm256_add_ps(zero, entry(_mm256_add_epi32(s.i0, _mm256_set1_epi32(1))));
    const __m256 mean = _mm256_div_ps(_mm256_add_ps(s.ends, sum), _mm256_add_ps(s.weights, one));
    v = Select(across, mean, v);
  }
  _mm256_storeu_ps(out + i, v);
  // Spans across more whole entries sum them one by one.
  int wide = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(apart, two)));
  while (wide != 0) {
    const int lane = __builtin_ctz(static_cast<unsigned>(wide));
    wide &= wide - 1;
    const std::int32_t k = i + lane;
    kBaselineXnesKernels.cycleSpans(from + k, to + k, tables, offsets != nullptr ? offsets + k : nullptr, n, 1,
                                    out + k);
  }
}

// A cycle of 16 or 32 entries fits in registers, where the permutes that read it cost less than
// a gather from memory: the triangle's one table, and the noise's table of the moment where all
// eight frames read the same one (a noise cycle mostly lasts longer than eight frames).
void CycleSpansAvx2(const float* from, const float* to, const float* tables, const std::int32_t* offsets,
                    std::int32_t n, std::int32_t frames, float* out) {
  const __m256i count = _mm256_set1_epi32(n);
  const __m256i lastOfCycle = _mm256_set1_epi32(n - 1);
  std::int32_t i = 0;
  if (offsets == nullptr && n == 32) {
    const RegisterCycleAvx2<4> entry{{_mm256_loadu_ps(tables), _mm256_loadu_ps(tables + 8),
                                      _mm256_loadu_ps(tables + 16), _mm256_loadu_ps(tables + 24)},
                                     count,
                                     lastOfCycle};
    for (; i + kLanes <= frames; i += kLanes) CycleSpanGroup(from, to, tables, offsets, n, entry, i, out);
  } else {
    for (; i + kLanes <= frames; i += kLanes) {
      const __m256i offset =
          offsets != nullptr ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i)) : _mm256_setzero_si256();
      const __m256i firstOffset = _mm256_permutevar8x32_epi32(offset, _mm256_setzero_si256());
      if (n == 16 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(offset, firstOffset)) == -1) {
        const float* table = tables + _mm256_cvtsi256_si32(offset);
        const RegisterCycleAvx2<2> entry{{_mm256_loadu_ps(table), _mm256_loadu_ps(table + 8)}, count, lastOfCycle};
        CycleSpanGroup(from, to, tables, offsets, n, entry, i, out);
      } else {
        const CycleEntriesAvx2 entry{tables, offset, count, lastOfCycle};
        CycleSpanGroup(from, to, tables, offsets, n, entry, i, out);
      }
    }
  }
  kBaselineXnesKernels.cycleSpans(from + i, to + i, tables, offsets != nullptr ? offsets + i : nullptr, n,
                                  frames - i, out + i);
}

void SharesAvx2(float* waves, const float* envPos, const bool* heard, const float* envTable, float volume,
                XnesLevelRule rule, std::int32_t frames) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 limit = _mm256_set1_ps(1000.0f);
  const __m256 minusLimit = _mm256_set1_ps(-1000.0f);
  const __m256 gain = _mm256_set1_ps(volume);
  const __m256 silent = _mm256_set1_ps(-0.0f);
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    __m256 level = EnvelopeLevels(_mm256_loadu_ps(envPos + i), envTable);
    // ClampOr(level, -1000, 1000, 0).
    const __m256 inside =
        _mm256_and_ps(_mm256_cmp_ps(level, minusLimit, _CMP_GE_OQ), _mm256_cmp_ps(level, limit, _CMP_LE_OQ));
    const __m256 outside = Select(_mm256_cmp_ps(level, minusLimit, _CMP_LT_OQ), minusLimit,
                                  Select(_mm256_cmp_ps(level, limit, _CMP_GT_OQ), limit, zero));
    level = Select(inside, level, outside);
    const __m256 wave = _mm256_loadu_ps(waves + i);
    __m256 share;
    if (rule == XnesLevelRule::kPlain) {
      share = _mm256_mul_ps(_mm256_mul_ps(wave, gain), level);
    } else if (rule == XnesLevelRule::kSixteenths) {
      const __m256 steps = _mm256_round_ps(_mm256_mul_ps(_mm256_mul_ps(level, gain), _mm256_set1_ps(16.0f)),
                                           _MM_FROUND_CUR_DIRECTION);
      share = _mm256_mul_ps(wave, _mm256_mul_ps(steps, _mm256_set1_ps(0.0625f)));
    } else {
      share = _mm256_mul_ps(wave, _mm256_set1_ps(0.5f));
    }
    // bool holds 0 or 1.
    const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(heard + i));
    const __m256i on = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(flags), _mm256_setzero_si256());
    _mm256_storeu_ps(waves + i, Select(_mm256_castsi256_ps(on), share, silent));
  }
  kBaselineXnesKernels.shares(waves + i, envPos + i, heard + i, envTable, volume, rule, frames - i);
}

}  // namespace

const XnesKernelSet kAvx2XnesKernels = {PulsesAvx2, CycleSpansAvx2, SharesAvx2};

}  // namespace zek
