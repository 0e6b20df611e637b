// The float cosine, sine, exponential and power as the C library of the reference Linux build
// computes them (glibc 2.36 on an x86-64 processor with FMA, whose float functions come from
// Arm's optimized routines): the same reductions, tables and polynomials, evaluated in double
// in the same order, with a fused multiply-add wherever that build fuses one. Plain IEEE double
// arithmetic then gives the same float on every C library and every x86-64 processor.
// tools/floatmathsweep compares these with the C library over all float inputs.
//
// Included only by the two kernel sources, each with its own MulAdd (one fused instruction, or
// its emulation); everything here has internal linkage so that a kernel compiled for FMA
// processors never stands in for the other.
//
// Any thread (pure functions).
#pragma once

#include <cstdint>
#include <cstring>

namespace zek {
namespace {

inline std::uint32_t BitsOf(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
inline float FloatOf(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
inline double DoubleOf(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The biased exponent and the top mantissa bits of |x|, for range tests on the bits.
inline std::uint32_t AbsTop12(float x) { return (BitsOf(x) >> 20) & 0x7ff; }

// ---- cosine and sine ----

struct SinCosCoefficients {
  double quadrantSign[4];  // the sine's sign in quadrants 0..3
  double twoOverPiScaled;  // 2/pi x 2^24: the quadrant lands in bits 24 and up
  double halfPi;
  double c0, c1, c2, c3, c4;  // cosine polynomial in x^2
  double s1, s2, s3;          // sine polynomial: x + x^3 (s1 + x^2 s2 + x^4 s3)
};

// The second set negates the cosine, for the quadrants where it enters with a minus sign.
constexpr SinCosCoefficients kSinCos[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, 0x1p0, -0x1.ffffffd0c621cp-2,
     0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, -0x1p0, 0x1.ffffffd0c621cp-2,
     -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
};

// 4/pi to 192 bits; each entry adds 8 new bits so that every 32-bit window is one load.
constexpr std::uint32_t kFourOverPi[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041};

constexpr double kTwoPiOver2To64 = 0x1.921FB54442D18p-62;
constexpr float kQuarterPi = 0x1.921FB6p-1f;

// The sine (n even) or cosine (n odd) polynomial at the reduced argument x, x2 = x^2.
template <class MulAdd>
inline float SinCosPolynomial(double x, double x2, const SinCosCoefficients* p, int n) {
  if ((n & 1) == 0) {
    const double x3 = x * x2;
    const double s1 = MulAdd{}(x2, p->s3, p->s2);
    const double x7 = x3 * x2;
    const double s = MulAdd{}(x3, p->s1, x);
    return static_cast<float>(MulAdd{}(x7, s1, s));
  }
  const double x4 = x2 * x2;
  const double c2 = MulAdd{}(x2, p->c4, p->c3);
  const double c1 = MulAdd{}(x2, p->c1, p->c0);
  const double x6 = x4 * x2;
  const double c = MulAdd{}(x4, p->c2, c1);
  return static_cast<float>(MulAdd{}(x6, c2, c));
}

// |x| below 120: x minus the nearest multiple n of pi/2, and n. pi/2 in a double is good to 55
// bits, enough for the cancellation in this range.
template <class MulAdd>
inline double ReduceSmall(double x, const SinCosCoefficients* p, int* quadrant) {
  const double scaled = x * p->twoOverPiScaled;
  const int n = (static_cast<std::int32_t>(scaled) + 0x800000) >> 24;
  *quadrant = n;
  return MulAdd{}(-static_cast<double>(n), p->halfPi, x);
}

// Larger finite |x| (bits xi): the reduction in integers against 4/pi's bits.
inline double ReduceLarge(std::uint32_t xi, int* quadrant) {
  const std::uint32_t* bits = &kFourOverPi[(xi >> 26) & 15];
  const int shift = (xi >> 23) & 7;
  xi = (xi & 0xffffff) | 0x800000;
  xi <<= shift;
  std::uint64_t res0 = xi * bits[0];
  const std::uint64_t res1 = static_cast<std::uint64_t>(xi) * bits[4];
  const std::uint64_t res2 = static_cast<std::uint64_t>(xi) * bits[8];
  res0 = (res2 >> 32) | (res0 << 32);
  res0 += res1;
  const std::uint64_t n = (res0 + (1ULL << 61)) >> 62;
  res0 -= n << 62;
  *quadrant = static_cast<int>(n);
  return static_cast<double>(static_cast<std::int64_t>(res0)) * kTwoPiOver2To64;
}

// wantCosine: 1 for the cosine, 0 for the sine.
template <class MulAdd>
inline float SinOrCos(float y, int wantCosine) {
  double x = y;
  const SinCosCoefficients* p = &kSinCos[0];
  int n;
  if (AbsTop12(y) < AbsTop12(kQuarterPi)) {
    if (AbsTop12(y) < AbsTop12(0x1p-12f)) return wantCosine ? 1.0f : y;
    return SinCosPolynomial<MulAdd>(x, x * x, p, wantCosine);
  }
  if (AbsTop12(y) < AbsTop12(120.0f)) {
    x = ReduceSmall<MulAdd>(x, p, &n);
    const double sign = p->quadrantSign[n & 3];
    if (n & 2) p = &kSinCos[1];
    return SinCosPolynomial<MulAdd>(x * sign, x * x, p, n ^ wantCosine);
  }
  if (AbsTop12(y) < 0x7f8) {
    const std::uint32_t xi = BitsOf(y);
    const int negative = static_cast<int>(xi >> 31);
    x = ReduceLarge(xi, &n);
    const double sign = p->quadrantSign[(n + negative) & 3];
    if ((n + negative) & 2) p = &kSinCos[1];
    return SinCosPolynomial<MulAdd>(x * sign, x * x, p, n ^ wantCosine);
  }
  return (y - y) / (y - y);  // infinity or NaN: NaN
}

// ---- 2^x with a 32-entry table, shared by the exponential and the power ----

constexpr int kExp2TableBits = 5;
constexpr int kExp2TableSize = 1 << kExp2TableBits;

// bits of 2^(i/32) minus i << 47, so that adding k << 47 for k = 32 e + i gives 2^(k/32).
constexpr std::uint64_t kExp2Table[kExp2TableSize] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// 2^r ~ 1 + r (c2 + r (c1 + r c0)) for |r| <= 1/64; the scaled set takes r in 1/32 units.
constexpr double kExp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};
constexpr double kExp2PolyScaled[3] = {0x1.c6af84b912394p-5 / 32 / 32 / 32, 0x1.ebfce50fac4f3p-3 / 32 / 32,
                                       0x1.62e42ff0c52d6p-1 / 32};
constexpr double kRoundShift = 0x1.8p+52;  // adding it rounds to an integer in the low bits
constexpr double kThirtyTwoOverLn2 = 0x1.71547652b82fep+0 * 32;

// 2^(k/32) for the integer k in the low bits of ki (plus signBias there for a negative power).
inline double Exp2OfTableIndex(std::uint64_t ki, std::uint64_t signBias) {
  std::uint64_t t = kExp2Table[ki % kExp2TableSize];
  t += (ki + signBias) << (52 - kExp2TableBits);
  return DoubleOf(t);
}

template <class MulAdd>
inline double Exp2Polynomial(double r, const double* c) {
  const double z = MulAdd{}(c[0], r, c[1]);
  const double r2 = r * r;
  const double y = MulAdd{}(c[2], r, 1.0);
  return MulAdd{}(z, r2, y);
}

template <class MulAdd>
inline float Exp(float x) {
  const std::uint32_t absTop = AbsTop12(x);
  if (absTop >= AbsTop12(88.0f)) {  // |x| >= 88, infinity or NaN
    if (BitsOf(x) == 0xff800000u) return 0.0f;
    if (absTop >= 0x7f8) return x + x;
    if (x > 0x1.62e42ep6f) return 0x1p97f * 0x1p97f;    // overflows to infinity
    if (x < -0x1.9fe368p6f) return 0x1p-95f * 0x1p-95f;  // underflows to 0
  }
  // x x 32 / ln 2 = k + r, k an integer, |r| <= 1/2; the reference build fuses the product
  // into both the rounding and the remainder.
  const double xd = x;
  double kd = MulAdd{}(kThirtyTwoOverLn2, xd, kRoundShift);
  const std::uint64_t ki = BitsOf(kd);
  kd -= kRoundShift;
  const double r = MulAdd{}(kThirtyTwoOverLn2, xd, -kd);
  return static_cast<float>(Exp2Polynomial<MulAdd>(r, kExp2PolyScaled) * Exp2OfTableIndex(ki, 0));
}

// ---- x^y ----

struct Log2Entry {
  double inverseCenter;  // 1/c for the subinterval's c
  double log2Center;     // log2(c)
};

constexpr Log2Entry kPowLog2Table[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2}, {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010bp+0, -0x1.7418b0a1fb77bp-2},  {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2}, {0x1.25e227b0b8eap+0, -0x1.97c1d1b3b7afp-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3}, {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},  {0x1.ca4b31f026aap-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},  {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2}};

// log2(1 + r) ~ polynomial of degree 5 in r.
constexpr double kPowLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                    -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};

// log2 of the positive normal float with bits ix (a subnormal comes in normalised, with its
// exponent below the normal range).
template <class MulAdd>
inline double Log2(std::uint32_t ix) {
  constexpr std::uint32_t kOffset = 0x3f330000;  // subintervals start at about 0.7
  const std::uint32_t tmp = ix - kOffset;
  const int i = static_cast<int>((tmp >> (23 - 4)) % 16);
  const std::uint32_t top = tmp & 0xff800000;
  const std::uint32_t iz = ix - top;
  const int k = static_cast<std::int32_t>(top) >> 23;
  const double z = FloatOf(iz);
  const double r = MulAdd{}(z, kPowLog2Table[i].inverseCenter, -1.0);
  const double y0 = kPowLog2Table[i].log2Center + static_cast<double>(k);
  const double* a = kPowLog2Poly;
  const double r2 = r * r;
  double y = MulAdd{}(a[0], r, a[1]);
  const double p = MulAdd{}(a[2], r, a[3]);
  const double r4 = r2 * r2;
  double q = MulAdd{}(a[4], r, y0);
  q = MulAdd{}(p, r2, q);
  y = MulAdd{}(y, r4, q);
  return y;
}

// 0 for a y that is not an integer, 1 for an odd integer, 2 for an even one.
inline int IntegerKind(std::uint32_t iy) {
  const int e = static_cast<int>((iy >> 23) & 0xff);
  if (e < 0x7f) return 0;
  if (e > 0x7f + 23) return 2;
  if (iy & ((1u << (0x7f + 23 - e)) - 1)) return 0;
  if (iy & (1u << (0x7f + 23 - e))) return 1;
  return 2;
}

inline bool ZeroInfinityOrNan(std::uint32_t ix) { return 2 * ix - 1 >= 2u * 0x7f800000 - 1; }
inline bool SignalingNan(std::uint32_t ix) { return (ix & 0x7fc00000) == 0x7f800000 && (ix & 0x7fffff) != 0; }

template <class MulAdd>
inline float Pow(float x, float y) {
  std::uint64_t signBias = 0;
  std::uint32_t ix = BitsOf(x);
  const std::uint32_t iy = BitsOf(y);
  if (ix - 0x00800000 >= 0x7f800000 - 0x00800000 || ZeroInfinityOrNan(iy)) {
    // x subnormal, zero, negative, infinite or NaN, or y zero, infinite or NaN.
    if (ZeroInfinityOrNan(iy)) {
      if (2 * iy == 0) return SignalingNan(ix) ? x + y : 1.0f;
      if (ix == 0x3f800000) return SignalingNan(iy) ? x + y : 1.0f;
      if (2 * ix > 2u * 0x7f800000 || 2 * iy > 2u * 0x7f800000) return x + y;
      if (2 * ix == 2 * 0x3f800000) return 1.0f;
      if ((2 * ix < 2 * 0x3f800000) == !(iy & 0x80000000)) return 0.0f;  // |x| < 1, y = inf etc.
      return y * y;
    }
    if (ZeroInfinityOrNan(ix)) {
      float x2 = x * x;
      if ((ix & 0x80000000) && IntegerKind(iy) == 1) x2 = -x2;
      return (iy & 0x80000000) ? 1 / x2 : x2;
    }
    if (ix & 0x80000000) {  // finite x < 0
      const int kind = IntegerKind(iy);
      if (kind == 0) return (x - x) / (x - x);
      if (kind == 1) signBias = std::uint64_t{1} << (kExp2TableBits + 11);
      ix &= 0x7fffffff;
    }
    if (ix < 0x00800000) {  // subnormal: normalised, exponent below the normal range
      ix = BitsOf(x * 0x1p23f);
      ix &= 0x7fffffff;
      ix -= 23u << 23;
    }
  }
  const double yLog2x = static_cast<double>(y) * Log2<MulAdd>(ix);
  if (((BitsOf(yLog2x) >> 47) & 0xffff) >= (BitsOf(126.0) >> 47)) {  // |y log2 x| >= 126
    const float huge = signBias ? -0x1p97f : 0x1p97f;
    const float tiny = signBias ? -0x1p-95f : 0x1p-95f;
    if (yLog2x > 0x1.fffffffd1d571p+6) return huge * 0x1p97f;
    if (yLog2x <= -150.0) return tiny * 0x1p-95f;
  }
  // 2^(y log2 x) = 2^(k/32) x 2^r with |r| <= 1/64.
  constexpr double kShift = kRoundShift / kExp2TableSize;
  double kd = yLog2x + kShift;
  const std::uint64_t ki = BitsOf(kd);
  kd -= kShift;
  const double r = yLog2x - kd;
  return static_cast<float>(Exp2Polynomial<MulAdd>(r, kExp2Poly) * Exp2OfTableIndex(ki, signBias));
}

}  // namespace
}  // namespace zek
