// The gapan echo and tail: arrival times, the two-frame spread, tap tables, and the tail's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/gapan/gapan.h"

namespace zek {
namespace {

constexpr int kBlock = 128;

// Feeds `input` (mono) through the effect in 128-frame blocks; returns the left output.
std::vector<float> RunMono(Gapan& effect, const std::vector<float>& input) {
  std::vector<float> output(input.size());
  std::vector<float> left(kBlock);
  std::vector<float> right(kBlock);
  for (std::size_t start = 0; start < input.size(); start += kBlock) {
    // The input length must be a whole number of blocks, because each pass copies kBlock frames;
    // every caller sizes its input as a multiple of kBlock.
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), kBlock, left.begin());
    // Both channels carry the same samples and the block is flagged mono (true), so the left
    // output alone stands for the result.
    right = left;
    AudioBlock block{left.data(), right.data(), true, kBlock, false};
    effect.Process(block);
    std::copy_n(left.begin(), kBlock, output.begin() + static_cast<std::ptrdiff_t>(start));
  }
  return output;
}

// The echo stage frame by frame, as plainly as it can be written: the reference for the
// block-wise implementation (mono: left only).
std::vector<float> ReferenceEcho(const std::vector<float>& input, const GapanEcho& taps, float level) {
  std::vector<float> ring(kEchoRingFrames, 0.0f);
  std::vector<float> output(input.size());
  float prevIn = 0.0f;
  float offset = 0.0f;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The ring is written and read through kEchoRingMask, so indices wrap; a tap's delay reaches
    // back from the write position, and the subtraction wraps the same way.
    const std::int32_t w = static_cast<std::int32_t>(i) & kEchoRingMask;
    // Each ring entry is the mean of this frame and the previous one, scaled by the level: an
    // impulse lands as two halves on consecutive frames, which is the two-frame spread.
    ring[w] = (input[i] + prevIn) * level * 0.5f;
    prevIn = input[i];
    float sum = 0.0f;
    for (int j = 0; j < taps.tapCount; ++j) sum += ring[(w - taps.tapDelayFrames[j]) & kEchoRingMask] * taps.tapWeight[j];
    // A one-pole follower with rate 0.001 tracks the echo sum and is subtracted from the output,
    // so a constant offset in the echo fades away.
    offset = offset + (sum - offset) * 0.001f;
    output[i] = input[i] + sum - offset;
  }
  return output;
}

Gapan& EchoOn(Gapan& effect, float echoTime, float echoDensity) {
  effect.params.echo = 1.0f;
  effect.params.echoTime = echoTime;
  effect.params.echoDensity = echoDensity;
  effect.PrepareForAutomation();
  return effect;
}

TEST(GapanEcho, TapsOfOnePlaceReturnAnImpulseSpreadOverTwoFrames) {
  for (const float echoTime : {0.0f, 0.25f, 1.0f}) {
    SCOPED_TRACE(echoTime);
    Gapan effect;
    EchoOn(effect, echoTime, 0.0f);  // 16 taps
    for (float& entry : effect.params.echoTable) entry = 1.0f;
    // Taps lie 100 frames plus up to 65431 frames scaled by echoTime away; for echoTime 0.25,
    // 65431 × 0.25 = 16357.75 rounds to 16358, giving a delay of 16458.
    const int delay = 100 + static_cast<int>(std::lrint(65431.0f * echoTime));
    // Two spare blocks past the delay's block leave room for both halves of the echo and the
    // frames after it; for a delay of 16458 that is (128 + 2) × 128 = 16640 frames.
    std::vector<float> input(static_cast<std::size_t>((delay / kBlock + 2) * kBlock), 0.0f);
    input[0] = 1.0f;
    const std::vector<float> out = RunMono(effect, input);
    // 16 taps of weight 0.7 e^-3 x 200 / 80, each reading half the impulse on two frames.
    const float sum = 0.5f * 16.0f * (0.7f * std::exp(-3.0f) * 2.5f);
    for (int i = 1; i < delay; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // At the first echo frame the follower has moved 0.001 of the way to the sum, so the output is
    // sum − 0.001 × sum = 0.999 × sum.
    EXPECT_NEAR(out[delay], sum * 0.999f, 1e-6f);
    // The second half adds the same sum again while the follower takes another 0.001 step from its
    // previous value toward it.
    EXPECT_NEAR(out[delay + 1], sum - (sum * 0.001f + (sum - sum * 0.001f) * 0.001f), 1e-6f);
    // Once both halves have passed, the sum is zero and the output is just minus the follower,
    // hence negative.
    EXPECT_LT(out[delay + 2], 0.0f);  // only the slow follower remains
  }
}

TEST(GapanEcho, EchoesArriveBetween100And101PlusTheLongestDelayAsFrameByFrame) {
  for (const float echoTime : {0.3f, 1.0f}) {
    SCOPED_TRACE(echoTime);
    Gapan effect;
    EchoOn(effect, echoTime, 1.0f);  // 256 taps spread over the whole span
    // The +1 over the longest tap delay covers the second half of the two-frame spread.
    const int longest = 101 + static_cast<int>(std::lrint(65431.0f * echoTime));
    std::vector<float> input(static_cast<std::size_t>((longest / kBlock + 3) * kBlock), 0.0f);
    input[0] = 1.0f;
    const std::vector<float> out = RunMono(effect, input);
    // The reference reads the tap table the effect built in PrepareForAutomation, so any mismatch
    // comes from the block-wise path alone.
    const std::vector<float> expected = ReferenceEcho(input, effect.echo(), 1.0f);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-6f) << i;
    const GapanEcho& taps = effect.echo();
    const int first = *std::min_element(taps.tapDelayFrames, taps.tapDelayFrames + taps.tapCount);
    const int last = *std::max_element(taps.tapDelayFrames, taps.tapDelayFrames + taps.tapCount);
    EXPECT_GE(first, 100);
    EXPECT_LE(last + 1, longest);
    for (int i = 1; i < first; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[first], 0.0f);
    // After the last tap only the follower decays, by 0.999 per frame.
    for (std::size_t i = static_cast<std::size_t>(longest) + 1; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], out[i - 1] * 0.999f, 1e-7f) << i;
    }
  }
}

