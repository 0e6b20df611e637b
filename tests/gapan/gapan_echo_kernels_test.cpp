// The echo gives the same samples, bit for bit, with the AVX2 block kernels as with the baseline
// ones: whole and partial passes, every remainder of taps after the groups of four, and runs of
// reads that cross from the ring's end into its mirrored head.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "base/blockkernels.h"
#include "base/cpufeatures.h"
#include "effects/gapan/echolivetaps.h"
#include "effects/gapan/gapanecho.h"

namespace zek {
namespace {

struct EchoCase {
  int taps;
  float echoTime;
  int framesPerCall;
  int totalFrames;
  bool mono;
};

constexpr float kLevel = 0.8f;

void BuildSeededTaps(GapanEcho& echo, const EchoCase& c) {
  float table[kEchoMaxTaps];
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (float& entry : table) entry = unit(random);
  echo.BuildTaps(table, c.echoTime, static_cast<float>(c.taps - 16) / 240.0f);
  EXPECT_EQ(echo.tapCount, c.taps);
}

// Output bits of both channels after feeding seeded noise through an echo in calls of
// `framesPerCall` frames, with the given kernel set in use.
std::vector<std::uint32_t> EchoBits(const EchoCase& c, const BlockKernelSet& kernels) {
  const BlockKernelSet& before = BlockKernels();
  UseBlockKernels(kernels);
  GapanEcho echo;
  echo.Allocate();
  BuildSeededTaps(echo, c);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> left(static_cast<std::size_t>(c.framesPerCall));
  std::vector<float> right(left.size());
  std::vector<std::uint32_t> bits;
  for (int done = 0; done < c.totalFrames; done += c.framesPerCall) {
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = sample(random);
      right[i] = c.mono ? left[i] : sample(random);
    }
    echo.Process(left.data(), right.data(), c.framesPerCall, c.mono, kLevel);
    for (std::size_t i = 0; i < left.size(); ++i) {
      bits.push_back(std::bit_cast<std::uint32_t>(left[i]));
      bits.push_back(std::bit_cast<std::uint32_t>(right[i]));
    }
  }
  UseBlockKernels(before);
  return bits;
}

// The same noise through the echo frame by frame over one plain ring per channel, each frame's
// taps summed in groups of four and then one by one.
std::vector<std::uint32_t> FrameByFrameBits(const EchoCase& c) {
  GapanEcho taps;
  BuildSeededTaps(taps, c);
  std::vector<float> ring[2] = {std::vector<float>(kEchoRingFrames, 0.0f), std::vector<float>(kEchoRingFrames, 0.0f)};
  float previous[2] = {0.0f, 0.0f};
  float offset[2] = {0.0f, 0.0f};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<std::uint32_t> bits;
  for (int i = 0; i < c.totalFrames; ++i) {
    float in[2];
    in[0] = sample(random);
    in[1] = sample(random);
    const std::int32_t w = i & kEchoRingMask;
    for (int ch = 0; ch < 2; ++ch) {
      ring[ch][w] = (in[ch] + previous[ch]) * kLevel * 0.5f;
      previous[ch] = in[ch];
      auto at = [&](int j) { return ring[ch][(w - taps.tapDelayFrames[j]) & kEchoRingMask] * taps.tapWeight[j]; };
      float sum = 0.0f;
      int j = 0;
      for (; j + 4 <= taps.tapCount; j += 4) sum += at(j) + at(j + 1) + at(j + 2) + at(j + 3);
      for (; j < taps.tapCount; ++j) sum += at(j);
      offset[ch] = offset[ch] + (sum - offset[ch]) * 0.001f;
      bits.push_back(std::bit_cast<std::uint32_t>(in[ch] + sum - offset[ch]));
    }
  }
  return bits;
}

TEST(GapanEchoKernels, EachKernelSetGivesTheFrameByFrameSamplesAcrossTheRingsEnd) {
  std::vector<const BlockKernelSet*> sets = {&kBaselineBlockKernels};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2BlockKernels);
  for (const EchoCase c : {EchoCase{19, 0.002f, 128, 66048, false}, EchoCase{22, 1.0f, 100, 65800, false}}) {
    SCOPED_TRACE(testing::Message() << c.taps << " taps, echoTime " << c.echoTime);
    const std::vector<std::uint32_t> expected = FrameByFrameBits(c);
    for (const BlockKernelSet* set : sets) {
      const std::vector<std::uint32_t> got = EchoBits(c, *set);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i]) << (set == &kAvx2BlockKernels ? "AVX2" : "baseline") << " set, "
                                       << (i % 2 ? "right" : "left") << " frame " << i / 2;
      }
    }
  }
}

