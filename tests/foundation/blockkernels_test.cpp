// The block kernels of base/blockkernels.h: the AVX2 set gives the baseline set's floats bit for
// bit, over whole vectors and the frames after them, and both do each frame's operations in the
// order the kernel table states; ZEK_BASELINE_CPU keeps the baseline set (and the float kernels
// that emulate the fused multiply-add).
#include "base/blockkernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/cpufeatures.h"
#include "base/floatmath.h"

namespace zek {
namespace {

// Runs inside one shared buffer, as the echo reads them from its ring: overlapping, at any offset.
struct TapFixture {
  // Every run points into ring, so runs can overlap, as taps reading one echo ring do.
  std::vector<float> ring;
  std::vector<const float*> runs;
  std::vector<float> weights;
  std::vector<float> startSums;

  // Each fixture is seeded, so a failing frame and tap count reproduces exactly.
  TapFixture(int taps, int frames, unsigned seed) : ring(4096), startSums(static_cast<std::size_t>(frames)) {
    std::mt19937 random(seed);
    // Values over many binades, of both signs, so that any other order of the additions rounds
    // differently somewhere.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-4, 4);
    // ldexp scales a value in -1..1 by two to a power from -4 to 4, spreading magnitudes over
    // eight binades.
    auto value = [&] { return std::ldexp(unit(random), exponent(random)); };
    for (float& x : ring) x = value();
    // The largest offset is ring.size() - frames, so every run of `frames` floats stays inside the
    // ring.
    std::uniform_int_distribution<int> offset(0, static_cast<int>(ring.size()) - frames);
    for (int j = 0; j < taps; ++j) {
      runs.push_back(ring.data() + offset(random));
      weights.push_back(value());
    }
    for (float& x : startSums) x = value();
    // Frame 0 starts from negative zero, whose sign the bit-for-bit comparison can see.
    if (frames > 0) startSums[0] = -0.0f;
  }
};

// The documented sum for one frame, written out.
float ExpectedFrame(const TapFixture& f, int groups, int singles, int i) {
  float sum = f.startSums[static_cast<std::size_t>(i)];
  for (int g = 0; g < groups; ++g) {
    const float* const* r = &f.runs[static_cast<std::size_t>(4 * g)];
    const float* w = &f.weights[static_cast<std::size_t>(4 * g)];
    const float group = ((r[0][i] * w[0] + r[1][i] * w[1]) + r[2][i] * w[2]) + r[3][i] * w[3];
    sum = sum + group;
  }
  for (int j = 4 * groups; j < 4 * groups + singles; ++j) {
    sum = sum + f.runs[static_cast<std::size_t>(j)][i] * f.weights[static_cast<std::size_t>(j)];
  }
  return sum;
}

// Both kernels add into one copy of startSums: addTapGroups takes the first 4 * groups runs, and
// addTaps takes the remaining singles.
std::vector<float> RunKernels(const BlockKernelSet& set, const TapFixture& f, int groups, int singles, int frames) {
  std::vector<float> sums = f.startSums;
  set.addTapGroups(f.runs.data(), f.weights.data(), groups, frames, sums.data());
  set.addTaps(f.runs.data() + 4 * groups, f.weights.data() + 4 * groups, singles, frames, sums.data());
  return sums;
}

TEST(BlockKernels, EverySetSumsEachFrameInTheTableOrderForAnyTapAndFrameCount) {
  std::vector<const BlockKernelSet*> sets = {&kBaselineBlockKernels};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2BlockKernels);
  // Frame counts below, at and around whole vectors of eight and the 128-frame pass; tap counts
  // with every remainder after the groups of four.
  for (const int frames : {0, 1, 5, 7, 8, 9, 31, 32, 33, 100, 127, 128, 129, 300}) {
    for (const int taps : {1, 3, 4, 5, 16, 17, 18, 19, 255, 256}) {
      SCOPED_TRACE(testing::Message() << frames << " frames, " << taps << " taps");
      // The seed is distinct for each pair: 100 frames and 17 taps give 100017, then 4 groups and
      // 1 single.
      const TapFixture f(taps, frames, static_cast<unsigned>(frames * 1000 + taps));
      const int groups = taps / 4;
      const int singles = taps % 4;
      for (const BlockKernelSet* set : sets) {
        const std::vector<float> sums = RunKernels(*set, f, groups, singles, frames);
        for (int i = 0; i < frames; ++i) {
          // Comparing bit patterns makes a one-ulp difference, a NaN or a flipped zero sign fail,
          // where a float comparison would let some through.
          ASSERT_EQ(std::bit_cast<std::uint32_t>(sums[static_cast<std::size_t>(i)]),
                    std::bit_cast<std::uint32_t>(ExpectedFrame(f, groups, singles, i)))
              << (set == &kAvx2BlockKernels ? "AVX2" : "baseline") << " set, frame " << i;
        }
      }
    }
  }
}

// Here each group holds one to four taps; its products are summed in order from the first, and the
// group joins the running sum as one addition.
TEST(BlockKernels, EverySetSumsGroupsOfOneToFourRunsEachAsOneAdditionInTheirOrder) {
  std::vector<const BlockKernelSet*> sets = {&kBaselineBlockKernels};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2BlockKernels);
  for (const int frames : {1, 7, 8, 9, 100, 128}) {
    for (const int groups : {1, 2, 5, 64}) {
      SCOPED_TRACE(testing::Message() << frames << " frames, " << groups << " groups");
      std::mt19937 random(static_cast<unsigned>(frames * 100 + groups));
      std::uniform_int_distribution<int> size(1, 4);
      std::vector<std::uint8_t> sizes(static_cast<std::size_t>(groups));
      int taps = 0;
      // taps is the sum of the group sizes, so the fixture makes exactly as many runs as the
      // groups use.
      for (std::uint8_t& s : sizes) taps += s = static_cast<std::uint8_t>(size(random));
      const TapFixture f(taps, frames, static_cast<unsigned>(taps));
      for (const BlockKernelSet* set : sets) {
        std::vector<float> sums = f.startSums;
        set->addSizedTapGroups(f.runs.data(), f.weights.data(), sizes.data(), groups, frames, sums.data());
        for (int i = 0; i < frames; ++i) {
          float expected = f.startSums[static_cast<std::size_t>(i)];
          std::size_t j = 0;
          for (const std::uint8_t s : sizes) {
            float group = f.runs[j][i] * f.weights[j];
            for (std::size_t t = 1; t < s; ++t) group = group + f.runs[j + t][i] * f.weights[j + t];
            expected = expected + group;
            j += s;
          }
          ASSERT_EQ(std::bit_cast<std::uint32_t>(sums[static_cast<std::size_t>(i)]), std::bit_cast<std::uint32_t>(expected))
              << (set == &kAvx2BlockKernels ? "AVX2" : "baseline") << " set, frame " << i;
        }
      }
    }
  }
}

