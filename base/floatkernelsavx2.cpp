// The batched float cosine and power for processors with AVX2 and FMA (this file alone is built
// with -mavx2, never with FMA): four doubles per vector, each lane doing exactly the operations
// of the scalar kernel (base/floatkernels.h) on its main path, with the fused multiply-adds
// written out as the vector instruction. Lanes off that path (a cosine of infinity or NaN; a
// power of a zero, negative, subnormal or special x, or one that overflows or
// underflows) take the scalar FMA kernel. Only intrinsics and functions of internal linkage
// live here, so that no instruction of this file can stand in for a shared inline function
// elsewhere.
#include <immintrin.h>

#include <cstdint>

#include "base/floatkernels.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

constexpr int kLanes = 4;

// Top twelve bits of |x| (AbsTop12) below which the cosine's lanes take the small reduction (or
// are tiny: cosine 1); from it on, the reduction against the bits of 4/pi.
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

// The cosines of four reduced arguments r (x less n pi/2, as doubles): lanes whose
// `polynomialQuadrant` is odd take the sine polynomial; `signQuadrant` gives the sign (-1 in
// quadrants 1 and 2) and the coefficient set (negated where bit 1 is set). The scalar kernel's
// small reduction takes both from one quadrant; its large one shifts the second by the sign of x.
inline __m128 CosPolynomials(__m256d r, __m256i polynomialQuadrant, __m256i signQuadrant) {
  const SinCosCoefficients& p = kSinCos[0];
  const SinCosCoefficients& negated = kSinCos[1];
  const __m256d odd = QuadrantBit<0>(polynomialQuadrant);
  const __m256d useNegated = QuadrantBit<1>(signQuadrant);
  // quadrantSign[n & 3]: -1 in quadrants 1 and 2.
  const __m256d sign = _mm256_blendv_pd(_mm256_set1_pd(p.quadrantSign[0]), _mm256_set1_pd(p.quadrantSign[1]),
                                        _mm256_xor_pd(QuadrantBit<0>(signQuadrant), useNegated));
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

  return _mm256_cvtpd_ps(_mm256_blendv_pd(cosine, sine, odd));
}

// Four cosines of floats whose AbsTop12 lies below kLargeTop12. The scalar kernel's three
// smaller ranges meet here: below 2^-12 the cosine is 1; below 0.75 it evaluates the cosine
// polynomial at x itself, which is what the reduction below does with quadrant 0 (n = 0 leaves
// x unchanged, its sign is +1, and quadrant 0 takes the unnegated cosine set).
inline __m128 CosSmall(__m128 y, __m128i absTop12) {
  const SinCosCoefficients& p = kSinCos[0];
  const __m256d x = _mm256_cvtps_pd(y);

  const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(p.twoOverPiScaled));
  const __m128i n = _mm_srai_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(scaled), _mm_set1_epi32(0x800000)), 24);
  const __m256d minusN = _mm256_xor_pd(_mm256_cvtepi32_pd(n), _mm256_set1_pd(-0.0));  // -0 for n = 0, as negating
  const __m256d r = MulAdd(minusN, _mm256_set1_pd(p.halfPi), x);

  const __m256i n64 = _mm256_cvtepi32_epi64(n);
  const __m128 polynomial = CosPolynomials(r, n64, n64);
  const __m128 tiny = _mm_castsi128_ps(_mm_cmplt_epi32(absTop12, _mm_set1_epi32(kTinyTop12)));
  return _mm_blendv_ps(polynomial, _mm_set1_ps(1.0f), tiny);
}

