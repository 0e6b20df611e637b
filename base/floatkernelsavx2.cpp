// The batched float cosine for processors with AVX2 and FMA (this file alone is built with
// -mavx2, never with FMA): four doubles per vector, each lane doing exactly the operations of
// the scalar cosine (base/floatkernels.h) for |x| below 120, with the fused multiply-adds
// written out as the vector instruction. Lanes outside that range (|x| >= 120, infinity, NaN)
// take the scalar FMA kernel. Only intrinsics and functions of internal linkage live here, so
// that no instruction of this file can stand in for a shared inline function elsewhere.
#include <immintrin.h>

#include <cstdint>

#include "base/floatkernels.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

constexpr int kLanes = 4;

// Top twelve bits of |x| (AbsTop12) below which the lanes stay in the vector: the tiny ones
// (cosine 1) and those the small reduction takes.
constexpr std::int32_t kTinyTop12 = 0x398;   // 2^-12
constexpr std::int32_t kLargeTop12 = 0x42f;  // 120

// a x b + c per lane, rounded once: vfmadd231pd multiplies its last two operands and adds the
// first, as the scalar kernel's vfmadd231sd does.
inline __m256d MulAdd(__m256d a, __m256d b, __m256d c) {
  __m256d sum = c;
  asm("vfmadd231pd %2, %1, %0" : "+x"(sum) : "x"(a), "x"(b));
  return sum;
}

// Bit b of each lane's quadrant moved to the lane's sign bit, which is all the blends read.
template <int b>
inline __m256d QuadrantBit(__m256i n64) {
  return _mm256_castsi256_pd(_mm256_slli_epi64(n64, 63 - b));
}

// Four cosines of floats whose AbsTop12 lies below kLargeTop12. The scalar kernel's three
// smaller ranges meet here: below 2^-12 the cosine is 1; below 0.75 it evaluates the cosine
// polynomial at x itself, which is what the reduction below does with quadrant 0 (n = 0 leaves
// x unchanged, its sign is +1, and quadrant 0 takes the unnegated cosine set).
inline __m128 CosSmall(__m128 y, __m128i absTop12) {
  const SinCosCoefficients& p = kSinCos[0];
  const SinCosCoefficients& negated = kSinCos[1];
  const __m256d x = _mm256_cvtps_pd(y);

  const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(p.twoOverPiScaled));
  const __m128i n = _mm_srai_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(scaled), _mm_set1_epi32(0x800000)), 24);
  const __m256d minusN = _mm256_xor_pd(_mm256_cvtepi32_pd(n), _mm256_set1_pd(-0.0));  // -0 for n = 0, as negating
  const __m256d r = MulAdd(minusN, _mm256_set1_pd(p.halfPi), x);

  const __m256i n64 = _mm256_cvtepi32_epi64(n);
  const __m256d odd = QuadrantBit<0>(n64);
  const __m256d useNegated = QuadrantBit<1>(n64);
  // quadrantSign[n & 3]: -1 in quadrants 1 and 2.
  const __m256d sign = _mm256_blendv_pd(_mm256_set1_pd(p.quadrantSign[0]), _mm256_set1_pd(p.quadrantSign[1]),
                                        _mm256_xor_pd(odd, useNegated));
  const __m256d xs = _mm256_mul_pd(r, sign);
  const __m256d x2 = _mm256_mul_pd(r, r);

  // Odd quadrants take the sine polynomial (n ^ 1 even), at the signed argument.
  const __m256d x3 = _mm256_mul_pd(xs, x2);
  const __m256d s1 = MulAdd(x2, _mm256_set1_pd(p.s3), _mm256_set1_pd(p.s2));
  const __m256d x7 = _mm256_mul_pd(x3, x2);
  const __m256d s = MulAdd(x3, _mm256_set1_pd(p.s1), xs);
  const __m256d sine = MulAdd(x7, s1, s);

  // Even quadrants the cosine polynomial, from the negated set where n & 2.
  const auto coefficient = [&](double plain, double minus) {
    return _mm256_blendv_pd(_mm256_set1_pd(plain), _mm256_set1_pd(minus), useNegated);
  };
  const __m256d x4 = _mm256_mul_pd(x2, x2);
  const __m256d c2 = MulAdd(x2, coefficient(p.c4, negated.c4), coefficient(p.c3, negated.c3));
  const __m256d c1 = MulAdd(x2, coefficient(p.c1, negated.c1), coefficient(p.c0, negated.c0));
  const __m256d x6 = _mm256_mul_pd(x4, x2);
  const __m256d c = MulAdd(x4, coefficient(p.c2, negated.c2), c1);
  const __m256d cosine = MulAdd(x6, c2, c);

  const __m128 polynomial = _mm256_cvtpd_ps(_mm256_blendv_pd(cosine, sine, odd));
  const __m128 tiny = _mm_castsi128_ps(_mm_cmplt_epi32(absTop12, _mm_set1_epi32(kTinyTop12)));
  return _mm_blendv_ps(polynomial, _mm_set1_ps(1.0f), tiny);
}

inline __m128i AbsTop12Of(__m128 x) {
  return _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), _mm_set1_epi32(0x7ff));
}

// Lanes with an AbsTop12 of kLargeTop12 or more, as the bits of a mask.
inline int LargeLanes(__m128i absTop12) {
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(absTop12, _mm_set1_epi32(kLargeTop12 - 1))));
}

// The scalar kernel for the lanes of `large` (bit k: x[k]).
inline void FallBack(int large, const float* x, float* y) {
  for (int lane = 0; large != 0; ++lane, large >>= 1) {
    if (large & 1) y[lane] = kFmaFloatKernels.cos(x[lane]);
  }
}

}  // namespace

void CosManyFmaAvx2(const float* x, float* y, int count) {
  int i = 0;
  // Two vectors at a time give the processor two independent chains to interleave.
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    const __m128 in0 = _mm_loadu_ps(x + i);
    const __m128 in1 = _mm_loadu_ps(x + i + kLanes);
    const __m128i absTop0 = AbsTop12Of(in0);
    const __m128i absTop1 = AbsTop12Of(in1);
    _mm_storeu_ps(y + i, CosSmall(in0, absTop0));
    _mm_storeu_ps(y + i + kLanes, CosSmall(in1, absTop1));
    const int large = LargeLanes(absTop0) | (LargeLanes(absTop1) << kLanes);
    if (large != 0) FallBack(large, x + i, y + i);
  }
  for (; i + kLanes <= count; i += kLanes) {
    const __m128 in = _mm_loadu_ps(x + i);
    const __m128i absTop12 = AbsTop12Of(in);
    _mm_storeu_ps(y + i, CosSmall(in, absTop12));
    const int large = LargeLanes(absTop12);
    if (large != 0) FallBack(large, x + i, y + i);
  }
  FallBack((1 << (count - i)) - 1, x + i, y + i);  // the last zero to three
}

}  // namespace zek
