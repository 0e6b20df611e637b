// The vsmp sample reads for AVX2 processors (this file alone is built with -mavx2, never with
// FMA): four frames per vector, the start positions in double lanes as the scalar read keeps
// them. The vectors take the frames whose span covers one sample frame or more and lies before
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

constexpr std::int32_t kLanes = 4;
// Sample frames loaded per lane from its span's first: spans reaching up to 15 frames on.
constexpr std::int32_t kRowFrames = 16;

void LoopSpansAvx2(const float* from, const float* to, const float* data, std::int32_t n, const SampleLoop& loop,
                   std::int32_t frames, float* out) {
  const __m128 frameCount = _mm_set1_ps(static_cast<float>(n));
  const __m256d frameCountD = _mm256_set1_pd(static_cast<double>(n));
  const __m128 loopSpan = _mm_set1_ps(loop.end - loop.start);
  const __m256d zeroD = _mm256_setzero_pd();
  const __m256d oneD = _mm256_set1_pd(1.0);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
  // Spans ending before this frame neither reach a wrapped frame nor one past the sample.
  const std::int32_t loopLength = loop.lastFrame - loop.firstFrame;
  const __m128i plainEnd = _mm_set1_epi32(loopLength > 0 && loop.lastFrame < n ? loop.lastFrame : n);
  // Lanes whose first frame lies below this one can load kRowFrames frames from it.
  const __m128i rowLimit = _mm_set1_epi32(n - kRowFrames + 1);
  const __m128i lastIndex = _mm_set1_epi32(n - 1);
  std::int32_t reachBound = 1;  // the longest reach of a taken lane so far, at least 1
  std::int32_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    const __m128 f0 = _mm_loadu_ps(from + i);
    __m128 f1 = _mm_loadu_ps(to + i);
    f1 = _mm_blendv_ps(f1, _mm_add_ps(f1, loopSpan), _mm_cmplt_ps(f1, f0));
    const __m256d x0 = _mm256_mul_pd(_mm256_cvtps_pd(f0), frameCountD);
    const __m128 x1 = _mm_mul_ps(f1, frameCount);
    const __m256d x1d = _mm256_cvtps_pd(x1);
    // Lanes outside these tests may hold any integer here; they are masked off below.
    const __m128i i0 = _mm256_cvttpd_epi32(x0);
    const __m128i i1 = _mm_cvttps_epi32(x1);
    const int inSample = _mm256_movemask_pd(
        _mm256_and_pd(_mm256_cmp_pd(x0, zeroD, _CMP_GE_OQ), _mm256_cmp_pd(x0, frameCountD, _CMP_LT_OQ)));
    const int longSpan = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(x1d, x0), oneD, _CMP_NLT_UQ));
    const __m128i reach = _mm_sub_epi32(i1, i0);
    const int plainEnds = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi32(i1, i0), _mm_cmpgt_epi32(plainEnd, i1)),
        _mm_and_si128(_mm_cmpgt_epi32(rowLimit, i0), _mm_cmpgt_epi32(_mm_set1_epi32(kRowFrames), reach)))));
    const int taken = inSample & longSpan & plainEnds;
    // Spans under one frame whose next frame lies within the sample: linear interpolation.
    const int interpolated = inSample & ~longSpan & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(lastIndex, i0)));
    __m128 result = _mm_setzero_ps();
    if (interpolated != 0) {
      const __m128i lanes =
          _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(interpolated), laneBits), _mm_setzero_si128());
      const __m128i at = _mm_and_si128(i0, lanes);
      const __m256d a = _mm256_cvtps_pd(_mm_i32gather_ps(data, at, 4));
      const __m256d b = _mm256_cvtps_pd(_mm_i32gather_ps(data + 1, at, 4));
      const __m256d t = _mm256_sub_pd(x0, _mm256_cvtepi32_pd(i0));
      result = _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), t)));
    }
    if (taken != 0) {
      const __m128i lanes = _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(taken), laneBits), _mm_setzero_si128());
      // The frames between the ends, each lane summing its own in order; a lane whose span is
      // done keeps its sum. The last frame is the column at the span's reach. The columns run to
      // the longest reach of the call so far rather than of these lanes, so that the loop's
      // count, and whether the second eight columns are needed, stay the same from one group of
      // frames to the next and their branches are foreseen.
      const __m128i takenReach = _mm_and_si128(reach, lanes);
      __m128i most = _mm_max_epi32(takenReach, _mm_shuffle_epi32(takenReach, _MM_SHUFFLE(1, 0, 3, 2)));
      most = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
      const std::int32_t reachMost = _mm_cvtsi128_si32(most);
      if (reachMost > reachBound) reachBound = reachMost;
      // Each lane's frames from its first on, turned so that column c holds frame i0 + c of
      // every lane; a lane not taken reads the sample's first frames and is overwritten below.
      std::int32_t firsts[kLanes];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(firsts), _mm_and_si128(i0, lanes));
      __m128 columns[kRowFrames];
      const std::int32_t columnsLoaded = reachBound < 8 ? 8 : kRowFrames;
      for (std::int32_t half = 0; half < columnsLoaded; half += 8) {
        const __m256 r0 = _mm256_loadu_ps(data + firsts[0] + half);
        const __m256 r1 = _mm256_loadu_ps(data + firsts[1] + half);
        const __m256 r2 = _mm256_loadu_ps(data + firsts[2] + half);
        const __m256 r3 = _mm256_loadu_ps(data + firsts[3] + half);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
        const __m256 t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 c04 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 c15 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 c26 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 c37 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        columns[half] = _mm256_castps256_ps128(c04);
        columns[half + 1] = _mm256_castps256_ps128(c15);
        columns[half + 2] = _mm256_castps256_ps128(c26);
        columns[half + 3] = _mm256_castps256_ps128(c37);
        columns[half + 4] = _mm256_extractf128_ps(c04, 1);
        columns[half + 5] = _mm256_extractf128_ps(c15, 1);
        columns[half + 6] = _mm256_extractf128_ps(c26, 1);
        columns[half + 7] = _mm256_extractf128_ps(c37, 1);
      }
      __m128 sum = _mm_setzero_ps();
      __m128 last = columns[1];
      for (std::int32_t c = 1; c <= reachBound; ++c) {
        const __m128i column = _mm_set1_epi32(c);
        const __m128 inside = _mm_castsi128_ps(_mm_cmpgt_epi32(reach, column));
        sum = _mm_blendv_ps(sum, _mm_add_ps(sum, columns[c]), inside);
        last = _mm_blendv_ps(last, columns[c], _mm_castsi128_ps(_mm_cmpeq_epi32(reach, column)));
      }
      const __m128 first = columns[0];
      const __m128i inner = _mm_sub_epi32(reach, one);
      const __m256d w0 = _mm256_sub_pd(oneD, _mm256_sub_pd(x0, _mm256_cvtepi32_pd(i0)));
      const __m256d w1 = _mm256_sub_pd(x1d, _mm256_cvtepi32_pd(i1));
      const __m256d innerD = _mm256_cvtepi32_pd(inner);
      const __m256d weighed = _mm256_add_pd(
          _mm256_add_pd(_mm256_mul_pd(w0, _mm256_cvtps_pd(first)), _mm256_mul_pd(w1, _mm256_cvtps_pd(last))),
          _mm256_cvtps_pd(sum));
      const __m256d weight = _mm256_add_pd(_mm256_add_pd(w0, w1), innerD);
      result = _mm_blendv_ps(result, _mm256_cvtpd_ps(_mm256_div_pd(weighed, weight)), _mm_castsi128_ps(lanes));
    }
    const int done = taken | interpolated;
    if (done != 0) _mm_storeu_ps(out + i, result);
    if (done == 0xf) continue;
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
