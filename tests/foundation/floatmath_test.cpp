// The float functions of base/floatmath.h: the same floats on every C library and processor,
// within one unit in the last place of the double-precision function, and (on the reference
// Linux build) equal to the C library's own float functions over each DSP loop's inputs.
#include "base/floatmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/exactfma.h"
#include "base/floatkernelset.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace zek {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
bool SameFloat(float a, float b) { return Bits(a) == Bits(b) || (a != a && b != b); }

// Distance in units in the last place between two finite floats of the same sign.
std::int64_t UlpDistance(float a, float b) {
  if (a == b) return 0;
  if ((a < 0) != (b < 0)) return std::numeric_limits<std::int64_t>::max();
  return std::abs(static_cast<std::int64_t>(Bits(a) & 0x7fffffff) - static_cast<std::int64_t>(Bits(b) & 0x7fffffff));
}

// glibc 2.36's float functions on a processor with FMA are the reference the kernels
// reproduce; elsewhere the C library may round differently and is not compared.
// True where the C library's double functions are accurate to their last bit over the whole
// float range (glibc). The Windows runtime's double cosine and sine lose accuracy for large
// arguments, so there the kernels are compared with each other and with the reference checksum
// only; their floats are the same bits on every build, and glibc checks their accuracy.
bool DoubleLibraryIsAccurate() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

bool LibraryIsReference() {
#if defined(__GLIBC__)
  return std::string(gnu_get_libc_version()) == "2.36" && ProcessorHasFma();
#else
  return false;
#endif
}

struct UnaryCase {
  float x;
  float expected;
};

