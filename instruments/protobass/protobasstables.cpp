// Builds the protobass tables: each a source curve shaped by repeated strided box smoothing.
#include "instruments/protobass/protobasstables.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/floatmath.h"

namespace zek {
namespace {

constexpr int kSize = kProtobassTableSize;

struct Shaping {
  int halfWidth;  // a: the window spans 2a + 1 steps
  int headSteps;  // h: steps at the head of the source reset before every pass
  int passes;     // p
};

// dest[k] = (sum of source[k + m] for m = 0, stride, ... up to `reach`, in double, in that
// order) / divisor, rounded to float, for k < count. Sixteen outputs at a time in eight SSE2
// vectors of two double lanes (part of every x86-64), each lane summing its own terms in order:
// the sums' chains side by side rather than one after another.
void SmoothPass(float* dest, const float* source, int count, int reach, int stride, double divisor) {
  const __m128d divisors = _mm_set1_pd(divisor);
  // Two floats from `at` as two doubles.
  const auto pair = [](const float* at) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
  };
  int k = 0;
  constexpr int kVectors = 8;
  for (; k + 2 * kVectors <= count; k += 2 * kVectors) {
    __m128d sums[kVectors];  // unrolled, so that they stay in registers
#pragma GCC unroll 8
    for (__m128d& sum : sums) sum = _mm_setzero_pd();
    for (int m = 0; m <= reach; m += stride) {
#pragma GCC unroll 8
      for (int j = 0; j < kVectors; ++j) sums[j] = _mm_add_pd(sums[j], pair(source + k + 2 * j + m));
    }
#pragma GCC unroll 8
    for (int j = 0; j < kVectors; ++j) {
      _mm_storel_pi(reinterpret_cast<__m64*>(dest + k + 2 * j), _mm_cvtpd_ps(_mm_div_pd(sums[j], divisors)));
    }
  }
  for (; k < count; ++k) {
    double sum = 0.0;
    for (int m = 0; m <= reach; m += stride) sum += source[k + m];
    dest[k] = static_cast<float>(sum / divisor);
  }
}

// Shapes `source` (overwritten: it is the scratch array) into `dest` (kSize floats) and scales
// the result so that its largest entry is 1. The first and last `halfWidth` entries stay 0.
void Smooth(float* dest, float* source, const Shaping& shaping) {
  const int a = shaping.halfWidth;
  const int stride = a <= 20 ? 1 : (a <= 30 ? 2 : 4);
  // For strides 2 and 4 the divisor is one less than the number of terms; the curves are
  // scaled to a peak of 1 afterwards, so only the shape of the window matters.
  const double divisor = static_cast<double>((2 * a + 1) / stride);
  std::fill_n(dest, kSize, 0.0f);
  float peak = 0.0f;
  for (int pass = 0; pass < shaping.passes; ++pass) {
    std::fill_n(source, shaping.headSteps, source[kSize - 1]);
    SmoothPass(dest + a, source, kSize - 2 * a, 2 * a, stride, divisor);
    std::copy_n(dest, kSize, source);
    peak = 0.0f;
    for (int i = 0; i < kSize; ++i) peak = std::max(peak, dest[i]);
  }
  const double scale = 1.0 / static_cast<double>(peak);
  for (int i = 0; i < kSize; ++i) dest[i] = static_cast<float>(dest[i] * scale);
}

// source[i] = x^power x e^(-decay x), x = i / kSize. Every entry is rounded to float once and
// lies far from a float rounding boundary (the protobass tests check the margin of each), so a
// last-bit difference between C libraries' pow or exp cannot change a table.
void PowerDecayCurve(float* source, float power, double decay) {
  for (int i = 0; i < kSize; ++i) {
    const double x = i / static_cast<double>(kSize);
    source[i] = static_cast<float>(DoublePow(x, static_cast<double>(power)) * DoubleExp(-decay * x));
  }
}

}  // namespace

void BuildProtobassTables(ProtobassTables& tables) {
  const auto scratch = std::make_unique<float[]>(kSize);
  float* source = scratch.get();

  PowerDecayCurve(source, 0.3f, 7.0);
  Smooth(tables.t1, source, {16, 50, 15});
  PowerDecayCurve(source, 0.5f, 7.0);
  Smooth(tables.t2, source, {24, 50, 20});
  PowerDecayCurve(source, 2.0f, 15.0);
  Smooth(tables.t3, source, {32, 50, 30});
  PowerDecayCurve(source, 4.0f, 15.0);
  Smooth(tables.t4, source, {64, 50, 40});
  // The darkest shape is advanced by 400 steps so that its peak comes earlier in the cycle.
  std::rotate(tables.t4, tables.t4 + 400, tables.t4 + kSize);

  for (int i = 0; i < kSize; ++i) {
    const double x = i / static_cast<double>(kSize);
    source[i] = static_cast<float>(DoubleExp(-6.0 * x) + 0.1);
  }
  Smooth(tables.t0, source, {16, 40, 10});

  for (std::int32_t k = 0; k < kProtobassFadeSteps; ++k) {
    const std::int32_t index = kProtobassFadeStart + 1 + k;
    tables.ringFade[k] = 0.5f - 0.5f * FloatCos(static_cast<float>(kProtobassTableSize - index) * kProtobassFadeRadPerStep);
  }
}

const ProtobassTables& GetProtobassTables() {
  // Static initialisation is thread-safe: concurrent first calls wait for one build.
  static const std::unique_ptr<const ProtobassTables> shared = [] {
    auto tables = std::make_unique<ProtobassTables>();
    BuildProtobassTables(*tables);
    return std::unique_ptr<const ProtobassTables>(std::move(tables));
  }();
  return *shared;
}

}  // namespace zek