TEST(BlockKernels, EverySetPointsEachTapsRunWhereItStartsInTheRing) {
  std::vector<const BlockKernelSet*> sets = {&kBaselineBlockKernels};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2BlockKernels);
  std::vector<float> ring(1024);
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> delay(0, 5000);
  for (const int taps : {1, 7, 8, 9, 256}) {
    std::vector<std::int32_t> delays(static_cast<std::size_t>(taps));
    for (std::int32_t& d : delays) d = delay(random);
    // first covers both ends of the ring and a point just past its start.
    for (const std::int32_t first : {0, 5, 1023}) {
      for (const BlockKernelSet* set : sets) {
        std::vector<const float*> runs(static_cast<std::size_t>(taps));
        // Each run starts at (first - delay) masked with 1023, which wraps inside the 1024-float
        // ring: first 5 and delay 10 give -5 & 1023 = 1019.
        set->ringRuns(ring.data(), first, 1023, delays.data(), taps, runs.data());
        for (int j = 0; j < taps; ++j) {
          ASSERT_EQ(runs[static_cast<std::size_t>(j)], ring.data() + ((first - delays[static_cast<std::size_t>(j)]) & 1023))
              << (set == &kAvx2BlockKernels ? "AVX2" : "baseline") << " set, tap " << j << " of " << taps;
        }
      }
    }
  }
}

