// The vibrato's cosines read ahead in batches: a run of frames must get the cosines of the phases
// its own rate gives, also when the batch in store was filled under another rate whose next
// phase happens to be the same, and a batch in store may be read on only under its own rate; a
// batch kept for an instrument's voices serves only a voice at the same phase under the same rate.
#include "instruments/common/pitchmotion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/floatmath.h"

namespace zek {
namespace {

constexpr int kRunFrames = 16;

// A start phase where the two rates reach the same next phase but part within a run.
bool RatesMeetThenPart(const PitchMotion& a, const PitchMotion& b, float phase) {
  if (!(a.NextVibratoPhase(phase) == b.NextVibratoPhase(phase))) return false;
  float pa = phase;
  float pb = phase;
  for (int i = 0; i < kRunFrames; ++i) {
    pa = a.NextVibratoPhase(pa);
    pb = b.NextVibratoPhase(pb);
    if (!(pa == pb)) return true;
  }
  return false;
}

// Two vibrato rates under half a step of the phases near 6 apart, and a start phase where they
// reach the same next phase but part within a run.
class VibratoBatches : public testing::Test {
 protected:
  void SetUp() override {
    before.vibRadiansPerFrame = 1.0e-4f;
    after = before;
    after.vibRadiansPerFrame = 1.0e-4f + 1.0e-7f;
    while (!RatesMeetThenPart(before, after, phase)) phase = std::nextafter(phase, 7.0f);
  }
  PitchMotion before;
  PitchMotion after;
  float phase = 6.0f;
};

TEST_F(VibratoBatches, ARunAfterTheRateMovedTakesThePhasesOfItsOwnRate) {

  VibratoCosines cosines;
  cosines.At(phase, before);  // a frame at `phase` under the old rate fills a batch from it
  float last = 0.0f;
  const float* got = cosines.Ahead(phase, after, kRunFrames, last);
  float expected = phase;
  for (int i = 0; i < kRunFrames; ++i) {
    expected = after.NextVibratoPhase(expected);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(FloatCos(expected))) << "frame " << i;
  }
  EXPECT_EQ(last, expected);
}

TEST_F(VibratoBatches, AStoredBatchIsReadOnToItsEndOnlyUnderTheRateThatFilledIt) {

  struct Case {
    const char* name;
    const PitchMotion& run;  // the motion of the frames that read the stored batch
    int vouched;             // entries the batch is read on for
  };
  const Case cases[] = {{"same rate", before, VibratoCosines::kBatch - 1}, {"rate moved", after, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VibratoCosines cosines;
    cosines.At(phase, before);  // fills a batch from `phase` under the old rate, takes its first
    const float next = c.run.NextVibratoPhase(phase);  // the same under both rates
    const float* phases = nullptr;
    const float* values = nullptr;
    const int n = cosines.BatchFrom(next, c.run, phases, values);
    EXPECT_EQ(n, c.vouched);
    float expected = next;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(phases[i], expected) << "entry " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(FloatCos(expected)))
          << "entry " << i;
      expected = c.run.NextVibratoPhase(expected);
    }
  }
}

TEST_F(VibratoBatches, AKeptBatchServesOnlyTheSamePhaseUnderTheSameRate) {

  struct Case {
    const char* name;
    float start;             // where the second voice's batch starts
    const PitchMotion& run;  // under which motion
  };
  const Case cases[] = {{"same phase and rate", phase, before},
                        {"same phase, another rate", phase, after},
                        {"the next phase, same rate", before.NextVibratoPhase(phase), before},
                        {"-0 against +0", -0.0f, before}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VibratoBatchMemo memo;
    VibratoCosines first;
    VibratoCosines second;
    first.ShareBatches(&memo);
    second.ShareBatches(&memo);
    first.At(phase, before);  // keeps batches from `phase` and from +0 under the old rate
    first.At(0.0f, before);
    const float* phases = nullptr;
    const float* values = nullptr;
    const int n = second.BatchFrom(c.start, c.run, phases, values);  // a new batch from c.start
    ASSERT_EQ(n, VibratoCosines::kBatch);
    float expected = c.start;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(phases[i]), std::bit_cast<std::uint32_t>(expected)) << "entry " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(FloatCos(expected)))
          << "entry " << i;
      expected = c.run.NextVibratoPhase(expected);
    }
  }
}

}  // namespace
}  // namespace zek
