// The batched cosine of the FMA kernel sets gives, input for input, the float of the scalar
// cosine: over the vibrato's phase range, densely around each multiple of pi/4 where the
// reduction changes quadrant, over the ring phases of the bass voice (up to thousands of
// radians, where the reduction against the bits of 4/pi takes over) and sparsely over every
// larger float, at the edges of the vector's ranges, at every tail length and with lanes of one
// vector falling back to the scalar routine.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/cpufeatures.h"
#include "base/floatkernelset.h"
#include "base/floatmath.h"
#include "engine/denormals.h"

namespace zek {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

struct NamedSet {
  const char* name;
  const FloatKernelSet* set;
};

// The sets with the processor's fused multiply-add that this processor can run (the portable
// set's batch is its scalar cosine in a loop, and the portable cosine equals the FMA one over the
// same ranges: floatmath_test).
std::vector<NamedSet> FmaSets() {
  std::vector<NamedSet> sets;
  if (ProcessorHasFma()) sets.push_back({"fma", &kFmaFloatKernels});
  if (ProcessorHasFma() && ProcessorHasAvx2()) sets.push_back({"fma+avx2", &kFmaAvx2FloatKernels});
  return sets;
}

float ScalarCos(float x) { return kFmaFloatKernels.cos(x); }

// Every `stride`-th float from the bit pattern of `from` (either sign) on, `count` of them.
void AddRun(std::vector<float>& inputs, float from, std::int64_t count, std::int64_t stride = 1) {
  const std::uint32_t start = Bits(from);
  for (std::int64_t i = 0; i < count; ++i) inputs.push_back(FromBits(static_cast<std::uint32_t>(start + i * stride)));
}

// Every float within `radius` floats of `center`, on both sides.
void AddAround(std::vector<float>& inputs, float center, std::int64_t radius) {
  AddRun(inputs, FromBits(static_cast<std::uint32_t>(Bits(center) - static_cast<std::uint32_t>(radius))), 2 * radius + 1);
}

// Compares each set's batch over `inputs`, starting at every offset of a vector so that each
// input takes every lane, with the scalar cosine; stops at the first difference per set.
void ExpectBatchesEqualScalar(const std::vector<float>& inputs) {
  std::vector<float> expected(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) expected[i] = ScalarCos(inputs[i]);
  for (const NamedSet& s : FmaSets()) {
    std::vector<float> got(inputs.size());
    s.set->cosMany(inputs.data(), got.data(), static_cast<int>(inputs.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      ASSERT_EQ(Bits(got[i]), Bits(expected[i]))
          << s.name << " cosMany(" << std::hexfloat << inputs[i] << ") at " << std::dec << i;
    }
  }
}

float Infinity() { return std::numeric_limits<float>::infinity(); }
float QuietNan() { return std::numeric_limits<float>::quiet_NaN(); }

struct RangeCase {
  const char* what;
  std::vector<float> (*inputs)();
};

const RangeCase kRanges[] = {
    {"the vibrato's phase range [0, 2 pi], every 61st float",
     [] {
       std::vector<float> v;
       AddRun(v, 0.0f, (Bits(6.2831855f) + 60) / 61, 61);
       v.push_back(6.2831855f);
       return v;
     }},
    {"negative phases down to -2 pi, every 257th float",
     [] {
       std::vector<float> v;
       AddRun(v, -0.0f, (Bits(6.2831855f) + 256) / 257, 257);
       return v;
     }},
    {"every float within 2^16 of the first eight multiples of pi/4",
     [] {
       std::vector<float> v;
       for (int k = 1; k <= 8; ++k) AddAround(v, static_cast<float>(k * 0.78539816339744830962), 1 << 16);
       return v;
     }},
    {"every float within 2^11 of each multiple of pi/4 up to 120, of both signs",
     [] {
       std::vector<float> v;
       for (int k = 1; k * 0.78539816339744830962 < 121.0; ++k) {
         const float center = static_cast<float>(k * 0.78539816339744830962);
         AddAround(v, center, 1 << 11);
         AddAround(v, -center, 1 << 11);
       }
       return v;
     }},
    {"the ring phases [120, 8192] of both signs, every 41st float",
     [] {
       std::vector<float> v;
       const std::int64_t count = (Bits(8192.0f) - Bits(120.0f)) / 41 + 1;
       AddRun(v, 120.0f, count, 41);
       AddRun(v, -120.0f, count, 41);
       return v;
     }},
    {"every float within 2^5 of the multiples of pi/4 from 120 to 2^20, and within 2^9 of some to 2^26",
     [] {
       std::vector<float> v;
       for (std::int64_t k = 153; static_cast<double>(k) * 0.78539816339744830962 < 0x1p20; k += k < 20000 ? 1 : 97) {
         AddAround(v, static_cast<float>(static_cast<double>(k) * 0.78539816339744830962), 1 << 5);
       }
       for (std::int64_t k = 1000; static_cast<double>(k) * 0.78539816339744830962 < 0x1p26; k += 1000 + k / 7) {
         AddAround(v, -static_cast<float>(static_cast<double>(k) * 0.78539816339744830962), 1 << 9);
       }
       return v;
     }},
    {"from 120 to the largest finite float of both signs, every 3001st float",
     [] {
       std::vector<float> v;
       const std::int64_t count = (Bits(std::numeric_limits<float>::max()) - Bits(120.0f)) / 3001 + 1;
       AddRun(v, 120.0f, count, 3001);
       AddRun(v, -120.0f, count, 3001);
       return v;
     }},
    {"the edges of the tiny, polynomial-only and large ranges",
     [] {
       std::vector<float> v;
       for (const float edge : {0x1p-12f, 0.75f, 120.0f, 128.0f}) {
         AddAround(v, edge, 1 << 12);
         AddAround(v, -edge, 1 << 12);
       }
       return v;
     }},
    {"zeros, subnormals, large and non-finite values",
     [] {
       std::vector<float> v;
       AddRun(v, 0.0f, 4096);
       AddRun(v, -0.0f, 4096);
       AddRun(v, FromBits(0x007ff000), 8192);  // the largest subnormals and smallest normals
       for (const float x : {Infinity(), -Infinity(), QuietNan(), -QuietNan(), FromBits(0x7f800001), FromBits(0x7fc00001),
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0x1.93e594p+99f,
                             -0x1.312dp+23f, 1.0e6f, 1.0e30f, 200.0f, -200.0f}) {
         v.push_back(x);
       }
       return v;
     }},
    {"lanes of the vector range and of the fallback mixed in every pattern",
     [] {
       std::vector<float> v;
       const float small[] = {0.5f, 1.0f, 3.0f, 0x1p-13f, 119.9f, -2.5f};
       const float large[] = {120.0f, QuietNan(), Infinity(), 1.0e9f, -300.0f, 0x1.ff933cp+127f};
       for (int pattern = 0; pattern < 16; ++pattern) {
         for (int lane = 0; lane < 4; ++lane) {
           v.push_back(pattern & (1 << lane) ? large[(pattern + lane) % 6] : small[(pattern + lane) % 6]);
         }
       }
       return v;
     }},
};

TEST(FloatCosMany, EveryKernelSetsBatchEqualsTheScalarCosine) {
  if (!ProcessorHasFma()) GTEST_SKIP() << "no FMA: only the portable set runs here";
  for (const RangeCase& range : kRanges) {
    SCOPED_TRACE(range.what);
    const std::vector<float> inputs = range.inputs();
    ExpectBatchesEqualScalar(inputs);
    // The same inputs moved by one to three places, so that each takes the other lanes.
    for (int shift = 1; shift < 4 && inputs.size() < 100000; ++shift) {
      ExpectBatchesEqualScalar(std::vector<float>(inputs.begin() + shift, inputs.end()));
    }
  }
}

// The render threads run with denormals flushed and read as zero; the vector lanes must follow
// the same mode as the scalar routine there.
TEST(FloatCosMany, BatchesEqualTheScalarCosineWithDenormalsFlushed) {
  if (!ProcessorHasFma()) GTEST_SKIP() << "no FMA: only the portable set runs here";
  const ScopedFlushToZero flushToZero;
  std::vector<float> inputs;
  AddRun(inputs, 0.0f, 4096);
  AddRun(inputs, FromBits(0x007ff000), 8192);
  AddAround(inputs, 0x1p-12f, 1 << 12);
  AddAround(inputs, 0x1.921fb6p+0f, 1 << 14);  // cosines near zero
  AddAround(inputs, 0x1.2d97c8p+2f, 1 << 14);
  ExpectBatchesEqualScalar(inputs);
}

// Batches of every length up to a few vectors, from every alignment: the tail after the last
// whole vector, and nothing written past the count.
TEST(FloatCosMany, BatchesOfEveryLengthWriteExactlyTheirCount) {
  if (!ProcessorHasFma()) GTEST_SKIP() << "no FMA: only the portable set runs here";
  std::vector<float> inputs;
  for (int i = 0; i < 24; ++i) inputs.push_back(0.37f * static_cast<float>(i) - 1.1f);
  inputs[5] = 500.0f;
  for (const NamedSet& s : FmaSets()) {
    for (int offset = 0; offset < 4; ++offset) {
      for (int count = 0; count + offset <= 20; ++count) {
        std::vector<float> out(24, -7.0f);
        s.set->cosMany(inputs.data() + offset, out.data() + offset, count);
        for (int i = 0; i < 24; ++i) {
          const bool inside = i >= offset && i < offset + count;
          const float expected = inside ? ScalarCos(inputs[static_cast<std::size_t>(i)]) : -7.0f;
          ASSERT_EQ(Bits(out[static_cast<std::size_t>(i)]), Bits(expected))
              << s.name << ", offset " << offset << ", count " << count << ", element " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zek
