// The vsmp sample reads (instruments/vsmp/vsmpkernels.h): both builds give, frame by frame, the
// very float of the scalar read, for every lane of a vector and the frames after the vectors,
// over spans at the read's edges: under one frame, exactly one, up to the longest the vectors
// take and beyond, wrapped across the loop, reaching the loop end or the sample's last frames,
// starting past the sample, and NaN or infinite positions, under every loop rule.
#include "instruments/vsmp/vsmpkernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/vsmp/vsmpspan.h"
#include "support/kernelsets.h"

namespace zek {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kSampleFrames = 64;

using KernelSetCase = test::KernelSetCase<VsmpKernelSet>;

std::vector<KernelSetCase> KernelSets() { return test::BaselineAndAvx2(kBaselineVsmpKernels, kAvx2VsmpKernels); }

struct SpanCase {
  float from, to;  // positions as fractions of the sample
};

// Positions at whole frames of the 64-frame sample, and just off them.
constexpr float At(float frame) { return frame / static_cast<float>(kSampleFrames); }

const std::vector<SpanCase>& SpanCases() {
  static const std::vector<SpanCase> cases = {
      {At(0.0f), At(0.5f)},           // under one frame: interpolated
      {At(3.25f), At(4.25f)},         // exactly one frame
      {At(3.3f), At(5.9f)},           // a few frames, weighted ends
      {At(0.0f), At(7.0f)},           // the first frame on a whole position
      {At(10.1f), At(25.05f)},        // the longest reach a vector row holds
      {At(10.1f), At(26.2f)},         // one frame beyond it
      {At(20.0f), At(60.5f)},         // long: many frames summed
      {At(50.2f), At(57.9f)},         // into the sample's last frames
      {At(55.5f), At(63.7f)},         // up to the last frame
      {At(60.5f), At(66.0f)},         // past the sample's end
      {At(62.9f), At(10.2f)},         // wrapped from the loop end to the loop start
      {At(30.0f), At(33.0f)},         // across a loop end in the middle
      {At(31.9f), At(32.2f)},         // short span at that loop end
      {At(64.0f), At(66.0f)},         // starting at the sample's end
      {At(70.0f), At(72.5f)},         // starting past it
      {0.7999999f, 0.8999999f},       // positions that do not land on frames
      {kNaN, At(4.0f)},
      {At(4.0f), kNaN},
      {At(4.0f), kInf},
      {At(4.0f), 1.0e9f},
      {-0.0f, At(3.0f)},
      {At(5.0f), At(5.0f)},           // an empty span
      {At(17.75f), At(18.5f)},        // under one frame, across a frame
      {At(62.5f), At(63.0f)},         // under one frame from the last but one frame
      {At(63.2f), At(63.9f)},         // under one frame on the last frame
  };
  return cases;
}

struct LoopCase {
  const char* name;
  float start, end;
  bool on;
};

const std::vector<LoopCase>& LoopCases() {
  static const std::vector<LoopCase> loops = {
      {"repeats to the end", 0.25f, 1.0f, true},
      {"repeats in the middle", 0.25f, 0.5f, true},
      {"repeats one frame", At(20.0f), At(21.0f), true},
      {"stops", 0.0f, 0.0f, false},
      {"plays on", 0.5f, 0.5f, true},
  };
  return loops;
}

// Every case in every lane of vectors of up to eight frames: the cases in order after 0 to 7
// frames of filler past a whole number of vectors, whatever the number of cases, over a run
// whose length leaves frames after the last whole vector.
std::vector<SpanCase> Spread(const std::vector<SpanCase>& cases) {
  constexpr std::size_t kMostLanes = 8;
  std::vector<SpanCase> frames;
  for (std::size_t lane = 0; lane < kMostLanes; ++lane) {
    frames.resize((frames.size() + kMostLanes - 1) / kMostLanes * kMostLanes + lane, cases[2]);
    frames.insert(frames.end(), cases.begin(), cases.end());
  }
  frames.resize(frames.size() + 3, cases[2]);
  return frames;
}

// A sample with values of both signs, a -0 and magnitudes far apart, so that the summing order
// shows in the result.
std::vector<float> TestSample() {
  std::vector<float> sample(kSampleFrames);
  for (std::int32_t k = 0; k < kSampleFrames; ++k) {
    sample[k] = static_cast<float>(std::sin(0.7 * k) * (k % 5 == 0 ? 1.0e7 : 0.3));
  }
  sample[9] = -0.0f;
  return sample;
}

TEST(VsmpKernelsTest, LoopSpansMatchTheScalarReadInEveryLane) {
  const std::vector<float> sample = TestSample();
  const std::vector<SpanCase> frames = Spread(SpanCases());
  std::vector<float> from, to;
  for (const SpanCase& c : frames) {
    from.push_back(c.from);
    to.push_back(c.to);
  }
  for (const LoopCase& loopCase : LoopCases()) {
    const SampleLoop loop = SampleLoop::From(loopCase.start, loopCase.end, loopCase.on, kSampleFrames);
    for (const KernelSetCase& set : KernelSets()) {
      std::vector<float> out(frames.size(), 12345.0f);
      set.set->loopSpans(from.data(), to.data(), sample.data(), kSampleFrames, loop,
                         static_cast<std::int32_t>(frames.size()), out.data());
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const float want = ReadLoopSpan(from[k], to[k], sample.data(), kSampleFrames, loop);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(want))
            << set.name << ", " << loopCase.name << ", frame " << k << " (" << from[k] << " to " << to[k]
            << "): " << out[k] << " instead of " << want;
      }
    }
  }
}

// A sample shorter than a vector row: every frame must still read within it.
TEST(VsmpKernelsTest, ShortSamplesReadOnlyTheirFrames) {
  for (const std::int32_t n : {1, 3, 15, 16}) {
    std::vector<float> sample(n);
    for (std::int32_t k = 0; k < n; ++k) sample[k] = 0.1f * static_cast<float>(k + 1);
    const SampleLoop loop = SampleLoop::From(0.0f, 1.0f, true, n);
    std::vector<float> from, to;
    for (std::int32_t k = 0; k < 12; ++k) {
      from.push_back(0.05f * static_cast<float>(k));
      to.push_back(0.05f * static_cast<float>(k) + 0.9f);
    }
    for (const KernelSetCase& set : KernelSets()) {
      std::vector<float> out(from.size());
      set.set->loopSpans(from.data(), to.data(), sample.data(), n, loop, static_cast<std::int32_t>(from.size()),
                         out.data());
      for (std::size_t k = 0; k < from.size(); ++k) {
        const float want = ReadLoopSpan(from[k], to[k], sample.data(), n, loop);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(want))
            << set.name << ", " << n << " frames, frame " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zek
