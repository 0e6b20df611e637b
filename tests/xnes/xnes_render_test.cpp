// How xnes sounds: the default square, envelopes, sequences, mono chords and glide, sweep,
// quantized levels, its own noise generator, and settings no song should be able to break.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "instruments/common/semitones.h"
#include "base/notetable.h"
#include "instruments/xnes/xnes.h"
#include "instruments/xnes/xnespulse.h"
#include "base/random.h"
#include "support/blocksizes.h"

namespace zek {
namespace {

constexpr int kBlock = 128;
constexpr int kStepSamples = 1210;  // stepLength at the default stepSpeed 0.8

// This is the period in samples at 44100 Hz. For note 57 (440 Hz) it gives about 100.2 samples,
// which is why several tests allow up to 101 samples for one cycle.
float Period(int note) { return 44100.0f / NoteFrequency[note]; }

class XnesRender : public ::testing::Test {
 protected:
  // framesPer1600Ticks is global state that other test files set to other values, so it is reset
  // before each test.
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;
  }
  XnesVoice& voice(int v = 0) { return *static_cast<XnesVoice*>(xnes.voices[v]); }
  XnesChannel& pulse1() { return voice().channels[0]; }
  void Play(int note) { xnes.NoteOn(note, 1.0f, -1, 0, -1); }
  // Setting monoMode alone changes nothing until ApplyVoiceMode reshapes the voices.
  void Mono() {
    xnes.block.monoMode = 1;
    xnes.ApplyVoiceMode();
  }
  // Whole blocks through the instrument; the left channel, zeros for silent blocks.
  std::vector<float> Render(int blocks) {
    // A block with zero frames is silent and its left buffer is not read, so zeros are recorded in
    // its place.
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      const AudioBlock block = xnes.Render(kBlock);
      for (int i = 0; i < kBlock; ++i) out.push_back(block.frames == 0 ? 0.0f : block.left[i]);
    }
    return out;
  }
  // One sample straight from voice 0 (sweep and vibrato restart their factor per call).
  float Sample() {
    // This renders straight into one local float through voice 0, bypassing the instrument's mix,
    // so tests can inspect channel state after every single frame.
    float out = 0.0f;
    AudioBlock block;
    block.left = &out;
    voice().Render(block, 1);
    return out;
  }

  Xnes xnes;
};

// 345 blocks of 128 give 44160 samples, about 1.0014 s, so a 440 Hz square should cross upward 440
// times, give or take one.
TEST_F(XnesRender, DefaultsPlayAFullLevelSquareOfPulseOneAtTheNotesPitch) {
  Play(57);  // 440 Hz
  const std::vector<float> out = Render(345);  // 44160 samples
  int rising = 0;
  int fullLevel = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i - 1] < 0.0f && out[i] >= 0.0f) ++rising;
    if (std::fabs(out[i]) == 1.0f) ++fullLevel;
  }
  EXPECT_NEAR(rising, 440, 1);
  // Only the samples that hold an edge take a fractional mean, so nearly all of the 44160 samples
  // must sit at exactly ±1.
  EXPECT_GT(fullLevel, 43000);
  for (int j = 1; j < kXnesChannels; ++j) EXPECT_FALSE(voice().channels[j].active) << j;
}

TEST_F(XnesRender, TheHeldEnvelopeLoopsNearItsEndAndAReleaseEndsTheNoteWithinAHundredSamples) {
  Play(57);
  // The default loop of envelope 0 runs from 0.95 to 1.0, so the shown position must stay in that
  // range on every later block.
  Render(16);  // 2048 samples: the envelope has reached its loop
  for (int b = 0; b < 20; ++b) {
    Render(1);
    EXPECT_GE(xnes.block.envShownPos[0], 0.95f);
    EXPECT_LE(xnes.block.envShownPos[0], 1.0f);
  }
  xnes.ReleaseAll(false);
  const std::vector<float> tail = Render(1);
  int last = -1;
  for (int i = 0; i < kBlock; ++i) {
    if (tail[static_cast<std::size_t>(i)] != 0.0f) last = i;
  }
  EXPECT_GE(last, 0);
  // The release must end the note within 101 samples, about one cycle of the 100.2-sample period,
  // and the sound stays at full level until it stops.
  EXPECT_LT(last, 101);
  for (int i = 0; i < last; ++i) EXPECT_GT(std::fabs(tail[static_cast<std::size_t>(i)]), 0.0f) << "full level until it stops";
  EXPECT_FALSE(xnes.IsSounding());
}

