// The gapan stages on single blocks: pass-through, gain and pan, drive shapes, filters. Hostile
// knobs are tested for every type in tests/types.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/gapan/gapan.h"

namespace zek {
namespace {

// A stereo (or mono) block over its own buffers.
struct Buffers {
  // The vectors are declared before `block`, so they already hold `frames` samples when the body
  // takes their data pointers; a copy of Buffers copies the vectors, but its block still points at
  // the original's buffers.
  explicit Buffers(int frames, bool mono = false) : left(frames), right(frames) {
    block = {left.data(), right.data(), mono, frames, false};
  }
  std::vector<float> left;
  std::vector<float> right;
  AudioBlock block;
};

// The two channels get different amplitudes and rates, so a stage that swaps, mixes or scales the
// wrong channel shows up in the comparisons.
void FillWave(Buffers& b) {
  for (std::size_t i = 0; i < b.left.size(); ++i) {
    b.left[i] = 0.6f * std::sin(0.05f * static_cast<float>(i));
    b.right[i] = 0.4f * std::cos(0.11f * static_cast<float>(i));
  }
}

// Sets a knob that smoothing pulls toward its loaded value, as a load would.
void LoadPan(Gapan& effect, float pan) { effect.params.pan = effect.panTarget = pan; }
// As with LoadPan, the knob already sits at its target, so smoothing leaves it where the test put
// it.
void LoadFilter(Gapan& effect, float filter) { effect.params.filter = effect.filterTarget = filter; }

TEST(GapanStages, DefaultsPassTheBlockThroughUnchanged) {
  Gapan effect;
  Buffers b(128);
  FillWave(b);
  const std::vector<float> left = b.left;
  const std::vector<float> right = b.right;
  // With default knobs the test expects every sample unchanged bit for bit, and the mono flag and
  // frame count left alone; only the sign of the return value is checked.
  EXPECT_GT(effect.Process(b.block), 0);
  EXPECT_EQ(b.left, left);
  EXPECT_EQ(b.right, right);
  EXPECT_FALSE(b.block.mono);
  EXPECT_EQ(b.block.frames, 128);
}

TEST(GapanStages, GainAndPanScaleEachChannel) {
  struct Case {
    float gain;
    float pan;
    float leftFactor;
    float rightFactor;
  };
  // The table fits a gain factor of (2 * gain)^2: 0.5 gives 1, 1.0 gives 4 and 0.25 gives 0.25.
  // Pan leaves the louder side at that factor and scales the other by 1 - 2 * |pan - 0.5|, so pan
  // 0.25 halves the right and pan 0 silences it. Pans of 0.46 and 0.52 are expected to count as
  // the centre.
  for (const Case c : {Case{0.5f, 0.25f, 1.0f, 0.5f}, Case{0.5f, 0.52f, 1.0f, 1.0f}, Case{0.5f, 0.46f, 1.0f, 1.0f},
                       Case{1.0f, 0.5f, 4.0f, 4.0f}, Case{0.5f, 0.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 0.0f, 1.0f},
                       Case{0.25f, 0.75f, 0.125f, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << " pan " << c.pan);
    Gapan effect;
    effect.params.gain = c.gain;
    LoadPan(effect, c.pan);
    Buffers b(128);
    FillWave(b);
    // This keeps the input samples for comparison. input.block still points into b, so only
    // input.left and input.right are read.
    const Buffers input = b;
    effect.Process(b.block);
    for (int i = 0; i < 128; ++i) {
      ASSERT_FLOAT_EQ(b.left[i], input.left[i] * c.leftFactor);
      ASSERT_FLOAT_EQ(b.right[i], input.right[i] * c.rightFactor);
    }
  }
}

TEST(GapanStages, FilterAndPanArePulledTowardTheirLoadedValues) {
  Gapan effect;
  LoadPan(effect, 0.5f);
  effect.params.pan = 0.3f;  // automation
  effect.params.filter = 0.0005f;  // automation, target 0: 0.00045 is below 0.001
  Buffers b(128);
  effect.Process(b.block);
  // 0.32 is a tenth of the way from the automated 0.3 toward the loaded 0.5 after one block.
  EXPECT_FLOAT_EQ(effect.params.pan, 0.32f);
  EXPECT_EQ(effect.params.filter, 0.0f);
  effect.params.pan = 0.505f;  // within 0.01 of the centre after smoothing: stored as 0.5
  effect.Process(b.block);
  EXPECT_EQ(effect.params.pan, 0.5f);
}

TEST(GapanStages, DriveShapesAfterItsGain) {
  struct Case {
    std::int32_t mode;
    float drive;
    float in;
    float out;
  };
  // The cases fit a gain of (4 * drive)^3 before shaping. Drive 1 gives 64, so mode 1 turns 0.01
  // into sin 0.64; drive 0.5 gives 8, so mode 7 passes 0.1 on as 0.8; drive 0.25 gives 1. Mode 0
  // is expected to stop at ±1, and mode 2 to turn 0.02, amplified to 1.28, into 0.72, folded back
  // below 1.
  for (const Case c : {Case{2, 1.0f, 0.1f, -1.0f}, Case{2, 1.0f, 0.02f, 0.72f}, Case{2, 1.0f, -0.02f, -0.72f},
                       Case{0, 1.0f, 0.1f, 1.0f}, Case{0, 1.0f, -0.1f, -1.0f}, Case{0, 0.25f, 0.3f, 0.3f},
                       Case{1, 1.0f, 0.01f, std::sin(0.64f)}, Case{7, 0.5f, 0.1f, 0.8f}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " in " << c.in);
    Gapan effect;
    effect.params.driveOn = 1;
    effect.params.driveMode = c.mode;
    effect.params.drive = c.drive;
    Buffers b(4);
    for (int i = 0; i < 4; ++i) b.left[i] = b.right[i] = c.in;
    effect.Process(b.block);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(b.left[i], c.out, 1e-5f);
      EXPECT_NEAR(b.right[i], c.out, 1e-5f);
    }
  }
}

TEST(GapanStages, HighPassDecaysAStepGeometricallyDownToTheSmallValueFloor) {
  Gapan effect;
  effect.params.highpass = 1.0f;  // k = 0.5: y[n] = 0.5^(n + 1) for a unit step
  Buffers b(32);
  for (int i = 0; i < 32; ++i) b.left[i] = b.right[i] = 1.0f;
  effect.Process(b.block);
  // 2^-13, about 0.000122, is still above the floor. The next term, 2^-14 (about 0.000061), would
  // fall below 0.0001, so from n = 13 on the floor value itself is expected.
  for (int n = 0; n < 13; ++n) EXPECT_FLOAT_EQ(b.left[n], std::ldexp(1.0f, -(n + 1))) << n;
  for (int n = 13; n < 32; ++n) EXPECT_EQ(b.left[n], 0.0001f) << n;  // never decays into denormals
  EXPECT_EQ(b.right, b.left);
}

TEST(GapanStages, LowPassRateAndWetShareFollowTheAmount) {
  // With the first argument at 1 and the second at 0, the expected rate is 0.003 and the wet share
  // is exactly 1.
  const LowPassCoefficients closed = MakeLowPass(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(closed.rate, 0.003f);
  EXPECT_EQ(closed.wet, 1.0f);
  EXPECT_FLOAT_EQ(closed.damping, 3.8f);
  const LowPassCoefficients open = MakeLowPass(0.001f, 1.0f);
  EXPECT_NEAR(open.rate, 1.5f, 0.01f);
  EXPECT_NEAR(open.wet, 0.0f, 0.01f);
  EXPECT_NEAR(open.damping, 0.3f, 0.01f);
  EXPECT_FLOAT_EQ(open.loss, 0.2f * 0.05f);
  // The wet share stays 1 with a first argument of 0.25 and drops to 0.75 at 0.125.
  EXPECT_EQ(MakeLowPass(0.25f, 0.0f).wet, 1.0f);
  EXPECT_FLOAT_EQ(MakeLowPass(0.125f, 0.0f).wet, 0.75f);
}

TEST(GapanStages, LowPassKeepsALevelAndStopsTheHighestFrequency) {
  Gapan effect;
  LoadFilter(effect, 0.6f);
  effect.params.resonance = 0.2f;
  Buffers b(128);
  double lastBlockAlternating = 0.0;
  for (int blockIndex = 0; blockIndex < 40; ++blockIndex) {
    for (int i = 0; i < 128; ++i) {
      b.left[i] = 0.5f;                      // a level
      b.right[i] = (i % 2 == 0) ? 0.5f : -0.5f;  // the highest frequency
    }
    effect.Process(b.block);
    // This is reset every block, so only the peak of the 40th block counts, after 5120 frames of
    // settling.
    lastBlockAlternating = 0.0;
    for (int i = 0; i < 128; ++i) lastBlockAlternating = std::max(lastBlockAlternating, std::fabs(double(b.right[i])));
  }
  EXPECT_NEAR(b.left[127], 0.5f, 1e-3f);
  EXPECT_LT(lastBlockAlternating, 0.01);
}

TEST(GapanStages, MonoBlockStaysMonoAndTheNextDriveCopiesLeftIntoRight) {
  Gapan first;
  LoadPan(first, 0.25f);
  Gapan second;
  second.params.driveOn = 1;
  Buffers b(128, true);
  FillWave(b);
  // Both channels start equal, so any difference after the first effect comes from its pan of
  // 0.25.
  b.right = b.left;
  first.Process(b.block);
  EXPECT_TRUE(b.block.mono);
  EXPECT_NE(b.left, b.right);
  second.Process(b.block);
  EXPECT_TRUE(b.block.mono);
  // The second effect only has drive on, and the test expects right to become an exact copy of
  // left while the block stays mono.
  EXPECT_EQ(b.left, b.right);
}

}  // namespace
}  // namespace zek
