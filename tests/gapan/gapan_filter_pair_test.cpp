// The filters run on both channels of a block in one loop: each channel's outputs and state must
// keep the bits of that channel filtered alone, whether both channels move, one of them rests
// (and takes the shortcut) while the other moves, or both rest, or both are twins filtered once
// (and differ only in a zero's sign, or in one frame or the state); with zeros of either sign
// and with values below the normal range, flushed or not. The high-pass and the low-pass taken
// in one loop must keep the bits of the two stages run one after the other.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "effects/gapan/gapanstages.h"

namespace zek {
namespace {

constexpr int kBlock = 128;

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

enum class Signal { Noise, Silence, NegativeZeros, Tiny, Level, NoiseLastFrameOff };

// One channel's block and the state it starts from.
struct Channel {
  Signal signal;
  float stateA;  // hpOut / filterPos
  float stateB;  // hpPrevIn / filterVel
};

std::vector<float> MakeBlock(Signal signal, std::uint32_t seed) {
  std::minstd_rand generator(seed);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> block(kBlock);
  for (float& x : block) {
    switch (signal) {
      case Signal::Noise: x = noise(generator); break;
      case Signal::Silence: x = 0.0f; break;
      case Signal::NegativeZeros: x = -0.0f; break;
      case Signal::Tiny: x = noise(generator) * 1e-39f; break;  // below the normal range
      case Signal::Level: x = 0.25f; break;
      case Signal::NoiseLastFrameOff: x = noise(generator); break;
    }
  }
  if (signal == Signal::NoiseLastFrameOff) block.back() = 0.5f;
  return block;
}

struct PairCase {
  const char* name;
  Channel left;
  Channel right;
  bool flushDenormals;  // as the render callback sets it
  bool twinSeed = false;  // both channels' noise from one seed: the same samples
};

void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

const PairCase kPairCases[] = {
    {"both channels moving", {Signal::Noise, 0.0f, 0.0f}, {Signal::Noise, 0.3f, -0.2f}, false},
    {"left at rest, right moving", {Signal::Silence, 0.0f, 0.0f}, {Signal::Noise, 0.0f, 0.0f}, false},
    {"left moving, right at rest", {Signal::Noise, 0.1f, 0.0f}, {Signal::Silence, 0.0f, 0.0f}, false},
    {"both on the small-value floor", {Signal::Silence, 0.0001f, 0.0f}, {Signal::Silence, -0.0001f, 0.0f}, false},
    {"both decaying in silence", {Signal::Silence, 0.5f, 0.0f}, {Signal::Silence, -0.25f, 0.0f}, false},
    {"negative zeros after a sound", {Signal::NegativeZeros, 0.2f, 0.1f}, {Signal::NegativeZeros, -0.0f, -0.0f}, false},
    {"a held level on one side", {Signal::Level, 0.25f, 0.25f}, {Signal::Noise, 0.25f, 0.0f}, false},
    {"values below the normal range", {Signal::Tiny, 0.0f, 0.0f}, {Signal::Tiny, 1e-39f, -1e-39f}, false},
    {"values below the normal range, flushed", {Signal::Tiny, 0.0f, 0.0f}, {Signal::Tiny, 1e-39f, -1e-39f}, true},
    {"noise, flushed", {Signal::Noise, 0.0f, 0.0f}, {Signal::Silence, 0.5f, 0.0f}, true},
    {"twin channels", {Signal::Noise, 0.1f, 0.2f}, {Signal::Noise, 0.1f, 0.2f}, false, true},
    {"twin channels decaying in silence", {Signal::Silence, 0.3f, 0.0f}, {Signal::Silence, 0.3f, 0.0f}, false},
    {"twin channels at rest", {Signal::Silence, 0.0001f, 0.0f}, {Signal::Silence, 0.0001f, 0.0f}, false},
    {"twins but for the sign of a zero in the state", {Signal::Silence, 0.0f, -0.0f}, {Signal::Silence, 0.0f, 0.0f},
     false},
    {"twins but for the sign of the zeros", {Signal::Silence, 0.2f, 0.0f}, {Signal::NegativeZeros, 0.2f, 0.0f}, false},
    {"twins but for the last frame", {Signal::Noise, 0.0f, 0.0f}, {Signal::NoiseLastFrameOff, 0.0f, 0.0f}, false, true},
    {"twins but for the state", {Signal::Noise, 0.1f, 0.0f}, {Signal::Noise, 0.1f, 1e-7f}, false, true},
    {"twin tiny values, flushed", {Signal::Tiny, 1e-39f, 0.0f}, {Signal::Tiny, 1e-39f, 0.0f}, true, true},
};

class FilterPair : public testing::TestWithParam<PairCase> {};

// Sets flush-to-zero and denormals-are-zero while it lives, when asked to.
class FlushScope {
 public:
  explicit FlushScope(bool flush) : saved_(_mm_getcsr()) {
    if (flush) _mm_setcsr(saved_ | 0x8040u);
  }
  ~FlushScope() { _mm_setcsr(saved_); }
  FlushScope(const FlushScope&) = delete;
  FlushScope& operator=(const FlushScope&) = delete;