TEST_F(XnesRender, AllChannelsSwitchedOffStopTheVoiceOnItsFirstSample) {
  for (float& volume : xnes.block.chanVolume) volume = 0.0f;
  Play(60);
  EXPECT_TRUE(voice().sounding);
  float out[kBlock] = {};
  AudioBlock block;
  block.left = out;
  // The voice still reports one frame because it was sounding at the block's start, even though
  // every written sample is zero.
  EXPECT_EQ(voice().Render(block, kBlock), 1) << "it was sounding when the block began";
  EXPECT_FALSE(voice().sounding);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

// With the default lastStep of 2, steps 0, 12 and 7 play in turn and the fourth step length wraps
// back to step 0. The exact equality requires each step's period to be exactly the base period
// times that step's semitone ratio.
TEST_F(XnesRender, ASequenceStepsEveryStepLengthStartingOnTheFirstSample) {
  const int steps[] = {0, 12, 7};
  std::copy(std::begin(steps), std::end(steps), xnes.block.sequences[0].steps);
  Play(45);
  const float base = Period(45);
  const float expected[] = {base, SemitonePeriodRatio(12) * base, SemitonePeriodRatio(7) * base, base};
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < kStepSamples; ++i) {
      Sample();
      ASSERT_EQ(pulse1().period, expected[s]) << "step " << s << " sample " << i;
    }
  }
  EXPECT_EQ(xnes.block.sequences[0].shownStep, 0);
}

