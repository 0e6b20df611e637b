// The protobass envelope bends kept by note age: whatever order voices ask in, every bend is
// the float FloatPow gives its level.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "base/floatmath.h"
#include "instruments/protobass/protobassbends.h"

namespace zek {
namespace {

struct Ask {
  std::int32_t firstAge;
  int count;
  float decaySquared;
  float exponent;
};

TEST(ProtobassBends, EveryAskGivesThePowersOfItsLevelsInAnyOrder) {
  constexpr std::int32_t kEnd = ProtobassBends::kAges;
  std::vector<Ask> asks = {
      {1, 64, 0.25f, 1.7f},     // a note's start: kept
      {65, 64, 0.25f, 1.7f},    // the same note on: kept next
      {1, 68, 0.25f, 1.7f},     // a later note: copied, whole vectors beyond the ask
      {130, 64, 0.25f, 1.7f},   // one age ahead of what is kept: only worked out
      {129, 64, 0.25f, 1.7f},   // from the next age on: kept
      {300, 64, 0.25f, 1.7f},   // further ahead: only worked out
      {120, 100, 0.25f, 1.7f},  // overlapping the kept end
      {1, 64, 0.3f, 1.7f},      // the decay moved: kept afresh
      {1, 64, 0.3f, 0.9f},      // the curve moved
      {65, 64, 0.25f, 1.7f},    // back to the first knobs, mid-note: kept afresh from age 1 only
  };
  // A long note under the last knobs, on across the last kept age and beyond it.
  for (std::int32_t age = 65; age <= kEnd + 64; age += 64) asks.push_back({age, 64, 0.3f, 0.9f});
  ProtobassBends kept;
  for (const Ask& ask : asks) {
    std::vector<float> levels(static_cast<std::size_t>(ask.count));
    for (int j = 0; j < ask.count; ++j) {
      levels[static_cast<std::size_t>(j)] =
          std::min(1.0f, ask.decaySquared * static_cast<float>(ask.firstAge + j) * 0.001f);
    }
    std::vector<float> bends(levels.size(), -1.0f);
    kept.Fill(ask.firstAge, ask.decaySquared, ask.exponent, levels.data(), ask.count, bends.data());
    for (std::size_t j = 0; j < levels.size(); ++j) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bends[j]), std::bit_cast<std::uint32_t>(FloatPow(levels[j], ask.exponent)))
          << "ask from age " << ask.firstAge << ", frame " << j;
    }
  }
}

}  // namespace
}  // namespace zek