// Four cosines of finite floats whose AbsTop12 is kLargeTop12 or more: the scalar kernel's
// reduction in integers against the bits of 4/pi (ReduceLarge), in a 64-bit lane each.
inline __m128 CosLarge(__m128 y) {
  const __m128i xi = _mm_castps_si128(y);
  // Entries window, window + 4 and window + 8 of the 24, window = 0..15, picked from the three
  // vectors of eight entries by the low three bits of the index and selected by the rest.
  const __m256i window = _mm256_castsi128_si256(_mm_and_si128(_mm_srli_epi32(xi, 26), _mm_set1_epi32(15)));
  const __m256i window4 = _mm256_add_epi32(window, _mm256_set1_epi32(4));
  const __m256i* fourOverPi = reinterpret_cast<const __m256i*>(kFourOverPi);
  const __m256i part0 = _mm256_loadu_si256(fourOverPi);
  const __m256i part1 = _mm256_loadu_si256(fourOverPi + 1);
  const __m256i part2 = _mm256_loadu_si256(fourOverPi + 2);
  const __m128i upper = _mm_cmpgt_epi32(_mm256_castsi256_si128(window), _mm_set1_epi32(7));
  const __m128i upper4 = _mm_cmpgt_epi32(_mm256_castsi256_si128(window4), _mm_set1_epi32(7));
  const __m128i top4 = _mm_cmpgt_epi32(_mm256_castsi256_si128(window4), _mm_set1_epi32(15));
  const auto pick = [](__m256i part, __m256i index) {
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(part, index));
  };
  const __m128i from1 = pick(part1, window);
  const __m128i bits0 = _mm_blendv_epi8(pick(part0, window), from1, upper);
  const __m128i bits8 = _mm_blendv_epi8(from1, pick(part2, window), upper);
  const __m128i bits4 =
      _mm_blendv_epi8(_mm_blendv_epi8(pick(part0, window4), pick(part1, window4), upper4), pick(part2, window4), top4);
  const __m128i shift = _mm_and_si128(_mm_srli_epi32(xi, 23), _mm_set1_epi32(7));
  const __m128i mantissa =
      _mm_sllv_epi32(_mm_or_si128(_mm_and_si128(xi, _mm_set1_epi32(0xffffff)), _mm_set1_epi32(0x800000)), shift);

  const __m128i product0 = _mm_mullo_epi32(mantissa, bits0);  // modulo 2^32, as the scalar product
  const __m256i wide = _mm256_cvtepu32_epi64(mantissa);
  const __m256i product1 = _mm256_mul_epu32(wide, _mm256_cvtepu32_epi64(bits4));
  const __m256i product2 = _mm256_mul_epu32(wide, _mm256_cvtepu32_epi64(bits8));
  __m256i rest = _mm256_or_si256(_mm256_srli_epi64(product2, 32), _mm256_slli_epi64(_mm256_cvtepu32_epi64(product0), 32));
  rest = _mm256_add_epi64(rest, product1);
  const __m256i n = _mm256_srli_epi64(_mm256_add_epi64(rest, _mm256_set1_epi64x(1LL << 61)), 62);
  rest = _mm256_sub_epi64(rest, _mm256_slli_epi64(n, 62));

  // The signed remainder (below 2^61 in magnitude) to double, rounded once as the scalar
  // conversion rounds it: its high half times 2^32 and its low half are exact, their sum rounds.
  const __m128i high = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(rest, _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0)));
  const __m256d highPart = _mm256_mul_pd(_mm256_cvtepi32_pd(high), _mm256_set1_pd(0x1p32));
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  const __m256i lowBits = _mm256_or_si256(_mm256_and_si256(rest, _mm256_set1_epi64x(0xffffffffLL)), _mm256_castpd_si256(twoTo52));
  const __m256d lowPart = _mm256_sub_pd(_mm256_castsi256_pd(lowBits), twoTo52);
  const __m256d r = _mm256_mul_pd(_mm256_add_pd(highPart, lowPart), _mm256_set1_pd(kTwoPiOver2To64));

  const __m256i negative = _mm256_cvtepu32_epi64(_mm_srli_epi32(xi, 31));
  return CosPolynomials(r, n, _mm256_add_epi64(n, negative));
}

inline __m128i AbsTop12Of(__m128 x) {
  return _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), _mm_set1_epi32(0x7ff));
}

// Lanes with an AbsTop12 of `limit` or more, as the bits of a mask.
inline int LargeLanesFrom(__m128i absTop12, std::int32_t limit) {
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(absTop12, _mm_set1_epi32(limit - 1))));
}
inline int LargeLanes(__m128i absTop12) { return LargeLanesFrom(absTop12, kLargeTop12); }

// The scalar kernel for the lanes of `large` (bit k: x[k]).
inline void FallBack(int large, const float* x, float* y) {
  for (int lane = 0; large != 0; ++lane, large >>= 1) {
    if (large & 1) y[lane] = kFmaFloatKernels.cos(x[lane]);
  }
}