TEST(GapanEchoKernels, Avx2AndBaselineKernelsGiveTheSameSamples) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  // echoTime 0.002 keeps every delay within 100..231 frames: reads cross the ring's end with
  // real signal once the writes have gone round (past 65536 frames). echoTime 1 reaches 65531
  // frames, leaving passes of 5 frames.
  for (const EchoCase c : {EchoCase{16, 0.0f, 128, 2048, false}, EchoCase{17, 0.002f, 129, 70000, false},
                           EchoCase{18, 0.01f, 7, 3000, true}, EchoCase{19, 0.3f, 100, 21000, false},
                           EchoCase{255, 0.002f, 333, 70000, false}, EchoCase{256, 1.0f, 128, 66000, false},
                           EchoCase{256, 0.002f, 128, 67000, true}}) {
    SCOPED_TRACE(testing::Message() << c.taps << " taps, echoTime " << c.echoTime << ", " << c.framesPerCall
                                    << " frames per call");
    const std::vector<std::uint32_t> baseline = EchoBits(c, kBaselineBlockKernels);
    const std::vector<std::uint32_t> avx2 = EchoBits(c, kAvx2BlockKernels);
    ASSERT_EQ(avx2.size(), baseline.size());
    for (std::size_t i = 0; i < baseline.size(); ++i) {
      ASSERT_EQ(avx2[i], baseline[i]) << (i % 2 ? "right" : "left") << " frame " << i / 2;
    }
    // The echo must have been heard, or the comparison proves nothing.
    EXPECT_NE(baseline[baseline.size() - 2], std::bit_cast<std::uint32_t>(0.0f));
  }
}

TEST(GapanEchoKernels, EachLiveTapSetReadsTheBitOfEachTapsChunk) {
  std::vector<const EchoLiveTapsKernelSet*> sets = {&kBaselineEchoLiveTaps};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2EchoLiveTaps);
  std::mt19937 random(11);
  for (const int count : {1, 7, 8, 19, 256}) {
    std::uint32_t bits[32];
    for (std::uint32_t& word : bits) word = static_cast<std::uint32_t>(random());
    std::vector<std::int32_t> offsets(256);
    // Offsets as the taps give them (floor(-delay / 64) for delays 100..65531), and beyond, so
    // that the chunk wraps at both ends of the map.
    std::uniform_int_distribution<std::int32_t> offset(-2048, 2048);
    for (std::int32_t& o : offsets) o = offset(random);
    for (const std::int32_t firstChunk : {0, 1, 511, 1022, 1023}) {
      for (const EchoLiveTapsKernelSet* set : sets) {
        std::uint8_t live[32] = {};
        set->liveTaps(offsets.data(), count, firstChunk, bits, live);
        for (int j = 0; j < count; ++j) {
          const std::int32_t chunk = (firstChunk + offsets[static_cast<std::size_t>(j)]) & 1023;
          const unsigned expected = bits[chunk >> 5] >> (chunk & 31) & 1u;
          ASSERT_EQ(live[j >> 3] >> (j & 7) & 1u, expected)
              << (set == &kAvx2EchoLiveTaps ? "AVX2" : "baseline") << " set, tap " << j << " of " << count
              << ", first chunk " << firstChunk;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zek
