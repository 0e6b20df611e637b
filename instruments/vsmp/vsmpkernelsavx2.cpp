// The vsmp sample reads for AVX2 processors (this file alone is built with -mavx2, never with
// FMA): eight frames per vector, the start positions in two vectors of double lanes as the
// scalar read keeps them. The vectors take the frames whose span covers one sample frame or more and lies before
// both the loop end and the sample's end, which is most frames of a note played above its
// root, and those whose span is under one frame with the next frame inside the sample (a note
// below its root); they do for each such frame exactly the scalar read's operations in its
// order. Every other frame (wrapped or held ends, the last few of a run) goes to the baseline
// set. Only intrinsics and functions of internal linkage live here, so that no instruction of
// this file can stand in for a shared inline function elsewhere.
#include <immintrin.h>

#include "instruments/vsmp/vsmpkernels.h"

namespace zek {
namespace {

constexpr std::int32_t kLanes = 8;
// Sample frames loaded per lane from its span's first: spans reaching up to 15 frames on.
constexpr std::int32_t kRowFrames = 16;

// Lane mask of the bits in `bits` (bit k for lane k).
inline __m256i LaneMask(int bits) {
  const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), laneBits), _mm256_setzero_si256());
}

// Half h of eight floats as four doubles.
template <int h>
inline __m256d HalfToDouble(__m256 v) {
  return _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1));
}

// Half h of eight integers as four doubles.
template <int h>
inline __m256d HalfToDouble(__m256i v) {
  return _mm256_cvtepi32_pd(h == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}

// Eight rows of eight floats turned so that column c holds entry c of every row (lane k from
// row k).
inline void Transpose(const __m256 (&r)[8], __m256* columns) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  // Columns c (low 128 bits) and c + 4 (high) of rows 0-3, and of rows 4-7.
  const __m256 c04 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 c15 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 c26 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 c37 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 d04 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 d15 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 d26 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 d37 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  columns[0] = _mm256_permute2f128_ps(c04, d04, 0x20);
  columns[1] = _mm256_permute2f128_ps(c15, d15, 0x20);
  columns[2] = _mm256_permute2f128_ps(c26, d26, 0x20);
  columns[3] = _mm256_permute2f128_ps(c37, d37, 0x20);
  columns[4] = _mm256_permute2f128_ps(c04, d04, 0x31);
  columns[5] = _mm256_permute2f128_ps(c15, d15, 0x31);
  columns[6] = _mm256_permute2f128_ps(c26, d26, 0x31);
  columns[7] = _mm256_permute2f128_ps(c37, d37, 0x31);
}

// Half h (four frames) of the interpolated read: a + (b - a) x t in double, t the fraction of x0
// above its whole part i0.
template <int h>
inline __m128 InterpolatedHalf(const float* data, __m256d x0, __m256i i0, __m256i lanes) {
  const __m128i at = h == 0 ? _mm256_castsi256_si128(_mm256_and_si256(i0, lanes))
                            : _mm256_extracti128_si256(_mm256_and_si256(i0, lanes), 1);
  const __m256d a = _mm256_cvtps_pd(_mm_i32gather_ps(data, at, 4));
  const __m256d b = _mm256_cvtps_pd(_mm_i32gather_ps(data + 1, at, 4));
  const __m256d t = _mm256_sub_pd(x0, _mm256_cvtepi32_pd(at));
  return _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), t)));
}