TEST(BlockKernels, EverySetAveragesEachFrameWithTheOneBeforeThenScales) {
  std::vector<const BlockKernelSet*> sets = {&kBaselineBlockKernels};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2BlockKernels);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (const int frames : {0, 1, 2, 8, 9, 16, 17, 127, 128}) {
    // A level whose product with a pair sum rounds, and subnormal inputs, where halving rounds too.
    for (const float level : {0.7f, 1e-38f}) {
      SCOPED_TRACE(testing::Message() << frames << " frames, level " << level);
      std::vector<float> in(static_cast<std::size_t>(frames));
      for (float& x : in) x = unit(random);
      const float before = unit(random);
      for (const BlockKernelSet* set : sets) {
        // The output is prefilled with 123 so a frame the kernel skips cannot pass as zero.
        std::vector<float> out(in.size(), 123.0f);
        set->scaledPairAverages(in.data(), before, level, frames, out.data());
        for (int i = 0; i < frames; ++i) {
          const float previous = i == 0 ? before : in[static_cast<std::size_t>(i - 1)];
          // The pair is added first, then scaled by the level, then halved; the kernels must keep
          // that order.
          const float expected = ((in[static_cast<std::size_t>(i)] + previous) * level) * 0.5f;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[static_cast<std::size_t>(i)]), std::bit_cast<std::uint32_t>(expected))
              << (set == &kAvx2BlockKernels ? "AVX2" : "baseline") << " set, frame " << i;
        }
      }
    }
  }
}

// On the POSIX path an empty value unsets ZEK_BASELINE_CPU instead of setting it to an empty
// string.
void SetBaselineVariable(const char* value) {
#if defined(_WIN32)
  _putenv_s("ZEK_BASELINE_CPU", value);
#else
  if (value[0] == '\0') {
    unsetenv("ZEK_BASELINE_CPU");
  } else {
    setenv("ZEK_BASELINE_CPU", value, 1);
  }
#endif
}

TEST(BlockKernels, TheProcessorsSetIsInUseUnlessTheEnvironmentAsksForTheBaseline) {
  const BlockKernelSet* processors = ProcessorHasAvx2() ? &kAvx2BlockKernels : &kBaselineBlockKernels;
  // Without FMA the portable float kernels are expected; with FMA they are the AVX2 variant if
  // AVX2 is present, and the plain FMA set otherwise.
  const FloatKernelSet* processorsFloat = !ProcessorHasFma()   ? &kPortableFloatKernels
                                         : ProcessorHasAvx2() ? &kFmaAvx2FloatKernels
                                                              : &kFmaFloatKernels;
  // BlockKernels() is checked only when the test run itself did not force the baseline, and only
  // before this test changes the environment.
  if (!BaselineCpuForced()) {
    EXPECT_EQ(&BlockKernels(), processors);
  }
  struct Case {
    const char* value;
    bool baseline;
  };
  // "1" and "yes" force the baseline, while "0" and "" do not; the last case leaves the variable
  // unset for later tests.
  for (const Case c : {Case{"1", true}, Case{"yes", true}, Case{"0", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value);
    SetBaselineVariable(c.value);
    EXPECT_EQ(BaselineCpuForced(), c.baseline);
    // ChosenBlockKernels and ChosenFloatKernels are read after each change of the variable, so
    // they must follow the environment as it is now.
    EXPECT_EQ(&ChosenBlockKernels(), c.baseline ? &kBaselineBlockKernels : processors);
    EXPECT_EQ(&ChosenFloatKernels(), c.baseline ? &kPortableFloatKernels : processorsFloat);
  }
}

}  // namespace
}  // namespace zek