 private:
  unsigned saved_;
};

// Three blocks through the pair filter and through each channel's own filter, from the case's
// states: outputs and states must have the same bits. A state brought to rest by one block
// takes the shortcut in the next.
template <typename State, typename Pair, typename Alone>
void ExpectPairAsAlone(const PairCase& c, const std::vector<float>& left, const std::vector<float>& right,
                       const std::string& what, Pair pair, Alone alone) {
  State pairL{c.left.stateA, c.left.stateB};
  State pairR{c.right.stateA, c.right.stateB};
  State aloneL = pairL;
  State aloneR = pairR;
  for (int block = 0; block < 3; ++block) {
    std::vector<float> l = left;
    std::vector<float> r = right;
    std::vector<float> expectedL = left;
    std::vector<float> expectedR = right;
    pair(l.data(), r.data(), pairL, pairR);
    alone(expectedL.data(), aloneL);
    alone(expectedR.data(), aloneR);
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_EQ(Bits(l[i]), Bits(expectedL[i])) << what << " block " << block << " left " << i;
      ASSERT_EQ(Bits(r[i]), Bits(expectedR[i])) << what << " block " << block << " right " << i;
    }
    ASSERT_EQ(std::bit_cast<std::uint64_t>(pairL), std::bit_cast<std::uint64_t>(aloneL)) << what << " left state";
    ASSERT_EQ(std::bit_cast<std::uint64_t>(pairR), std::bit_cast<std::uint64_t>(aloneR)) << what << " right state";
  }
}

TEST_P(FilterPair, EachChannelKeepsTheBitsOfItsOwnFilter) {
  const PairCase& c = GetParam();
  const FlushScope flush(c.flushDenormals);
  const std::vector<float> left = MakeBlock(c.left.signal, 1);
  const std::vector<float> right = MakeBlock(c.right.signal, c.twinSeed ? 1 : 2);
  for (const float highpass : {0.03f, 0.7f}) {
    const float k = 0.5f * (highpass * highpass);
    ExpectPairAsAlone<HighPassState>(
        c, left, right, "high-pass " + std::to_string(highpass),
        [&](float* l, float* r, HighPassState& sl, HighPassState& sr) { HighPassPair(l, r, kBlock, k, sl, sr); },
        [&](float* x, HighPassState& s) { HighPass(x, kBlock, k, s); });
  }
  for (const float filter : {0.15f, 0.9f}) {
    const LowPassCoefficients coefficients = MakeLowPass(filter, 0.3f);
    ExpectPairAsAlone<LowPassState>(
        c, left, right, "low-pass " + std::to_string(filter),
        [&](float* l, float* r, LowPassState& sl, LowPassState& sr) {
          LowPassPair(l, r, kBlock, coefficients, sl, sr);
        },
        [&](float* x, LowPassState& s) { LowPass(x, kBlock, coefficients, s); });
  }
}

// The high-pass and the low-pass in one loop (both stages on) against each channel through the
// two stages alone, over three blocks; the low-pass states start from the case's states too, or
// (`lowTwinsDiffer`) differ between twin channels where the high-pass states agree.
TEST_P(FilterPair, HighAndLowPassInOneLoopKeepEachChannelsBitsOfTheTwoStages) {
  const PairCase& c = GetParam();
  const FlushScope flush(c.flushDenormals);
  const std::vector<float> left = MakeBlock(c.left.signal, 1);
  const std::vector<float> right = MakeBlock(c.right.signal, c.twinSeed ? 1 : 2);
  const float k = 0.5f * (0.4f * 0.4f);
  const LowPassCoefficients coefficients = MakeLowPass(0.6f, 0.9f);
  for (const bool lowTwinsDiffer : {false, true}) {
    HighPassState high[2] = {{c.left.stateA, c.left.stateB}, {c.right.stateA, c.right.stateB}};
    LowPassState low[2] = {{c.left.stateA, c.left.stateB}, {c.right.stateA, c.right.stateB}};
    if (lowTwinsDiffer) low[1].filterVel = std::nextafter(low[1].filterVel, 1.0f);
    HighPassState highAlone[2] = {high[0], high[1]};
    LowPassState lowAlone[2] = {low[0], low[1]};
    const std::string what = lowTwinsDiffer ? "low-pass states apart" : "case states";
    for (int block = 0; block < 3; ++block) {
      std::vector<float> samples[2] = {left, right};
      std::vector<float> expected[2] = {left, right};
      HighLowPassPair(samples[0].data(), samples[1].data(), kBlock, k, coefficients, high, low);
      for (int side = 0; side < 2; ++side) {
        HighPass(expected[side].data(), kBlock, k, highAlone[side]);
        LowPass(expected[side].data(), kBlock, coefficients, lowAlone[side]);
        for (int i = 0; i < kBlock; ++i) {
          ASSERT_EQ(Bits(samples[side][i]), Bits(expected[side][i])) << what << " block " << block << " side " << side
                                                                     << " frame " << i;
        }
        ASSERT_EQ(std::bit_cast<std::uint64_t>(high[side]), std::bit_cast<std::uint64_t>(highAlone[side]))
            << what << " high-pass state, side " << side;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(low[side]), std::bit_cast<std::uint64_t>(lowAlone[side]))
            << what << " low-pass state, side " << side;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterPair, testing::ValuesIn(kPairCases));

}  // namespace
}  // namespace zek
