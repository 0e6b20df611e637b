// The batched power and exponential of every kernel set give, input for input, the float of its
// scalar function. Powers: over the envelope's range (0, 1] with the exponents a knob can make,
// across the subintervals of the logarithm's table, near overflow and underflow, and for the
// special inputs (zero, negative, subnormal, infinite, NaN x; zero, negative, infinite, NaN y).
// Exponentials: densely over the decays' range [-88, 0], across the rounding to the table's
// steps, at the edges of the vector's range and for the special inputs. Each at every tail
// length and in every lane of a vector.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/cpufeatures.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct NamedSet {
  const char* name;
  const FloatKernelSet* set;
};

std::vector<NamedSet> Sets() {
  std::vector<NamedSet> sets = {{"portable", &kPortableFloatKernels}};
  if (ProcessorHasFma()) sets.push_back({"fma", &kFmaFloatKernels});
  if (ProcessorHasFma() && ProcessorHasAvx2()) sets.push_back({"fma+avx2", &kFmaAvx2FloatKernels});
  return sets;
}

std::vector<float> Inputs() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> x;
  for (int k = 1; k <= 2000; ++k) x.push_back(static_cast<float>(k) * 0.0005f);  // the envelope's steps
  for (std::uint32_t b = 0x3f330000u - 40; b < 0x3f330000u + 40; ++b) x.push_back(std::bit_cast<float>(b));
  for (std::uint32_t b = 0x3f7fffe0u; b < 0x3f800020u; ++b) x.push_back(std::bit_cast<float>(b));
  for (float v : {1.0e-30f, 2.0e-30f, 3.0e-20f, 7.0f, 1.0e10f, 3.0e38f, 1.17549435e-38f, 1.0e-40f, 0.0f, -0.0f, -0.5f, -2.0f, kInf,
                  -kInf, std::numeric_limits<float>::quiet_NaN()}) {
    x.push_back(v);
  }
  x.push_back(0.25f);  // a count that leaves a tail after the last whole vector
  return x;
}

TEST(FloatPowMany, EveryLaneGivesTheScalarPower) {
  const std::vector<float> inputs = Inputs();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (const float y : {0.5f, 0.5003f, 3.5f, 768.5f, 1.0e-3f, 126.0f, 1.0f, 1.52f, 1.6f, -2.0f, -300.0f, 0.0f, -0.0f, kInf,
                        std::numeric_limits<float>::quiet_NaN()}) {
    for (const NamedSet& s : Sets()) {
      for (int offset = 0; offset < 4; ++offset) {
        const int count = static_cast<int>(inputs.size()) - offset;
        std::vector<float> got(inputs.size(), 12345.0f);
        s.set->powMany(inputs.data() + offset, y, got.data(), count);
        for (int i = 0; i < count; ++i) {
          const float x = inputs[static_cast<std::size_t>(i + offset)];
          ASSERT_EQ(Bits(got[static_cast<std::size_t>(i)]), Bits(s.set->pow(x, y)))
              << s.name << " powMany(" << std::hexfloat << x << ", " << y << ") at offset " << std::dec << offset;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

std::vector<float> ExpInputs() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> x;
  for (int k = 0; k <= 40000; ++k) x.push_back(-88.0f * static_cast<float>(k) / 40000.0f);  // decays
  for (int k = -2000; k <= 2000; ++k) x.push_back(static_cast<float>(k) * 0.0108304f);  // near multiples of ln2/32
  for (const float edge : {88.0f, -88.0f, 88.72283f, 88.72284f, -103.97207f, -103.97208f, -150.0f}) {
    for (int d = -3; d <= 3; ++d) {
      x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int64_t>(Bits(edge)) + d)));
    }
  }
  for (float v : {0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e-30f, 3.0e38f, -3.0e38f, kInf, -kInf,
                  std::numeric_limits<float>::quiet_NaN()}) {
    x.push_back(v);
  }
  x.push_back(-0.5f);  // a count that leaves a tail after the last whole vector
  return x;
}

TEST(FloatExpMany, EveryLaneGivesTheScalarExponential) {
  const std::vector<float> inputs = ExpInputs();
  for (const NamedSet& s : Sets()) {
    for (int offset = 0; offset < 4; ++offset) {
      const int count = static_cast<int>(inputs.size()) - offset;
      std::vector<float> got(inputs.size(), 12345.0f);
      s.set->expMany(inputs.data() + offset, got.data(), count);
      for (int i = 0; i < count; ++i) {
        const float x = inputs[static_cast<std::size_t>(i + offset)];
        ASSERT_EQ(Bits(got[static_cast<std::size_t>(i)]), Bits(s.set->exp(x)))
            << s.name << " expMany(" << std::hexfloat << x << ") at offset " << std::dec << offset;
      }
    }
  }
}

}  // namespace
}  // namespace zek