TEST_F(XnesRender, ARestStepEndsTheChannelAtItsCycleEndAndTheNextStepRestartsItFromPhaseZero) {
  const int steps[] = {0, 999, 0};
  std::copy(std::begin(steps), std::end(steps), xnes.block.sequences[0].steps);
  Play(57);
  std::vector<float> out;
  for (int i = 0; i < 2 * kStepSamples; ++i) out.push_back(Sample());
  int silentFrom = -1;
  for (int i = kStepSamples; i < 2 * kStepSamples; ++i) {
    if (out[static_cast<std::size_t>(i)] == 0.0f) {
      silentFrom = i;
      break;
    }
  }
  ASSERT_GT(silentFrom, kStepSamples);
  EXPECT_LE(silentFrom, kStepSamples + 101) << "within one cycle of the rest step";
  for (int i = silentFrom; i < 2 * kStepSamples; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
  EXPECT_NE(Sample(), 0.0f);
  // A channel restarted from phase zero has advanced by exactly one sample, 1/period, after its
  // first frame.
  EXPECT_EQ(pulse1().phase, 1.0f / pulse1().period);
}

// The glide is checked at 896 samples (not yet at the new note) and at 1024 samples (arrived
// within 0.1 %). Two more blocks without change show that the glide ended at 1000 samples.
TEST_F(XnesRender, MonoGlideIsLegatoWhileHeldAndAbsentAfterARelease) {
  Mono();
  xnes.block.glide = 0.05f;  // round(0.05 x 20000) = 1000 samples
  Play(48);
  Render(4);
  const float envelopeBefore = pulse1().volPos;
  Play(60);
  EXPECT_EQ(pulse1().volPos, envelopeBefore) << "envelopes run on";
  EXPECT_EQ(pulse1().basePeriod, Period(48)) << "the pitch starts where it was";
  Render(7);  // 896 samples: still on the way
  EXPECT_GT(pulse1().basePeriod, Period(60) * 1.01f);
  Render(1);  // 1024 samples: arrived (the linear per-sample factor lands within 0.1 %)
  const float arrived = pulse1().basePeriod;
  EXPECT_NEAR(arrived, Period(60), Period(60) * 0.001f);
  Render(2);
  EXPECT_EQ(pulse1().basePeriod, arrived) << "the glide lasted 1000 samples";

  // After a release, the next note is not legato: its pitch starts at the new note and its
  // envelope starts at position 0.
  xnes.ReleaseAll(false);
  Play(55);
  EXPECT_EQ(pulse1().basePeriod, Period(55));
  EXPECT_EQ(pulse1().volPos, 0.0f);
}

TEST_F(XnesRender, ASlideOfZeroFramesEndsAGlideWithoutMovingThePitch) {
  Mono();
  xnes.block.glide = 0.05f;
  Play(48);
  Render(1);
  Play(60);
  Render(1);
  // A slide of zero frames replaces the running glide and leaves basePeriod where it is.
  voice().SlideTo(72, 0);
  const float held = pulse1().basePeriod;
  Render(2);
  EXPECT_EQ(pulse1().basePeriod, held);
}

TEST_F(XnesRender, NotesArrivingTogetherInMonoModeWalkUpAsAnArpeggio) {
  // Three notes in one block become a chord that walks upward, one note per step length, and wraps
  // from 55 back to 48.
  Mono();
  Play(55);
  Play(48);
  Play(52);
  const int walk[] = {48, 52, 55, 48};
  for (int note : walk) {
    for (int i = 0; i < kStepSamples; ++i) {
      Sample();
      ASSERT_EQ(pulse1().period, Period(note)) << note << " sample " << i;
    }
  }
  xnes.ReleaseAll(false);
  // Nine notes at once: the chord keeps the first eight.
  for (int note : {70, 62, 64, 66, 68, 60, 72, 74, 50}) Play(note);
  EXPECT_EQ(voice().chord.count, 8);
  EXPECT_EQ(voice().chord.notes[0], 60);
  EXPECT_EQ(voice().chord.notes[7], 74);
  // A note a block later starts a chord of its own.
  Render(1);
  Play(40);
  EXPECT_EQ(voice().chord.count, 1);
  EXPECT_EQ(voice().chord.notes[0], 40);
}

TEST_F(XnesRender, QuantizedLevelsAreSixteenthsAndTheTriangleHasAFixedLevel) {
  xnes.block.quantize = 1;
  struct Case {
    int channel;
    float volume, peak;
  };
  // Levels round to sixteenths: 0.52 × 16 = 8.32 rounds to 8, giving 0.5, and 0.3 × 16 = 4.8
  // rounds to 5, giving 0.3125. Channel 2 peaks at 1.0 whatever its volume.
  const Case cases[] = {{0, 0.5f, 0.5f}, {0, 0.52f, 0.5f}, {1, 0.3f, 0.3125f}, {2, 0.1f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    // Silence clears the previous case's voice so that each peak comes from one channel alone.
    xnes.Silence();
    for (int j = 0; j < kXnesChannels; ++j) xnes.block.chanVolume[j] = j == c.channel ? c.volume : 0.0f;
    Play(33);
    float peak = 0.0f;
    for (float v : Render(20)) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak, c.peak);
  }
}

TEST_F(XnesRender, FullSweepShortensThePeriodByATenthOfAPercentPerSampleDownToTwo) {
  xnes.block.sweep = 1.0f;
  Play(57);
  // The first sample is left out of the ratio check.
  Sample();
  for (int i = 0; i < 200; ++i) {
    const float before = pulse1().period;
    Sample();
    ASSERT_NEAR(pulse1().period / before, 0.999f, 1e-6f) << i;
  }
  for (int i = 0; i < 5000; ++i) Sample();
  // After about 5200 samples, 100.2 × 0.999^5200 would be about 0.55, so the period must have
  // stopped at its floor of 2.
  EXPECT_EQ(pulse1().period, 2.0f);
  EXPECT_EQ(pulse1().basePeriod, 2.0f);
}

TEST_F(XnesRender, AFirstStepThatRestsKeepsTheChannelSilentUntilAStepPlays) {
  const int steps[] = {999, 0};
  std::copy(std::begin(steps), std::end(steps), xnes.block.sequences[0].steps);
  xnes.block.sequences[0].lastStep = 1;
  Play(57);
  // A resting first step gives exact zeros for a whole step length, and the next step then plays
  // at the note's own pitch.
  for (int i = 0; i < kStepSamples; ++i) ASSERT_EQ(Sample(), 0.0f) << i;
  EXPECT_NE(Sample(), 0.0f);
  EXPECT_EQ(pulse1().period, Period(57));
}

// Without vibrato the block size changes no sample, so longer blocks must give what single
// frames give: every channel on, a rest that stops a channel at its cycle's end inside a block,
// the duty taken over at cycle starts, the noise redrawn at each of its cycles, two voices, a
// release and the voices' end inside a block, plain and quantized (the output options).
TEST(XnesBlocks, LongerBlocksGiveTheSamplesOfSingleFrames) {
  BuildNoteTables();
  auto render = [](int block, bool quantized) {
    // The seed is set before the instrument is built because each voice draws its noise seed at
    // construction. Every block size then starts from the same noise.
    srand(11);
    Xnes x;
    XnesParams& p = x.block;
    for (int j = 0; j < kXnesChannels; ++j) {
      p.chanVolume[j] = 0.3f + 0.1f * static_cast<float>(j);
      p.sequences[j].steps[0] = j;
      // Channel 1 rests on its second step, so a channel stops at its cycle's end inside a block.
      p.sequences[j].steps[1] = j == 1 ? kXnesRestStep : 12;
      p.sequences[j].steps[2] = 7;
      p.sequences[j].lastStep = 2;
    }
    for (int e = 0; e < kXnesEnvelopes; ++e) {
      for (int k = 0; k < kXnesEnvPoints; ++k) p.envTables[e][k] = static_cast<float>((k * (e + 3)) % 17) / 16.0f;
    }
    p.envLoopStart[4] = 0.3f;
    p.dutyBase[1] = 0.4f;
    p.stepSpeed = 1.0f;
    p.releaseSpeed = 0.4f;
    p.quantize = quantized ? 1 : 0;
    x.NoteOn(40, 0.9f, -1, 0, -1);
    x.NoteOn(71, 0.6f, -1, 0, -1);  // short cycles: spans across several table entries
    std::vector<float> out;
    test::AppendBlocks(x, 37 * 128, block, out);
    x.ReleaseAll(false);
    test::AppendBlocks(x, 3000, block, out);
    EXPECT_FALSE(x.IsSounding());
    return out;
  };
  test::ExpectBlockSizesKeepSamples(render);
}

// The shared generator's next value after seed 99 is recorded first. A render after reseeding with
// 99 must leave that value next, so rendering does not draw from it. Rebuilding with seed 7 must
// repeat the noise exactly, and the energy check shows the noise is actually heard.
TEST_F(XnesRender, NoiseDrawsFromTheVoicesOwnGeneratorsSeededAtConstruction) {
  auto render = [](Xnes& instrument) {
    instrument.block.chanVolume[0] = 0.0f;
    instrument.block.chanVolume[3] = 1.0f;
    instrument.NoteOn(60, 1.0f, -1, 0, -1);
    std::vector<float> out;
    for (int b = 0; b < 20; ++b) {
      const AudioBlock block = instrument.Render(kBlock);
      out.insert(out.end(), block.left, block.left + kBlock);
    }
    return out;
  };
  srand(99);
  const int nextShared = rand();
  srand(7);
  Xnes first;
  srand(99);
  const std::vector<float> a = render(first);
  EXPECT_EQ(rand(), nextShared) << "rendering never draws from the shared generator";
  srand(7);
  Xnes second;
  EXPECT_EQ(render(second), a) << "the same seed gives the same noise";
  float energy = 0.0f;
  for (float v : a) energy += std::fabs(v);
  EXPECT_GT(energy, 100.0f);
}

TEST_F(XnesRender, AnAbsurdlyLoudVoiceIsLimitedToAMillionPerSampleBothWays) {
  for (int j = 0; j < kXnesChannels; ++j) {
    xnes.block.chanVolume[j] = 1000.0f;
    std::fill(std::begin(xnes.block.envTables[j]), std::end(xnes.block.envTables[j]), 1000.0f);
  }
  // The volumes, every envelope point and the velocity are all 1000, far past the per-sample limit
  // of one million.
  xnes.NoteOn(45, 1000.0f, -1, 0, -1);
  int atLimit[2] = {};
  for (int b = 0; b < 8; ++b) {
    const AudioBlock block = xnes.Render(kBlock - 3);  // frames after the last whole vector too
    for (int i = 0; i < kBlock - 3; ++i) {
      const float v = block.left[i];
      ASSERT_LE(std::fabs(v), 1.0e6f) << i;
      if (v == 1.0e6f) ++atLimit[0];
      if (v == -1.0e6f) ++atLimit[1];
    }
  }
  // The squares sit on either limit but at their edges.
  EXPECT_GT(atLimit[0], 400);
  EXPECT_GT(atLimit[1], 400);
}

TEST_F(XnesRender, HostileSettingsKeepEverySampleFiniteAndEveryPeriodAndPhaseInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each case corrupts a different group of knobs with NaN, infinities, extremes or inverted loop
  // points.
  const std::function<void(XnesParams&)> cases[] = {
      [&](XnesParams& p) { p.sweep = nan; p.vibDepth = nan; p.vibRate = nan; p.pitchDelay = nan; },
      [&](XnesParams& p) { p.envSpeed = inf; p.releaseSpeed = -inf; p.stepSpeed = nan; p.glide = inf; },
      [&](XnesParams& p) { p.sweep = 1e30f; p.vibDepth = 1e30f; p.vibRate = 1e30f; },
      [&](XnesParams& p) { p.sweep = -1e30f; p.stepSpeed = -1e30f; p.pitchDelay = 1e30f; },
      [&](XnesParams& p) { for (float& v : p.chanVolume) v = nan; },
      [&](XnesParams& p) { for (float& v : p.chanVolume) v = 1e30f; p.quantize = 1; },
      [&](XnesParams& p) { for (float& v : p.dutyBase) v = 5.0f; p.envTables[4][0] = nan; },
      [&](XnesParams& p) { for (float& v : p.chanVolume) v = 1.0f; p.envTables[3][0] = inf; p.envTables[0][0] = nan; },
      [&](XnesParams& p) { for (float& v : p.envLoopStart) v = -5.0f; for (float& v : p.envLoopEnd) v = 0.1f; },
      [&](XnesParams& p) { for (float& v : p.envLoopStart) v = 0.9f; for (float& v : p.envLoopEnd) v = 0.2f; p.envSpeed = 40.0f; },
      [&](XnesParams& p) { for (float& v : p.envLoopEnd) v = nan; for (float& v : p.envLoopStart) v = inf; },
      [&](XnesParams& p) {
        for (float& v : p.chanVolume) v = 1.0f;
        // The steps include 998, INT_MIN and INT_MAX, and lastStep 40 points past the six steps
        // written.
        const int steps[] = {30, -100, 998, INT_MIN, INT_MAX, 24};
        for (XnesSequence& s : p.sequences) { std::copy(std::begin(steps), std::end(steps), s.steps); s.lastStep = 40; }
      },
      [&](XnesParams& p) { for (XnesSequence& s : p.sequences) { s.lastStep = -3; s.steps[0] = 24; } p.pitchDelay = 10.0f; p.stepLoop = 0; },
      [&](XnesParams& p) { p.monoMode = 1; p.glide = 1e-2f + 1e-6f; p.vibDepth = 1.0f; p.vibRate = 1.0f; },
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    Xnes hostile;
    cases[c](hostile.block);
    hostile.ApplyVoiceMode();
    // Every sample must be finite, and every channel of every voice must keep its period between 2
    // and 44100 and its phase in [0, 1).
    auto check = [&](const std::vector<float>& out) {
      for (float v : out) ASSERT_TRUE(std::isfinite(v));
      for (int v = 0; v < hostile.voiceCount; ++v) {
        for (const XnesChannel& ch : static_cast<XnesVoice*>(hostile.voices[v])->channels) {
          ASSERT_GE(ch.period, 2.0f);
          ASSERT_LE(ch.period, 44100.0f);
          ASSERT_GE(ch.phase, 0.0f);
          ASSERT_LT(ch.phase, 1.0f);
          ASSERT_TRUE(std::isfinite(ch.basePeriod));
          ASSERT_TRUE(std::isfinite(ch.volPos));
        }
      }
    };
    auto render = [&](int blocks) {
      std::vector<float> out;
      for (int b = 0; b < blocks; ++b) {
        const AudioBlock block = hostile.Render(kBlock);
        if (block.frames != 0) out.insert(out.end(), block.left, block.left + kBlock);
      }
      return out;
    };
    // The notes are given outside the note range on both sides, together with a NaN velocity and a
    // velocity of 1e30.
    for (int note : {119, 0, -7, 500}) hostile.NoteOn(note, 1.0f, -1, 0, -1);
    hostile.NoteOn(60, std::numeric_limits<float>::quiet_NaN(), -1, 0, -1);
    hostile.NoteOn(61, 1e30f, -1, 0, -1);
    check(render(3));
    // Slides of several octaves over one frame, both ways.
    for (int v = 0; v < hostile.voiceCount; ++v) hostile.voices[v]->SlideTo(v % 2 == 0 ? 0 : 119, 1);
    check(render(3));
    // The release is followed by 40 blocks, so the ranges are also checked as the voices run out.
    hostile.ReleaseAll(true);
    check(render(40));
  }
}

struct PulseCase {
  float from, to, threshold, expected;
};

TEST(XnesPulseWave, IsTheMeanOfTheWaveOverTheSampleWithTheOriginalShortcuts) {
  // The expected value is the mean of a wave of −1 below the threshold and +1 above it. For
  // example, from 0.45 to 0.6 is 0.05 low and 0.1 high, so the mean is 2 × 0.1 / 0.15 − 1 = 1/3.
  const PulseCase cases[] = {
      {0.1f, 0.2f, 0.5f, -1.0f},                  // all below the threshold
      {0.6f, 0.7f, 0.5f, 1.0f},                   // all above
      {0.4f, 0.6f, 0.5f, 0.0f},                   // half and half
      {0.45f, 0.6f, 0.5f, 2.0f * 0.1f / 0.15f - 1.0f},
      {0.9f, 0.1f, 0.5f, 2.0f * 0.1f / 0.2f - 1.0f},  // a wrap: 0.1 high before it, 0.1 low after
      {0.9f, 0.6f, 0.5f, 1.0f},                   // a wrap with both ends high counts as high
      {0.2f, 0.1f, 0.5f, -1.0f},                  // a wrap with both ends low counts as low
      {0.5f, 0.5f, 0.5f, 1.0f},                   // an empty span on the threshold stays finite
  };
  for (const PulseCase& c : cases) {
    EXPECT_NEAR(XnesPulse(c.from, c.to, c.threshold), c.expected, 1e-6f) << c.from << ".." << c.to;
  }
}

}  // namespace
}  // namespace zek