// 2^(k/32) for the integer k in the low bits of each lane of ki, from the table.
inline __m256d Exp2OfTableIndices(__m256i ki) {
  const __m256i all = _mm256_set1_epi64x(-1);
  const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(kExp2TableSize - 1));
  return _mm256_castsi256_pd(_mm256_add_epi64(
      _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(kExp2Table), index, all, 8),
      _mm256_slli_epi64(ki, 52 - kExp2TableBits)));
}

// 2^r for |r| <= 1/64 (in the units the coefficients `c` take r in).
inline __m256d Exp2Polynomials(__m256d r, const double* c) {
  const __m256d z = MulAdd(_mm256_set1_pd(c[0]), r, _mm256_set1_pd(c[1]));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d y = MulAdd(_mm256_set1_pd(c[2]), r, _mm256_set1_pd(1.0));
  return MulAdd(z, r2, y);
}

// Four powers x^y for x a positive normal float and y a nonzero finite one: the scalar kernel's
// main path lane by lane. Bit k of `outside` is set for a lane whose |y log2 x| reaches 126,
// where the scalar kernel overflows, underflows or takes care; its result is to be replaced.
inline __m128 PowNormal(__m128 x, double y, int& outside) {
  const __m128i ix = _mm_castps_si128(x);
  // log2 x from a table of 16 subintervals from about 0.7 on and a polynomial of degree 5.
  const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
  const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 23 - 4), _mm_set1_epi32(15));
  const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u)));
  const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(ix, top)));
  const __m256d k = _mm256_cvtepi32_pd(_mm_srai_epi32(top, 23));
  const __m128i entry = _mm_slli_epi32(i, 1);  // two doubles per table entry
  // The masked gathers, with every lane on, take a defined source where the plain ones leave it
  // undefined (which the compiler warns about).
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d inverseCenter =
      _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kPowLog2Table[0].inverseCenter, entry, all, 8);
  const __m256d log2Center = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kPowLog2Table[0].log2Center, entry, all, 8);
  const __m256d r = MulAdd(z, inverseCenter, _mm256_set1_pd(-1.0));
  const __m256d y0 = _mm256_add_pd(log2Center, k);
  const double* a = kPowLog2Poly;
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d log2x = MulAdd(_mm256_set1_pd(a[0]), r, _mm256_set1_pd(a[1]));
  const __m256d p = MulAdd(_mm256_set1_pd(a[2]), r, _mm256_set1_pd(a[3]));
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  __m256d q = MulAdd(_mm256_set1_pd(a[4]), r, y0);
  q = MulAdd(p, r2, q);
  log2x = MulAdd(log2x, r4, q);
  const __m256d yLog2x = _mm256_mul_pd(_mm256_set1_pd(y), log2x);

  const __m256i magnitude =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(yLog2x), 47), _mm256_set1_epi64x(0xffff));
  outside = _mm256_movemask_pd(_mm256_castsi256_pd(
      _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(static_cast<long long>((BitsOf(126.0) >> 47) - 1)))));

  // 2^(y log2 x) = 2^(k/32) x 2^r with |r| <= 1/64.
  const __m256d shift = _mm256_set1_pd(kRoundShift / kExp2TableSize);
  const __m256d shifted = _mm256_add_pd(yLog2x, shift);
  const __m256i ki = _mm256_castpd_si256(shifted);
  const __m256d rest = _mm256_sub_pd(yLog2x, _mm256_sub_pd(shifted, shift));
  return _mm256_cvtpd_ps(_mm256_mul_pd(Exp2Polynomials(rest, kExp2Poly), Exp2OfTableIndices(ki)));
}

// Four exponentials of floats whose |x| lies below 88: the scalar kernel's main path.
inline __m128 ExpSmall(__m128 x) {
  const __m256d xd = _mm256_cvtps_pd(x);
  const __m256d scale = _mm256_set1_pd(kThirtyTwoOverLn2);
  const __m256d shift = _mm256_set1_pd(kRoundShift);
  const __m256d shifted = MulAdd(scale, xd, shift);
  const __m256i ki = _mm256_castpd_si256(shifted);
  const __m256d kd = _mm256_sub_pd(shifted, shift);
  const __m256d r = MulAdd(scale, xd, _mm256_xor_pd(kd, _mm256_set1_pd(-0.0)));
  return _mm256_cvtpd_ps(_mm256_mul_pd(Exp2Polynomials(r, kExp2PolyScaled), Exp2OfTableIndices(ki)));
}

}  // namespace