TEST(GapanEcho, StereoBlocksEchoEachChannelFromItsOwnRing) {
  Gapan effect;
  EchoOn(effect, 0.0f, 0.0f);
  for (float& entry : effect.params.echoTable) entry = 1.0f;
  std::vector<float> left(kBlock, 0.0f);
  std::vector<float> right(kBlock, 0.0f);
  left[0] = 1.0f;
  right[0] = -2.0f;
  AudioBlock block{left.data(), right.data(), false, kBlock, false};
  effect.Process(block);
  EXPECT_GT(left[100], 0.0f);
  // Each channel echoes through its own ring, so the right echo is the left echo scaled by the
  // right impulse: −2 against 1.
  EXPECT_FLOAT_EQ(right[100], -2.0f * left[100]);
  EXPECT_FALSE(block.mono);
}

TEST(GapanEcho, TapTablesStayInsideTheRingWhateverTheKnobsHold) {
  struct Case {
    float echoTime;
    float echoDensity;
    float entry;
    int taps;
  };
  // The expected counts fit 16 + 240 × density, with density held between 0 and 1 and NaN counted
  // as 0: density 0.5 gives 136, density 1 or 5 gives 256.
  for (const Case c : {Case{NAN, NAN, NAN, 16}, Case{5.0f, 5.0f, 7.0f, 256}, Case{-3.0f, -3.0f, -1.0f, 16},
                       Case{1.0f, 1.0f, 1.0f, 256}, Case{INFINITY, 0.5f, INFINITY, 136}, Case{1e30f, 1e-8f, 1e30f, 16}}) {
    SCOPED_TRACE(testing::Message() << c.echoTime << " " << c.echoDensity << " " << c.entry);
    float table[kEchoTableSize];
    for (float& entry : table) entry = c.entry;
    GapanEcho echo;
    echo.BuildTaps(table, c.echoTime, c.echoDensity);
    EXPECT_EQ(echo.tapCount, c.taps);
    for (int j = 0; j < echo.tapCount; ++j) {
      ASSERT_GE(echo.tapDelayFrames[j], 100);
      // 65531 is 100 + 65431, the longest delay that echoTime 1 can give.
      ASSERT_LE(echo.tapDelayFrames[j], 65531);
      ASSERT_TRUE(std::isfinite(echo.tapWeight[j]));
    }
  }
}

TEST(GapanEcho, TapTablesFollowEveryChangeOfTheTableAndKnobs) {
  struct Change {
    const char* what;
    int entry;  // -1: no table entry changes
    float value;
    float echoTime;
    float echoDensity;
  };
  float table[kEchoTableSize];
  for (int j = 0; j < kEchoTableSize; ++j) table[j] = static_cast<float>(j) / kEchoTableSize;
  GapanEcho echo;
  echo.BuildTaps(table, 0.5f, 0.5f);
  for (const Change c : {Change{"first place", 0, 0.9f, 0.5f, 0.5f}, Change{"first level", 255, 0.1f, 0.5f, 0.5f},
                         Change{"echoTime", -1, 0.0f, 0.25f, 0.5f}, Change{"echoDensity", -1, 0.0f, 0.25f, 1.0f},
                         Change{"an entry in the middle", 128, 0.3f, 0.25f, 1.0f},
                         Change{"nothing", -1, 0.0f, 0.25f, 1.0f}, Change{"echoTime to NaN", -1, 0.0f, NAN, 1.0f}}) {
    SCOPED_TRACE(c.what);
    if (c.entry >= 0) table[c.entry] = c.value;
    // Rebuilding the same object after each change must match a build from scratch, including a
    // rebuild where nothing changed.
    echo.BuildTaps(table, c.echoTime, c.echoDensity);
    GapanEcho fresh;
    fresh.BuildTaps(table, c.echoTime, c.echoDensity);
    ASSERT_EQ(echo.tapCount, fresh.tapCount);
    EXPECT_EQ(echo.longestDelayFrames, fresh.longestDelayFrames);
    for (int j = 0; j < fresh.tapCount; ++j) {
      ASSERT_EQ(echo.tapDelayFrames[j], fresh.tapDelayFrames[j]) << j;
      ASSERT_EQ(echo.tapWeight[j], fresh.tapWeight[j]) << j;
    }
  }
}

