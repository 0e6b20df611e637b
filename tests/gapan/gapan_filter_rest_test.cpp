// The filters' shortcut for a block that leaves them at rest: every output and the state keep
// the bits of the filters run frame by frame, whether the state is at rest, close to it or
// decaying, and whatever sign its zeros carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

#include "effects/gapan/gapanstages.h"

namespace zek {
namespace {

constexpr int kBlock = 128;

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

std::vector<float> PlainHighPass(std::vector<float> samples, float k, HighPassState& state) {
  for (float& x : samples) {
    float y = state.hpOut + x - state.hpPrevIn;
    state.hpPrevIn = x;
    y = SmallValueRule(y - k * y);
    state.hpOut = y;
    x = y;
  }
  return samples;
}

std::vector<float> PlainLowPass(std::vector<float> samples, const LowPassCoefficients& c, LowPassState& state) {
  float p = state.filterPos;
  float v = state.filterVel;
  for (float& x : samples) {
    v = v + c.rate * (x - (p + c.damping * v));
    v = v - c.loss * v;
    v = std::clamp(v, -5.0f, 5.0f);
    p = p + v;
    x = SmallValueRule(x + (p - x) * c.wet);
  }
  state.filterPos = p;
  state.filterVel = v;
  return samples;
}

struct RestCase {
  const char* name;
  float input;      // every frame of the block
  float lastFrame;  // the block's last frame, which may differ
  float stateA;     // hpOut / filterPos
  float stateB;     // hpPrevIn / filterVel
};

void PrintTo(const RestCase& c, std::ostream* out) { *out << c.name; }

const RestCase kRestCases[] = {
    {"silence at rest", 0.0f, 0.0f, 0.0f, 0.0f},
    {"silence on the small-value floor", 0.0f, 0.0f, 0.0001f, 0.0f},
    {"silence on the negative floor", 0.0f, 0.0f, -0.0001f, 0.0f},
    {"negative zeros after positive ones", -0.0f, -0.0f, 0.0f, 0.0f},
    {"positive zeros after negative ones", 0.0f, 0.0f, -0.0f, -0.0f},
    {"silence while decaying", 0.0f, 0.0f, 0.5f, 0.0f},
    {"silence just above the floor", 0.0f, 0.0f, 0.00010002f, 0.0f},
    {"a level held", 0.25f, 0.25f, 0.25f, 0.25f},
    {"a level the low-pass has settled on", 0.25f, 0.25f, 0.25f, 0.0f},
    {"a level after another", 0.25f, 0.25f, 0.0001f, 0.0f},
    {"a level that changes at the last frame", 0.0f, 1e-30f, 0.0001f, 0.0f},
};

class FilterRest : public testing::TestWithParam<RestCase> {};

TEST_P(FilterRest, KeepsTheBitsOfTheFrameByFrameFilters) {
  const RestCase& c = GetParam();
  std::vector<float> input(kBlock, c.input);
  input.back() = c.lastFrame;
  for (const float highpass : {0.03f, 0.7f}) {
    const float k = 0.5f * (highpass * highpass);
    HighPassState fast{c.stateA, c.stateB};
    HighPassState plain = fast;
    // Two blocks: the first may bring the state to rest, the second then starts from it.
    for (int block = 0; block < 2; ++block) {
      std::vector<float> samples = input;
      HighPass(samples.data(), kBlock, k, fast);
      const std::vector<float> expected = PlainHighPass(input, k, plain);
      for (int i = 0; i < kBlock; ++i) ASSERT_EQ(Bits(samples[i]), Bits(expected[i])) << highpass << " block " << block << " frame " << i;
      ASSERT_EQ(Bits(fast.hpOut), Bits(plain.hpOut));
      ASSERT_EQ(Bits(fast.hpPrevIn), Bits(plain.hpPrevIn));
    }
  }
  for (const float filter : {0.15f, 0.9f}) {
    const LowPassCoefficients coefficients = MakeLowPass(filter, 0.3f);
    LowPassState fast{c.stateA, c.stateB};
    LowPassState plain = fast;
    for (int block = 0; block < 2; ++block) {
      std::vector<float> samples = input;
      LowPass(samples.data(), kBlock, coefficients, fast);
      const std::vector<float> expected = PlainLowPass(input, coefficients, plain);
      for (int i = 0; i < kBlock; ++i) ASSERT_EQ(Bits(samples[i]), Bits(expected[i])) << filter << " block " << block << " frame " << i;
      ASSERT_EQ(Bits(fast.filterPos), Bits(plain.filterPos));
      ASSERT_EQ(Bits(fast.filterVel), Bits(plain.filterVel));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterRest, testing::ValuesIn(kRestCases));

}  // namespace
}  // namespace zek