void ExpManyFmaAvx2(const float* x, float* y, int count) {
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const __m128 in = _mm_loadu_ps(x + i);
    _mm_storeu_ps(y + i, ExpSmall(in));
    // |x| >= 88, infinity and NaN: the scalar kernel's special cases.
    int large = LargeLanesFrom(AbsTop12Of(in), static_cast<std::int32_t>(AbsTop12(88.0f)));
    for (int lane = 0; large != 0; ++lane, large >>= 1) {
      if (large & 1) y[i + lane] = kFmaFloatKernels.exp(x[i + lane]);
    }
  }
  for (; i < count; ++i) y[i] = kFmaFloatKernels.exp(x[i]);
}

void PowManyFmaAvx2(const float* x, float y, float* out, int count) {
  int i = 0;
  // The vectors take lanes whose x is a positive normal float, with a y that is neither zero,
  // infinite nor NaN; every other case is the scalar kernel's.
  if (!ZeroInfinityOrNan(BitsOf(y))) {
    const double yd = y;
    for (; i + kLanes <= count; i += kLanes) {
      const __m128 in = _mm_loadu_ps(x + i);
      int outside = 0;
      _mm_storeu_ps(out + i, PowNormal(in, yd, outside));
      // x - 2^-126 as unsigned bits lies below 0x7f000000 exactly for the positive normal floats.
      const __m128i offset = _mm_sub_epi32(_mm_castps_si128(in), _mm_set1_epi32(0x00800000));
      const __m128i normal = _mm_cmplt_epi32(_mm_xor_si128(offset, _mm_set1_epi32(INT32_MIN)),
                                             _mm_set1_epi32(static_cast<int>((0x7f800000u - 0x00800000u) ^ 0x80000000u)));
      outside |= ~_mm_movemask_ps(_mm_castsi128_ps(normal)) & 0xf;
      for (int lane = 0; outside != 0; ++lane, outside >>= 1) {
        if (outside & 1) out[i + lane] = kFmaFloatKernels.pow(x[i + lane], y);
      }
    }
  }
  for (; i < count; ++i) out[i] = kFmaFloatKernels.pow(x[i], y);
}

// Four cosines; the lanes that are infinite or NaN are left for the scalar kernel and set in
// `special`. Inlined at each call, so that the two vectors of a step interleave and no call
// clears the upper halves of the registers.
[[gnu::always_inline]] inline __m128 CosOfFour(__m128 in, int& special) {
  const __m128i absTop12 = AbsTop12Of(in);
  const int large = LargeLanes(absTop12);
  if (large == 0) {
    special = 0;
    return CosSmall(in, absTop12);
  }
  special = LargeLanesFrom(absTop12, 0x7f8);
  if (large == 0xf) return CosLarge(in);
  const __m128 largeMask = _mm_castsi128_ps(_mm_cmpgt_epi32(absTop12, _mm_set1_epi32(kLargeTop12 - 1)));
  return _mm_blendv_ps(CosSmall(in, absTop12), CosLarge(in), largeMask);
}

void CosManyFmaAvx2(const float* x, float* y, int count) {
  int i = 0;
  // Two vectors at a time give the processor two independent chains to interleave.
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    int special0 = 0;
    int special1 = 0;
    _mm_storeu_ps(y + i, CosOfFour(_mm_loadu_ps(x + i), special0));
    _mm_storeu_ps(y + i + kLanes, CosOfFour(_mm_loadu_ps(x + i + kLanes), special1));
    const int special = special0 | (special1 << kLanes);
    if (special != 0) FallBack(special, x + i, y + i);
  }
  for (; i + kLanes <= count; i += kLanes) {
    int special = 0;
    _mm_storeu_ps(y + i, CosOfFour(_mm_loadu_ps(x + i), special));
    if (special != 0) FallBack(special, x + i, y + i);
  }
  FallBack((1 << (count - i)) - 1, x + i, y + i);  // the last zero to three
}

}  // namespace zek