TEST(GapanEcho, WithoutRingsTheEchoStaysOffAndNothingIsAllocated) {
  Gapan effect;
  // Setting the knob directly skips PrepareForAutomation, so no rings exist and the block must
  // come back untouched.
  effect.params.echo = 1.0f;  // written by a knob the loader never announced
  std::vector<float> left(kBlock, 0.25f);
  std::vector<float> right(kBlock, 0.25f);
  AudioBlock block{left.data(), right.data(), true, kBlock, false};
  effect.Process(block);
  EXPECT_FALSE(effect.HasEchoRings());
  EXPECT_EQ(left, std::vector<float>(kBlock, 0.25f));
}

// Feeds one real block, then empty blocks until one stays empty; returns the lent blocks.
int TailBlocks(Gapan& effect) {
  std::vector<float> left(kBlock, 0.3f);
  std::vector<float> right(kBlock, 0.3f);
  AudioBlock real{left.data(), right.data(), true, kBlock, false};
  // A real block must report frames; after it, each empty block (null pointers, zero frames) is
  // either lent a mono block of kBlock frames while a tail remains, or left empty when the tail is
  // over.
  EXPECT_GT(effect.Process(real), 0);
  int lent = 0;
  // The guard stops an endless tail; reaching it returns −1, which no expectation accepts.
  for (int guard = 0; guard < 100000; ++guard) {
    AudioBlock empty{nullptr, nullptr, true, 0, false};
    if (effect.Process(empty) == 0) {
      EXPECT_EQ(empty.frames, 0);
      EXPECT_EQ(empty.left, nullptr);
      return lent;
    }
    EXPECT_EQ(empty.frames, kBlock);
    EXPECT_TRUE(empty.mono);
    ++lent;
  }
  return -1;
}

TEST(GapanTail, LastsAsLongAsTheEchoOrTheLowPassRingOut) {
  {
    Gapan effect;
    EchoOn(effect, 1.0f, 0.5f);
    // 65659 frames fill 512.96 blocks, so 513 lent blocks are needed.
    EXPECT_EQ(TailBlocks(effect), 513);  // 128 + 100 + 65431 frames
    // 513 × 128 = 65664, so the tail counter is expected to end five frames below zero at 65659 −
    // 65664 = −5.
    EXPECT_EQ(effect.tailFrames, 65659 - 513 * 128);
  }
  {
    Gapan effect;
    EchoOn(effect, 0.0f, 0.5f);
    // 228 frames span 1.78 blocks, rounded up to 2.
    EXPECT_EQ(TailBlocks(effect), 2);  // 128 + 100 frames
  }
  {
    Gapan effect;
    effect.params.filter = effect.filterTarget = 0.5f;
    // 1000 frames span 7.8 blocks, rounded up to 8.
    EXPECT_EQ(TailBlocks(effect), 8);  // 1000 frames of ring-out, whatever echoTime holds
  }
  {
    Gapan effect;
    effect.params.echoTime = 1.0f;
    // With the echo knob left off, a long echoTime adds no tail.
    EXPECT_EQ(TailBlocks(effect), 0);
  }
}

TEST(GapanTail, LentBlocksCarryTheEchoAndANewRealBlockRestartsTheTail) {
  Gapan effect;
  EchoOn(effect, 0.0f, 0.0f);
  for (float& entry : effect.params.echoTable) entry = 1.0f;
  std::vector<float> left(kBlock, 0.0f);
  std::vector<float> right(kBlock, 0.0f);
  left[100] = right[100] = 1.0f;  // echoed 100 frames later: in the lent block
  AudioBlock real{left.data(), right.data(), true, kBlock, false};
  effect.Process(real);
  AudioBlock empty{nullptr, nullptr, true, 0, false};
  effect.Process(empty);
  ASSERT_EQ(empty.frames, kBlock);
  // Frame 100 echoes 100 frames later at frame 200, which is frame 72 of the first lent block.
  EXPECT_GT(empty.left[72], 0.0f);
  EXPECT_EQ(empty.left[72], empty.right[72]);
  // A fresh real block restarts the tail, and the 228-frame echo tail then again takes two lent
  // blocks.
  EXPECT_EQ(TailBlocks(effect), 2);
}

}  // namespace
}  // namespace zek
