// The block kernels for AVX2 processors (this file alone is built with -mavx2, never with FMA):
// eight frames per vector, each lane doing exactly the baseline's operations for its frame.
// Only intrinsics and functions of internal linkage live here, so that no instruction of this
// file can stand in for a shared inline function elsewhere.
#include <immintrin.h>

#include <cstdint>

#include "base/blockkernelset.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;

// Each group sweeps its four runs from start to end before the next group: the reads stay
// sequential streams, which measured faster than keeping the sums in registers across groups and
// visiting every run once per few vectors.
void AddTapGroupsAvx2(const float* const* runs, const float* weights, std::int32_t groups, std::int32_t frames,
                      float* sums) {
  for (std::int32_t g = 0; g < groups; ++g) {
    const float* r0 = runs[4 * g];
    const float* r1 = runs[4 * g + 1];
    const float* r2 = runs[4 * g + 2];
    const float* r3 = runs[4 * g + 3];
    const float* w = weights + 4 * g;
    const __m256 w0 = _mm256_set1_ps(w[0]);
    const __m256 w1 = _mm256_set1_ps(w[1]);
    const __m256 w2 = _mm256_set1_ps(w[2]);
    const __m256 w3 = _mm256_set1_ps(w[3]);
    std::int32_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
      __m256 group = _mm256_mul_ps(_mm256_loadu_ps(r0 + i), w0);
      group = _mm256_add_ps(group, _mm256_mul_ps(_mm256_loadu_ps(r1 + i), w1));
      group = _mm256_add_ps(group, _mm256_mul_ps(_mm256_loadu_ps(r2 + i), w2));
      group = _mm256_add_ps(group, _mm256_mul_ps(_mm256_loadu_ps(r3 + i), w3));
      _mm256_storeu_ps(sums + i, _mm256_add_ps(_mm256_loadu_ps(sums + i), group));
    }
    for (; i < frames; ++i) sums[i] += r0[i] * w[0] + r1[i] * w[1] + r2[i] * w[2] + r3[i] * w[3];
  }
}

// One group of `Size` runs over the frames; the groups of a pass are few enough that a call per
// group costs nothing next to its sweep.
template <int Size>
void AddGroupAvx2(const float* const* runs, const float* weights, std::int32_t frames, float* sums) {
  __m256 w[Size];
  const float* r[Size];
#pragma GCC unroll 4
  for (int t = 0; t < Size; ++t) {
    w[t] = _mm256_set1_ps(weights[t]);
    r[t] = runs[t];
  }
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    __m256 group = _mm256_mul_ps(_mm256_loadu_ps(r[0] + i), w[0]);
#pragma GCC unroll 4
    for (int t = 1; t < Size; ++t) group = _mm256_add_ps(group, _mm256_mul_ps(_mm256_loadu_ps(r[t] + i), w[t]));
    _mm256_storeu_ps(sums + i, _mm256_add_ps(_mm256_loadu_ps(sums + i), group));
  }
  for (; i < frames; ++i) {
    float group = runs[0][i] * weights[0];
    for (int t = 1; t < Size; ++t) group = group + runs[t][i] * weights[t];
    sums[i] += group;
  }
}

void AddSizedTapGroupsAvx2(const float* const* runs, const float* weights, const std::uint8_t* sizes,
                           std::int32_t groups, std::int32_t frames, float* sums) {
  for (std::int32_t g = 0; g < groups; ++g) {
    const std::int32_t size = sizes[g];
    switch (size) {
      case 1:
        AddGroupAvx2<1>(runs, weights, frames, sums);
        break;
      case 2:
        AddGroupAvx2<2>(runs, weights, frames, sums);
        break;
      case 3:
        AddGroupAvx2<3>(runs, weights, frames, sums);
        break;
      default:
        AddGroupAvx2<4>(runs, weights, frames, sums);
        break;
    }
    runs += size;
    weights += size;
  }
}

void AddTapsAvx2(const float* const* runs, const float* weights, std::int32_t taps, std::int32_t frames, float* sums) {
  for (std::int32_t j = 0; j < taps; ++j) {
    const float* r = runs[j];
    const __m256 w = _mm256_set1_ps(weights[j]);
    std::int32_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
      const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(r + i), w);
      _mm256_storeu_ps(sums + i, _mm256_add_ps(_mm256_loadu_ps(sums + i), product));
    }
    for (; i < frames; ++i) sums[i] += r[i] * weights[j];
  }
}

void RingRunsAvx2(const float* ring, std::int32_t first, std::int32_t mask, const std::int32_t* delays,
                  std::int32_t taps, const float** runs) {
  const __m256i start = _mm256_set1_epi32(first);
  const __m256i within = _mm256_set1_epi32(mask);
  const __m256i base = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(ring)));
  std::int32_t j = 0;
  for (; j + 8 <= taps; j += 8) {
    const __m256i frame = _mm256_and_si256(
        _mm256_sub_epi32(start, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(delays + j))), within);
    // Frames 0..mask are non-negative, so widening them as signed keeps them; four bytes a frame.
    const __m256i low = _mm256_add_epi64(base, _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(frame)), 2));
    const __m256i high =
        _mm256_add_epi64(base, _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(frame, 1)), 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs + j), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs + j + 4), high);
  }
  for (; j < taps; ++j) runs[j] = ring + ((first - delays[j]) & mask);
}

void ScaledPairAveragesAvx2(const float* in, float before, float level, std::int32_t frames, float* out) {
  std::int32_t i = 0;
  if (frames > 0) {
    out[0] = (in[0] + before) * level * 0.5f;
    i = 1;
  }
  const __m256 scale = _mm256_set1_ps(level);
  const __m256 half = _mm256_set1_ps(0.5f);
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256 pair = _mm256_add_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(in + i - 1));
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_mul_ps(pair, scale), half));
  }
  for (; i < frames; ++i) out[i] = (in[i] + in[i - 1]) * level * 0.5f;
}

}  // namespace

const BlockKernelSet kAvx2BlockKernels = {AddTapGroupsAvx2, AddSizedTapGroupsAvx2, AddTapsAvx2, RingRunsAvx2, ScaledPairAveragesAvx2};

}  // namespace zek
