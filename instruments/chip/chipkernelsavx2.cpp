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
#include "instruments/common/spanreadsavx2.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;

void WindowSpansAvx2(const float* from, const float* to, const float* wave, const std::int32_t* windows,
                     std::int32_t frames, float* out) {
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
    const CycleEntriesAvx2 entry{wave, offset, count, lastOfCycle};
    const SpanEndsAvx2 s =
        ReadSpanEnds(_mm256_loadu_ps(from + i), _mm256_loadu_ps(to + i), entries, top, entry);
    __m256 v = s.mean;
    // Spans with whole entries between their ends: the general mean, the entries in between
    // summed in order from 0, a lane adding no more once it has summed its own.
    const __m256i apart = _mm256_sub_epi32(s.i1, s.i0);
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
        const __m256i k = _mm256_min_epi32(_mm256_add_epi32(s.i0, step), s.i1);
        sum = Select(take, _mm256_add_ps(sum, entry(k)), sum);
      }
      const __m256 inner = _mm256_cvtepi32_ps(_mm256_sub_epi32(apart, oneEntry));
      const __m256 mean = _mm256_div_ps(_mm256_add_ps(s.ends, sum), _mm256_add_ps(s.weights, inner));
      v = Select(_mm256_castsi256_ps(wide), mean, v);
    }
    _mm256_storeu_ps(out + i, v);
  }
  kBaselineChipKernels.windowSpans(from + i, to + i, wave, windows + i, frames - i, out + i);
}

void EnvelopeLevelsAvx2(const float* envPos, const float* envTable, std::int32_t frames, float* out) {
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    _mm256_storeu_ps(out + i, EnvelopeLevels(_mm256_loadu_ps(envPos + i), envTable));
  }
  kBaselineChipKernels.envelopeLevels(envPos + i, envTable, frames - i, out + i);
}

}  // namespace

const ChipKernelSet kAvx2ChipKernels = {WindowSpansAvx2, EnvelopeLevelsAvx2};

}  // namespace zek