// Bit patterns of the reference build for arguments at the edges of each reduction and
// table, where a different reduction or polynomial order shows first (several are inputs at
// which evaluating without the fused multiply-add gives another float).
TEST(FloatMath, CosineGivesTheReferenceFloatsAtHardArguments) {
  const UnaryCase cases[] = {
      {0x0p+0f, 0x1p+0f},          {-0x0p+0f, 0x1p+0f},          {0x1p-13f, 0x1p+0f},
      {0x1p-12f, 0x1p+0f},         {0x1.91eb86p-1f, 0x1.6a2ecap-1f}, {0x1.921fb6p-1f, 0x1.6a09e6p-1f},
      {0x1.1475b6p+4f, -0x1.69eeep-16f}, {0x1.1475b8p+4f, -0x1.49eeep-16f}, {0x1.921fb6p+0f, -0x1.777a5cp-25f},
      {0x1.921fb6p+1f, -0x1p+0f},  {0x1.2d97c8p+2f, 0x1.99bc5cp-27f}, {0x1.921fb6p+2f, 0x1p+0f},
      {-0x1.6p+2f, 0x1.6ad6c4p-1f}, {0x1.dff5c2p+6f, 0x1.a3d028p-1f}, {0x1.ep+6f, 0x1.a0dc54p-1f},
      {0x1.e848p+19f, 0x1.df9dfap-1f}, {0x1.e847fep+19f, 0x1.d37cf6p-1f}, {0x1.93e594p+99f, -0x1.392444p-1f},
      {0x1.ff933cp+127f, 0x1.f08394p-1f}, {-0x1.312dp+23f, -0x1.d085bep-1f},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(Bits(FloatCos(x)), Bits(expected)) << "cos(" << std::hexfloat << x << ")";
    EXPECT_EQ(Bits(kPortableFloatKernels.cos(x)), Bits(expected)) << "portable cos(" << std::hexfloat << x << ")";
  }
  EXPECT_TRUE(std::isnan(FloatCos(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(FloatCos(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FloatMath, SineGivesTheReferenceFloatsAtHardArguments) {
  const UnaryCase cases[] = {
      {0x1p-13f, 0x1p-13f},        {-0x1p-12f, -0x1p-12f},          {0x1p-1f, 0x1.eaee88p-2f},
      {0x1.ab6152p+5f, -0x1.fa1152p-7f}, {0x1.46b80ep+6f, -0x1.b54768p-10f}, {0x1.46ba88p+6f, 0x1.897112p-11f},
      {0x1.921fb6p+1f, -0x1.777a5cp-24f}, {-0x1p+1f, -0x1.d18f6ep-1f},   {0x1.9p+6f, -0x1.03425cp-1f},
      {0x1.e848p+17f, -0x1.fdf4aap-1f}, {0x1.5af1d8p+66f, 0x1.502ad2p-1f},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(Bits(FloatSin(x)), Bits(expected)) << "sin(" << std::hexfloat << x << ")";
    EXPECT_EQ(Bits(kPortableFloatKernels.sin(x)), Bits(expected)) << "portable sin(" << std::hexfloat << x << ")";
  }
}

TEST(FloatMath, ExponentialGivesTheReferenceFloatsAtHardArguments) {
  const UnaryCase cases[] = {
      {-0x0p+0f, 0x1p+0f},             {0x1.04845ep+5f, 0x1.f93e38p+46f}, {-0x1.f8cbb2p+5f, 0x1.f45326p-92f},
      {-0x1.0624dep-10f, 0x1.ff7cfep-1f}, {-0x1.8p+1f, 0x1.97db0cp-5f},     {-0x1.4p+1f, 0x1.50385cp-4f},
      {0x1.6p+6f, 0x1.f1056ep+126f},   {0x1.62e42ep+6f, 0x1.ffff08p+127f}, {-0x1.5f999ap+6f, 0x1.237328p-127f},
      {-0x1.9fe368p+6f, 0x1p-149f},    {-0x1.9ep+6f, 0x1p-149f},          {-0x1.9fe36ap+6f, 0x0p+0f},
      {-0x1.2309cep+43f, 0x0p+0f},     {0x1p+0f, 0x1.5bf0a8p+1f},         {0x1p-30f, 0x1p+0f},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(Bits(FloatExp(x)), Bits(expected)) << "exp(" << std::hexfloat << x << ")";
    EXPECT_EQ(Bits(kPortableFloatKernels.exp(x)), Bits(expected)) << "portable exp(" << std::hexfloat << x << ")";
  }
  EXPECT_EQ(FloatExp(0x1.62e430p+6f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(FloatExp(-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(FloatMath, PowerGivesTheReferenceFloatsAtHardArguments) {
  struct PowCase {
    float x, y, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const PowCase cases[] = {
      {0x1.de40cp-74f, 0x1.018938p-1f, 0x1.2c8fdap-37f}, {0x1.709636p-31f, 0x1.cp+1f, 0x1.44260cp-107f},
      {0x0p+0f, 0x1p-1f, 0x0p+0f},       {0x1p-1f, 0x1.804p+9f, 0x0p+0f},       {0x1p-149f, 0x1p-1f, 0x1.6a09e6p-75f},
      {0x1.ff7ceep-1f, 0x1.804p+9f, 0x1.daa8c6p-2f}, {0x1.333334p-2f, 0x1.cp+1f, 0x1.e49706p-7f},
      {0x1.fffffcp-1f, 0x1p-1f, 0x1.fffffep-1f}, {-0x1p+1f, 0x1.8p+1f, -0x1p+3f}, {0x1p+1f, 0x1p+7f, inf},
      {0x1p-1f, 0x1.2bp+7f, 0x1p-149f},  {0x1p-1f, 0x1.2cp+7f, 0x0p+0f},       {0x1p+0f, 0x1.8p+1f, 0x1p+0f},
      {0x1p-2f, 0x1p-1f, 0x1p-1f},
  };
  for (const auto& [x, y, expected] : cases) {
    EXPECT_EQ(Bits(FloatPow(x, y)), Bits(expected)) << "pow(" << std::hexfloat << x << ", " << y << ")";
    EXPECT_EQ(Bits(kPortableFloatKernels.pow(x, y)), Bits(expected))
        << "portable pow(" << std::hexfloat << x << ", " << y << ")";
  }
  EXPECT_TRUE(std::isnan(FloatPow(-2.0f, 0.5f)));
  EXPECT_EQ(FloatPow(std::numeric_limits<float>::quiet_NaN(), 0.0f), 1.0f);
}

// The inputs one DSP loop can produce, sampled: every `stride`-th float between two bit
// patterns, or an explicit list.
struct LoopRange {
  const char* loop;
  std::vector<float> inputs;
};

std::vector<float> Stride(float from, float to, std::uint32_t stride) {
  std::vector<float> out;
  const bool negative = Bits(from) >> 31;
  for (std::uint64_t b = Bits(from); b <= Bits(to); b += stride) out.push_back(FromBits(static_cast<std::uint32_t>(b)));
  if (negative) return out;
  out.push_back(to);
  return out;
}

std::vector<float> Scaled(float step, int first, int last) {
  std::vector<float> out;
  for (int k = first; k <= last; ++k) out.push_back(step * static_cast<float>(k));
  return out;
}

// The checks every sample of a loop's range gets: the same float from both kernel sets, no
// more than one unit in the last place from the double-precision function, and on the
// reference build the C library's own float.
template <class Kernel, class Portable, class Reference, class Library>
void CheckRange(const LoopRange& range, Kernel kernel, Portable portable, Reference reference, Library library) {
  const bool compareLibrary = LibraryIsReference();
  const bool compareDouble = DoubleLibraryIsAccurate();
  int failures = 0;
  for (const float x : range.inputs) {
    const float got = kernel(x);
    const float wanted = static_cast<float>(reference(static_cast<double>(x)));
    bool ok = SameFloat(got, portable(x));
    if (compareDouble) ok = ok && UlpDistance(got, wanted) <= 1;
    if (compareLibrary) ok = ok && SameFloat(got, library(x));
    if (!ok && failures++ < 5) {
      ADD_FAILURE() << range.loop << ": input " << std::hexfloat << x << " gives " << got << ", portable "
                    << portable(x) << ", double " << wanted << ", library " << library(x);
    }
  }
}

TEST(FloatMath, CosineMatchesAcrossEveryLoopRange) {
  const float fadeRadPerStep = 0.003926991f;
  std::vector<float> fades;
  for (int index = 3297; index <= 4096; ++index) fades.push_back(static_cast<float>(4096 - index) * fadeRadPerStep);
  const LoopRange ranges[] = {
      {"vibrato phase 0..2 pi", Stride(0.0f, 6.2831855f, 4099)},
      {"vibrato and ring phases up to 1e6", Stride(6.2831855f, 1.0e6f, 997)},
      {"ring phase beyond", Stride(1.0e6f, 3.0e38f, 100003)},
      {"ring fade", fades},
  };
  for (const LoopRange& range : ranges) {
    CheckRange(range, FloatCos, kPortableFloatKernels.cos, [](double x) { return std::cos(x); },
               [](float x) { return std::cos(x); });
  }
}

TEST(FloatMath, SineMatchesAcrossEveryLoopRange) {
  const LoopRange ranges[] = {
      {"sine drive", Stride(-3.0e38f, -0.0f, 9973)},
      {"sine drive", Stride(0.0f, 3.0e38f, 9973)},
      {"swave default sound", Scaled(0.05f, 0, 4999)},
  };
  for (const LoopRange& range : ranges) {
    CheckRange(range, FloatSin, kPortableFloatKernels.sin, [](double x) { return std::sin(x); },
               [](float x) { return std::sin(x); });
  }
}

TEST(FloatMath, ExponentialMatchesAcrossEveryLoopRange) {
  const LoopRange ranges[] = {
      {"ring decay", Stride(-0.0f, -2.0e13f, 4001)},
      {"release fade", Scaled(-0.001f, 1, 3000)},
      {"restart fade", Scaled(-0.005f, 1, 500)},
      {"echo tap weights", Stride(-0.0f, -3.0f, 101)},
  };
  for (const LoopRange& range : ranges) {
    CheckRange(range, FloatExp, kPortableFloatKernels.exp, [](double x) { return std::exp(x); },
               [](float x) { return std::exp(x); });
  }
}

TEST(FloatMath, PowerMatchesAcrossTheEnvelopeRange) {
  // The protobass envelope: a base in [0, 1) to exponents 0.5 .. 768.5.
  for (const float curve : {0.0f, 0.3f, 1.0f, 4.0f, 16.0f}) {
    const float exponent = 0.5f + 3.0f * (curve * curve);
    const LoopRange range{"envelope bend", Stride(0.0f, 0x1.fffffep-1f, 4001)};
    CheckRange(
        range, [exponent](float x) { return FloatPow(x, exponent); },
        [exponent](float x) { return kPortableFloatKernels.pow(x, exponent); },
        [exponent](double x) { return std::pow(x, static_cast<double>(exponent)); },
        [exponent](float x) { return std::pow(x, exponent); });
  }
}

// The batched cosine the vibrato uses gives each kernel set's own cosine, value for value, also
// in the choosing set before any other float function was called (this test's first call may be
// that one) and for batches of any length.
TEST(FloatMath, BatchedCosineEqualsOneByOne) {
  std::vector<float> inputs = Stride(0.0f, 1.0e6f, 4099);
  for (const float x : Stride(0.0f, 1.0e6f, 8191)) inputs.push_back(-x);
  std::vector<float> batched(inputs.size());
  const int count = static_cast<int>(inputs.size());
  std::vector<const FloatKernelSet*> sets = {&kPortableFloatKernels};
  if (ProcessorHasFma()) sets.push_back(&kFmaFloatKernels);
  for (const FloatKernelSet* set : sets) {
    set->cosMany(inputs.data(), batched.data(), count);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(SameFloat(batched[i], set->cos(inputs[i]))) << std::hexfloat << inputs[i];
  }
  for (const int length : {0, 1, 7, count}) {
    std::vector<float> out(inputs.size(), 7.0f);
    FloatCosMany(inputs.data(), out.data(), length);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(SameFloat(out[i], i < length ? FloatCos(inputs[i]) : 7.0f)) << length << " " << i;
    }
  }
}

// Bits of one pass over the loop ranges, as the reference build computes them: a Windows
// build that rounds anything differently gives another checksum.
TEST(FloatMath, LoopRangesGiveTheReferenceChecksum) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](float y) { hash = (hash ^ Bits(y)) * 1099511628211ull; };
  for (const float x : Stride(0.0f, 1.0e6f, 7919)) mix(FloatCos(x));
  for (const float x : Stride(-1.0e6f, -0.0f, 7919)) mix(FloatSin(x));
  for (const float x : Stride(-0.0f, -200.0f, 7919)) mix(FloatExp(x));
  for (const float x : Stride(0.0f, 0x1.fffffep-1f, 7919)) mix(FloatPow(x, 2.42f));
  EXPECT_EQ(hash, 0x9df10ed1c9857204u) << std::hex << hash;
}

TEST(ExactFma, EmulationRoundsOnceLikeTheLibrary) {
  // std::fma is exact in every C library this compares on; others skip.
#if defined(__GLIBC__)
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  int failures = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double a = std::ldexp(mantissa(random), exponent(random));
    const double b = std::ldexp(mantissa(random), exponent(random));
    // c near -a x b half the time, where cancellation leaves only the low bits.
    const double c = (i & 1) ? -a * b * (1.0 + std::ldexp(mantissa(random), -40)) : std::ldexp(mantissa(random), exponent(random));
    const double wanted = std::fma(a, b, c);
    const double got = FusedMultiplyAdd(a, b, c);
    if (std::memcmp(&wanted, &got, sizeof got) != 0 && failures++ < 5) {
      ADD_FAILURE() << std::hexfloat << a << " x " << b << " + " << c << ": " << got << ", wanted " << wanted;
    }
  }
  // Exact ties between doubles, decided by the sticky low product.
  EXPECT_EQ(FusedMultiplyAdd(1.0 + 0x1p-52, 1.0 + 0x1p-52, -1.0), std::fma(1.0 + 0x1p-52, 1.0 + 0x1p-52, -1.0));
  EXPECT_EQ(FusedMultiplyAdd(1.0 + 0x1p-27, 1.0 - 0x1p-27, 0x1p-53), std::fma(1.0 + 0x1p-27, 1.0 - 0x1p-27, 0x1p-53));
#else
  GTEST_SKIP() << "no reference fma in this C library";
#endif
}

}  // namespace
}  // namespace zek
