// The swave sample reads (instruments/swave/swavekernels.h): both builds give, frame by frame,
// the very float of the scalar read, over runs of frames as a voice reads them at speeds from
// well under one sample frame per output frame to beyond what a vector takes, starting at the
// sample's first frames, in its middle and running into its end; over single odd spans (past the
// end, empty, backwards, within -0s); and over samples shorter than the frames a vector reads at
// once.
#include "instruments/swave/swavekernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "instruments/swave/swavespan.h"
#include "support/kernelsets.h"

namespace zek {
namespace {

constexpr std::int32_t kSampleFrames = 200;

using KernelSetCase = test::KernelSetCase<SwaveKernelSet>;

std::vector<KernelSetCase> KernelSets() { return test::BaselineAndAvx2(kBaselineSwaveKernels, kAvx2SwaveKernels); }

// Values of both signs, runs of -0 and magnitudes far apart, so that the summing order and the
// sign of a zero show in the result.
std::vector<float> TestSample(std::int32_t n) {
  std::vector<float> sample(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k) {
    sample[k] = static_cast<float>(std::sin(0.7 * k) * (k % 5 == 0 ? 1.0e7 : 0.3));
  }
  for (std::int32_t k = 40; k < 60 && k < n; ++k) sample[k] = -0.0f;
  return sample;
}

// The spans of `frames` output frames as a voice reads them: fractions of the play position,
// which moves `step` sample frames a frame from `start`.
void AddRun(float start, float step, int frames, std::int32_t n, std::vector<float>& from, std::vector<float>& to) {
  float position = start;
  float fraction = position / static_cast<float>(n);
  for (int i = 0; i < frames; ++i) {
    position += step;
    from.push_back(fraction);
    fraction = position / static_cast<float>(n);
    to.push_back(fraction);
  }
}

void ExpectScalarReads(const std::vector<float>& from, const std::vector<float>& to, const std::vector<float>& sample) {
  const auto n = static_cast<std::int32_t>(sample.size());
  for (const KernelSetCase& set : KernelSets()) {
    std::vector<float> out(from.size(), 12345.0f);
    set.set->spans(from.data(), to.data(), sample.data(), n, static_cast<std::int32_t>(from.size()), out.data());
    for (std::size_t k = 0; k < from.size(); ++k) {
      const float want = ReadSpan(from[k], to[k], sample.data(), n);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(want))
          << set.name << ", frame " << k << " (" << from[k] << " to " << to[k] << "): " << out[k] << " instead of "
          << want;
    }
  }
}

TEST(SwaveKernelsTest, RunsOfFramesMatchTheScalarReadAtEverySpeed) {
  const std::vector<float> sample = TestSample(kSampleFrames);
  // Frame steps under one (interpolated), around one (interpolated or two frames), up to the
  // widest span a vector takes and beyond it.
  for (const float step : {0.2f, 0.5f, 0.9999f, 1.0f, 1.0001f, 1.5f, 2.0f, 3.4f, 6.9f, 7.5f, 12.0f}) {
    for (const float start : {0.0f, 37.3f, 52.0f, 150.0f}) {
      std::vector<float> from, to;
      // Into the sample's end: the runs stop where a voice would.
      const int frames = static_cast<int>((static_cast<float>(kSampleFrames) - start) / step) + 1;
      AddRun(start, step, std::min(frames, 61), kSampleFrames, from, to);
      SCOPED_TRACE(testing::Message() << "step " << step << " from " << start);
      ExpectScalarReads(from, to, sample);
    }
  }
}

TEST(SwaveKernelsTest, OddSpansInAnyLaneMatchTheScalarRead) {
  const auto at = [](float frame) { return frame / static_cast<float>(kSampleFrames); };
  const std::vector<std::pair<float, float>> odd = {
      {at(199.5f), at(200.5f)}, {at(199.0f), at(199.9f)}, {at(190.2f), at(210.0f)},
      {at(30.0f), at(30.0f)}, {-0.0f, at(1.0f)}, {at(3.0f), at(2.0f)}, {at(44.0f), at(45.0f)},
  };
  const std::vector<float> sample = TestSample(kSampleFrames);
  for (std::size_t lane = 0; lane < 9; ++lane) {
    for (const auto& [oddFrom, oddTo] : odd) {
      std::vector<float> from, to;
      AddRun(20.0f, 1.0f, 17, kSampleFrames, from, to);
      from[lane] = oddFrom;
      to[lane] = oddTo;
      SCOPED_TRACE(testing::Message() << "lane " << lane << ": " << oddFrom << " to " << oddTo);
      ExpectScalarReads(from, to, sample);
    }
  }
}

// A sample shorter than the frames a vector reads at once: every read stays within it.
TEST(SwaveKernelsTest, ShortSamplesReadOnlyTheirFrames) {
  for (const std::int32_t n : {1, 3, 15, 16, 17}) {
    const std::vector<float> sample = TestSample(n);
    for (const float step : {0.3f, 1.0f, 2.5f}) {
      std::vector<float> from, to;
      AddRun(0.0f, step, static_cast<int>(static_cast<float>(n) / step), n, from, to);
      SCOPED_TRACE(testing::Message() << n << " frames, step " << step);
      ExpectScalarReads(from, to, sample);
    }
  }
}

}  // namespace
}  // namespace zek