// Half h (four frames) of the span mean: (w0 x first + w1 x last + sum) / (w0 + w1 + inner) in
// double, w0 the share of the first frame (1 less x0's fraction), w1 that of the last (x1's
// fraction) and inner the count of frames in between.
template <int h>
inline __m128 MeanHalf(__m256d x0, __m256i i0, __m256d x1d, __m256i i1, __m256i inner, __m256 first, __m256 last,
                       __m256 sum) {
  const __m256d oneD = _mm256_set1_pd(1.0);
  const __m256d w0 = _mm256_sub_pd(oneD, _mm256_sub_pd(x0, HalfToDouble<h>(i0)));
  const __m256d w1 = _mm256_sub_pd(x1d, HalfToDouble<h>(i1));
  const __m256d weighed = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(w0, HalfToDouble<h>(first)), _mm256_mul_pd(w1, HalfToDouble<h>(last))),
      HalfToDouble<h>(sum));
  const __m256d weight = _mm256_add_pd(_mm256_add_pd(w0, w1), HalfToDouble<h>(inner));
  return _mm256_cvtpd_ps(_mm256_div_pd(weighed, weight));
}

void LoopSpansAvx2(const float* from, const float* to, const float* data, std::int32_t n, const SampleLoop& loop,
                   std::int32_t frames, float* out) {
  const __m256 frameCount = _mm256_set1_ps(static_cast<float>(n));
  const __m256d frameCountD = _mm256_set1_pd(static_cast<double>(n));
  const __m256 loopSpan = _mm256_set1_ps(loop.end - loop.start);
  const __m256d zeroD = _mm256_setzero_pd();
  const __m256d oneD = _mm256_set1_pd(1.0);
  const __m256i one = _mm256_set1_epi32(1);
  // Spans ending before this frame neither reach a wrapped frame nor one past the sample.
  const std::int32_t loopLength = loop.lastFrame - loop.firstFrame;
  const __m256i plainEnd = _mm256_set1_epi32(loopLength > 0 && loop.lastFrame < n ? loop.lastFrame : n);
  // Lanes whose first frame lies below this one can load kRowFrames frames from it.
  const __m256i rowLimit = _mm256_set1_epi32(n - kRowFrames + 1);
  const __m256i lastIndex = _mm256_set1_epi32(n - 1);
  std::int32_t reachBound = 1;  // the longest reach of a taken lane so far, at least 1
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m256 f0 = _mm256_loadu_ps(from + i);
    __m256 f1 = _mm256_loadu_ps(to + i);
    f1 = _mm256_blendv_ps(f1, _mm256_add_ps(f1, loopSpan), _mm256_cmp_ps(f1, f0, _CMP_LT_OS));
    const __m256d x0a = _mm256_mul_pd(HalfToDouble<0>(f0), frameCountD);
    const __m256d x0b = _mm256_mul_pd(HalfToDouble<1>(f0), frameCountD);
    const __m256 x1 = _mm256_mul_ps(f1, frameCount);
    const __m256d x1a = HalfToDouble<0>(x1);
    const __m256d x1b = HalfToDouble<1>(x1);
    // Lanes outside these tests may hold any integer here; they are masked off below.
    const __m256i i0 = _mm256_setr_m128i(_mm256_cvttpd_epi32(x0a), _mm256_cvttpd_epi32(x0b));
    const __m256i i1 = _mm256_cvttps_epi32(x1);
    const auto inSampleHalf = [&](__m256d x0) {
      return _mm256_movemask_pd(
          _mm256_and_pd(_mm256_cmp_pd(x0, zeroD, _CMP_GE_OQ), _mm256_cmp_pd(x0, frameCountD, _CMP_LT_OQ)));
    };
    const int inSample = inSampleHalf(x0a) | inSampleHalf(x0b) << 4;
    const int longSpan = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(x1a, x0a), oneD, _CMP_NLT_UQ)) |
                         _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(x1b, x0b), oneD, _CMP_NLT_UQ)) << 4;
    const __m256i reach = _mm256_sub_epi32(i1, i0);
    const int plainEnds = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(i1, i0), _mm256_cmpgt_epi32(plainEnd, i1)),
        _mm256_and_si256(_mm256_cmpgt_epi32(rowLimit, i0), _mm256_cmpgt_epi32(_mm256_set1_epi32(kRowFrames), reach)))));
    const int taken = inSample & longSpan & plainEnds;
    // Spans under one frame whose next frame lies within the sample: linear interpolation.
    const int interpolated =
        inSample & ~longSpan & _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(lastIndex, i0)));
    __m256 result = _mm256_setzero_ps();
    if (interpolated != 0) {
      const __m256i lanes = LaneMask(interpolated);
      result = _mm256_setr_m128(InterpolatedHalf<0>(data, x0a, i0, lanes), InterpolatedHalf<1>(data, x0b, i0, lanes));
    }
    if (taken != 0) {
      const __m256i lanes = LaneMask(taken);
      // The frames between the ends, each lane summing its own in order; a lane whose span is
      // done keeps its sum. The last frame is the column at the span's reach. The columns run to
      // the longest reach of the call so far rather than of these lanes, so that the loop's
      // count, and whether the second eight columns are needed, stay the same from one group of
      // frames to the next and their branches are foreseen.
      const __m256i takenReach = _mm256_and_si256(reach, lanes);
      __m128i most = _mm_max_epi32(_mm256_castsi256_si128(takenReach), _mm256_extracti128_si256(takenReach, 1));
      most = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
      most = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
      const std::int32_t reachMost = _mm_cvtsi128_si32(most);
      if (reachMost > reachBound) reachBound = reachMost;
      // Each lane's frames from its first on, turned so that column c holds frame i0 + c of
      // every lane; a lane not taken reads the sample's first frames and is overwritten below.
      std::int32_t firsts[kLanes];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(firsts), _mm256_and_si256(i0, lanes));
      __m256 columns[kRowFrames];
      const std::int32_t columnsLoaded = reachBound < 8 ? 8 : kRowFrames;
      for (std::int32_t half = 0; half < columnsLoaded; half += 8) {
        const float* at = data + half;
        const __m256 rows[8] = {_mm256_loadu_ps(at + firsts[0]), _mm256_loadu_ps(at + firsts[1]),
                                _mm256_loadu_ps(at + firsts[2]), _mm256_loadu_ps(at + firsts[3]),
                                _mm256_loadu_ps(at + firsts[4]), _mm256_loadu_ps(at + firsts[5]),
                                _mm256_loadu_ps(at + firsts[6]), _mm256_loadu_ps(at + firsts[7])};
        Transpose(rows, columns + half);
      }
      __m256 sum = _mm256_setzero_ps();
      __m256 last = columns[1];
      for (std::int32_t c = 1; c <= reachBound; ++c) {
        const __m256i column = _mm256_set1_epi32(c);
        const __m256 inside = _mm256_castsi256_ps(_mm256_cmpgt_epi32(reach, column));
        sum = _mm256_blendv_ps(sum, _mm256_add_ps(sum, columns[c]), inside);
        last = _mm256_blendv_ps(last, columns[c], _mm256_castsi256_ps(_mm256_cmpeq_epi32(reach, column)));
      }
      const __m256 first = columns[0];
      const __m256i inner = _mm256_sub_epi32(reach, one);
      const __m256 means = _mm256_setr_m128(MeanHalf<0>(x0a, i0, x1a, i1, inner, first, last, sum),
                                            MeanHalf<1>(x0b, i0, x1b, i1, inner, first, last, sum));
      result = _mm256_blendv_ps(result, means, _mm256_castsi256_ps(lanes));
    }
    const int done = taken | interpolated;
    if (done != 0) _mm256_storeu_ps(out + i, result);
    if (done == 0xff) continue;
    for (std::int32_t lane = 0; lane < kLanes; ++lane) {
      if ((done >> lane & 1) != 0) continue;
      kBaselineVsmpKernels.loopSpans(from + i + lane, to + i + lane, data, n, loop, 1, out + i + lane);
    }
  }
  if (i < frames) kBaselineVsmpKernels.loopSpans(from + i, to + i, data, n, loop, frames - i, out + i);
}

}  // namespace

const VsmpKernelSet kAvx2VsmpKernels = {LoopSpansAvx2};

}  // namespace zek
