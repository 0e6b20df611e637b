// How vsmp sounds: pitch against the root note, loops and the end of a one-shot sample, the
// step sequencer and its rests, mono chords and glide, drift, crush, level, and loops and
// root notes out of range. Hostile knobs are tested for every type in tests/types.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "instruments/common/semitones.h"
#include "base/notetable.h"
#include "support/blocksizes.h"
#include "support/voicestogether.h"
#include "instruments/vsmp/vsmp.h"

namespace zek {
namespace {

class VsmpRender : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;
    vsmp.block.sampleLoopEnd = 1.0f;
  }
  VsmpVoice& voice(int i = 0) { return *static_cast<VsmpVoice*>(vsmp.voices[i]); }
  void SetSample(const std::vector<float>& values) {
    vsmp.SetSample(values.data(), static_cast<std::int32_t>(values.size()));
  }
  // A held note of full velocity.
  void Play(int note) { vsmp.NoteOn(note, 1.0f, -1, 0, -1); }
  // Renders `frames` frames in blocks of `block` and returns the left channel.
  std::vector<float> Render(int frames, int block = 128) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += block) {
      const int n = std::min(block, frames - done);
      const AudioBlock b = vsmp.Render(n);
      for (int i = 0; i < n; ++i) out.push_back(b.frames > 0 ? b.left[i] : 0.0f);
    }
    return out;
  }

  Vsmp vsmp;
};

std::vector<float> Ramp(int frames) {
  std::vector<float> ramp(static_cast<std::size_t>(frames));
  for (int k = 0; k < frames; ++k) ramp[static_cast<std::size_t>(k)] = static_cast<float>(k) / static_cast<float>(frames);
  return ramp;
}

// `cycles` whole sine cycles over `frames` frames.
std::vector<float> Sine(int frames, int cycles) {
  std::vector<float> sine(static_cast<std::size_t>(frames));
  for (int k = 0; k < frames; ++k) {
    sine[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles * k / frames));
  }
  return sine;
}

TEST_F(VsmpRender, TheRootNotePlaysAtTheStoredRateAndAnOctaveUpTwiceAsFast) {
  SetSample(Ramp(1000));
  Play(36);
  const std::vector<float> atRoot = Render(800);
  EXPECT_EQ(voice().pitchPeriod, 1.0f);
  for (int i = 0; i < 800; i += 50) EXPECT_NEAR(atRoot[static_cast<std::size_t>(i)], i / 1000.0, 0.002) << i;

  vsmp.Silence();
  Play(48);
  const std::vector<float> octaveUp = Render(400);
  EXPECT_EQ(voice().pitchPeriod, 0.5f);
  for (int i = 0; i < 400; i += 25) EXPECT_NEAR(octaveUp[static_cast<std::size_t>(i)], 2 * i / 1000.0, 0.003) << i;
}

TEST_F(VsmpRender, ALoopingSampleWrapsWithoutAJump) {
  // Ten whole cycles, looped over the second half, played at an odd rate: the output follows
  // the sine through every wrap.
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.sampleLoopStart = 0.5f;
  Play(38);  // two semitones up: 1.12 sample frames per output frame
  const std::vector<float> out = Render(5000);
  const double rate = NoteFrequency[38] / NoteFrequency[36];
  int wraps = 0;
  double pos = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    pos += rate;
    if (pos >= 1000.0) {
      pos -= 500.0;
      ++wraps;
    }
    // The area read is the mean of the frames' steps over the span just covered: the sine at
    // the span's middle, half a frame late.
    const double expected = std::sin(2.0 * std::numbers::pi * 10.0 * (pos - 0.5 * rate - 0.5) / 1000.0);
    ASSERT_NEAR(out[i], expected, 0.02) << "frame " << i;
  }
  EXPECT_GE(wraps, 8);
}

TEST_F(VsmpRender, AOneShotSampleEndsAtItsLoopEndAndStops501FramesAfterTheRelease) {
  SetSample(std::vector<float>(2000, 0.5f));
  vsmp.block.sampleLoopEnd = 0.5f;
  Play(36);
  int endFrame = -1;
  int envelopeDone = -1;
  int stopped = -1;
  for (int frame = 0; frame < 10000 && stopped < 0; ++frame) {
    const AudioBlock b = vsmp.Render(1);
    const float out = b.frames > 0 ? b.left[0] : 0.0f;
    if (endFrame < 0 && voice().released) {
      endFrame = frame;
      EXPECT_EQ(out, 0.0f) << "the gate closes where the sample ends";
    }
    if (envelopeDone < 0 && voice().ending) envelopeDone = frame;
    if (!voice().sounding) stopped = frame;
  }
  EXPECT_NEAR(endFrame, 999, 1);
  ASSERT_GT(envelopeDone, endFrame);
  EXPECT_EQ(stopped, envelopeDone + 501);
}

TEST_F(VsmpRender, DefaultStepsRepeatEvery1548FramesWithoutChangingThePitch) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  Play(36);
  std::vector<std::int32_t> stepAt;
  for (int frame = 0; frame < 4 * 1548 + 1; ++frame) {
    vsmp.Render(1);
    if (frame % 1548 == 0) stepAt.push_back(voice().step);
    ASSERT_EQ(voice().pitchPeriod, 1.0f);
  }
  EXPECT_EQ(stepAt, (std::vector<std::int32_t>{0, 1, 2, 0, 1}));
}

TEST_F(VsmpRender, ARestClosesTheGateAtTheNextZeroCrossingAndTheNextStepReopensIt) {
  SetSample(Sine(1000, 10));  // zero crossings every 50 frames
  vsmp.block.sampleLoop = 1;
  vsmp.block.steps[1] = kRestStep;
  vsmp.block.lastStep = 1;
  Play(36);
  const std::vector<float> out = Render(3 * 1548 + 200, 1);
  // The rest begins at frame 1548, in the middle of a half cycle (1548 = 30 x 50 + 48).
  EXPECT_NE(out[1548], 0.0f);
  EXPECT_NE(out[1549], 0.0f);
  int firstSilent = -1;
  for (int i = 1548; i < 3096 && firstSilent < 0; ++i) {
    if (out[static_cast<std::size_t>(i)] == 0.0f) firstSilent = i;
  }
  EXPECT_NEAR(firstSilent, 1550, 1);
  for (int i = firstSilent; i < 3096; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
  EXPECT_NE(out[3096 + 5], 0.0f) << "step 0 opens the gate again";
}

// Without vibrato the block size changes no sample, so longer blocks must give what single
// frames give: a rest that closes the gate at a zero crossing inside a block, the next step
// that opens it again, a release, and the voice's end inside a block, with and without the
// output options.
TEST_F(VsmpRender, LongerBlocksGiveTheSamplesOfSingleFrames) {
  const std::vector<float> sample = Sine(1000, 10);  // zero crossings every 50 frames
  auto render = [&sample](int block, bool outputOptions) {
    Vsmp v;
    v.SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
    v.block.sampleLoop = 1;
    v.block.sampleLoopEnd = 1.0f;
    v.block.steps[1] = kRestStep;
    v.block.steps[2] = 7;
    v.block.lastStep = 2;
    v.block.releaseSpeed = 1.0f;  // 2000 frames
    v.block.crush = outputOptions ? 1 : 0;
    v.block.smooth = outputOptions ? 1 : 0;
    v.NoteOn(40, 0.7f, -1, 0, -1);
    std::vector<float> out;
    // The rest starts at frame 1548, inside a block of 37 and one of 128.
    test::AppendBlocks(v, 37 * 128, block, out);
    v.ReleaseAll(false);
    test::AppendBlocks(v, 4000, block, out);
    EXPECT_FALSE(v.IsSounding());
    return out;
  };
  test::ExpectBlockSizesKeepSamples(render);
}

TEST_F(VsmpRender, StepTranspositionsUseTheTablesSemitoneAndOutOfRangeValuesAreLimited) {
  SetSample(Sine(1000, 10));
  struct Case {
    std::int32_t step;
    float factor;  // pitch factor against the root
  } cases[] = {{12, 1.99992f}, {-12, 1.0f / 1.99992f}, {24, 3.99967f}, {700, 3.99967f}, {-900, 1.0f / 3.99967f}};
  for (const Case& c : cases) {
    vsmp.Silence();
    vsmp.block.steps[0] = c.step;
    Play(36);
    Render(1);
    EXPECT_NEAR(1.0f / voice().pitchPeriod, c.factor, 1e-4f) << c.step;
    EXPECT_EQ(voice().pitchPeriod, SemitonePeriodRatio(c.step));
  }
}

TEST_F(VsmpRender, MonoNotesInOneFrameFormAChordWalkedUpwardAndALaterNoteStartsAnother) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.monoMode = 1;
  vsmp.voiceCount = 1;
  for (int note : {55, 48, 52}) Play(note);
  std::vector<float> periods;
  for (int step = 0; step < 4; ++step) {
    Render(1548, 1548);
    periods.push_back(voice().pitchPeriod);
  }
  auto period = [](int note) { return NoteFrequency[36] / NoteFrequency[note]; };
  EXPECT_EQ(periods, (std::vector<float>{period(48), period(52), period(55), period(48)}));
  // 100 frames or more after the chord began: a new chord of one note, played by the sequence.
  Play(60);
  EXPECT_EQ(voice().chord.count, 1);
  Render(1);
  EXPECT_EQ(voice().pitchPeriod, period(60));
}

TEST_F(VsmpRender, ANinthChordNoteIsDropped) {
  SetSample(Sine(1000, 10));
  vsmp.block.monoMode = 1;
  vsmp.voiceCount = 1;
  for (int note = 40; note < 49; ++note) Play(note);
  EXPECT_EQ(voice().chord.count, 8);
  EXPECT_EQ(voice().chord.notes[7], 47);
}

TEST_F(VsmpRender, MonoGlideOnlyWhileANoteIsHeld) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.monoMode = 1;
  vsmp.block.glide = 0.05f;  // 1000 frames
  vsmp.voiceCount = 1;
  Play(36);
  Render(256);
  Play(48);  // legato: glides from period 1 toward 0.5
  EXPECT_EQ(voice().glide.framesLeft, 1001);
  Render(500);
  EXPECT_GT(voice().basePeriod, 0.55f);
  EXPECT_LT(voice().basePeriod, 0.95f);
  Render(600);
  EXPECT_NEAR(voice().basePeriod, 0.5f, 0.01f);
  vsmp.ReleaseAll(false);
  Play(36);  // after a release: no glide
  EXPECT_EQ(voice().glide.framesLeft, 0);
  EXPECT_EQ(voice().basePeriod, 1.0f);
}

TEST_F(VsmpRender, SlidesGlideThePitchAndASlideOfNoFramesChangesNothing) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.voiceCount = 1;
  Play(36);
  Render(128);
  voice().SlideTo(48, 0);
  Render(256);
  EXPECT_EQ(voice().basePeriod, 1.0f);
  // A part's slide: 500 ticks into the note, over 300 ticks (645 frames).
  vsmp.Silence();
  vsmp.NoteOn(36, 1.0f, 500, 48, 300);
  Render(128 * 9);
  EXPECT_EQ(voice().basePeriod, 1.0f) << "59 ticks per block: the slide starts after the ninth";
  Render(645);
  EXPECT_NEAR(voice().basePeriod, 0.5f, 0.01f);
}

TEST_F(VsmpRender, DriftOneShrinksThePeriodByAThousandthPerFrameDownToItsLimit) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.drift = 1.0f;
  Play(36);
  Render(128);
  EXPECT_NEAR(voice().basePeriod, std::pow(0.999, 128), 1e-4);
  Render(10000);
  EXPECT_EQ(voice().basePeriod, 0.01f);
  EXPECT_EQ(voice().pitchPeriod, 0.01f);
}

TEST_F(VsmpRender, CrushedOutputMovesInSixteenthsAndStartsAtFifteen) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.crush = 1;
  vsmp.NoteOn(36, 0.5f, -1, 0, -1);
  const std::vector<float> out = Render(3000);
  EXPECT_EQ(out[0], 15.0f / 16.0f * 0.5f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float sixteenths = out[i] / 0.5f * 16.0f;
    ASSERT_EQ(sixteenths, std::round(sixteenths)) << i;
    if (i > 0) {
      ASSERT_LE(std::fabs(out[i] - out[i - 1]), 0.5f / 16.0f + 1e-6f) << i;
    }
  }
}

TEST_F(VsmpRender, LevelZeroSilencesWithoutStopping) {
  SetSample(Sine(1000, 10));
  vsmp.block.sampleLoop = 1;
  vsmp.block.level = 0.0f;
  for (int note : {36, 40, 43}) Play(note);
  const std::vector<float> out = Render(5000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_TRUE(vsmp.IsSounding());
}

TEST_F(VsmpRender, WithoutASampleAVoiceStopsAtOnce) {
  Play(36);
  EXPECT_TRUE(vsmp.IsSounding());
  const AudioBlock b = vsmp.Render(128);
  EXPECT_FALSE(vsmp.IsSounding());
  for (int i = 0; i < b.frames; ++i) EXPECT_EQ(b.left[i], 0.0f);
}

TEST_F(VsmpRender, AFirstNoteThatStartsOnARestAdvancesAtItsOwnPitchSilently) {
  SetSample(Sine(1000, 10));
  vsmp.block.steps[0] = kRestStep;
  vsmp.block.sampleLoop = 1;
  Play(48);
  const std::vector<float> out = Render(1000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(voice().pitchPeriod, 0.5f);
  EXPECT_TRUE(std::isfinite(voice().position));
  EXPECT_GT(voice().position, 0.0f);
}

TEST_F(VsmpRender, OutOfRangeIntsAndLoopsKeepEverySampleFinite) {
  struct Case {
    std::int32_t lastStep, rootNote, step;
    float loopStart, loopEnd;
  } cases[] = {{-7, -3, -100, 0.6f, 0.4f}, {500, 500, 100, -2.0f, 5.0f}, {31, 119, 998, 0.5f, 0.5f},
               {0, 0, std::numeric_limits<std::int32_t>::min(), 0.0f, 0.0f}};
  for (const Case& c : cases) {
    for (std::uint8_t loop : {std::uint8_t{0}, std::uint8_t{1}}) {
      Vsmp hostile;
      hostile.SetSample(Sine(50, 2).data(), 50);
      hostile.block.lastStep = c.lastStep;
      hostile.block.rootNote = c.rootNote;
      std::fill_n(hostile.block.steps, 32, c.step);
      hostile.block.sampleLoop = loop;
      hostile.block.sampleLoopStart = c.loopStart;
      hostile.block.sampleLoopEnd = c.loopEnd;
      hostile.block.stepSpeed = 1.3f;  // a step every frame or so
      for (int note : {0, 119}) hostile.NoteOn(note, 1.0f, -1, 0, -1);
      for (int block = 0; block < 30; ++block) {
        const AudioBlock b = hostile.Render(128);
        for (int i = 0; i < b.frames; ++i) ASSERT_TRUE(std::isfinite(b.left[i])) << c.lastStep;
      }
    }
  }
}

// With crush or smoothing on, voices of one instrument run those steps two at a time: every
// voice must still give its own samples, and the instrument their sum in voice order, whatever
// their number, their lengths within a block (a voice that stops in it), the frames a rest
// leaves one by one while another voice's are held, a sample that stops rather than loops, and
// the block size. Reference: each
// voice alone in an instrument of its own, the blocks summed in voice order.
TEST(VsmpVoices, CrushAndSmoothingOfVoicesTogetherKeepEachVoicesSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 3445;
  std::vector<float> sample(1000);
  for (std::size_t k = 0; k < sample.size(); ++k) {
    sample[k] = 0.8f * std::sin(static_cast<float>(k) * 0.0628f) + 0.1f * std::sin(static_cast<float>(k) * 0.71f);
  }
  struct Options {
    const char* name;
    std::uint8_t crush;
    std::uint8_t smooth;
    std::uint8_t loop;
  };
  struct Note {
    int note;
    float velocity;
    std::int32_t length;  // ticks; the shortest ones end and stop their voices within a block
  };
  // The lowest note's rests wait longest for a zero crossing: its frames one by one span blocks
  // in which the voices before it run whole stretches.
  const Note notes[] = {{52, 1.0f, -1}, {57, 0.7f, 900}, {60, 0.9f, -1}, {24, 0.5f, -1}, {35, 0.8f, 55}};
  const Options optionSets[] = {{"crush and smooth", 1, 1, 1}, {"crush", 1, 0, 1}, {"smooth", 0, 1, 1},
                                {"crush and smooth, sample that stops", 1, 1, 0}};
  for (const Options options : optionSets) {
    for (const int voices : {1, 2, 3, 5}) {
      for (const int block : {128, 256, 100}) {
        const auto setUp = [&](Vsmp& v) {
          v.SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
          v.block.crush = options.crush;
          v.block.smooth = options.smooth;
          v.block.sampleLoop = options.loop;
          v.block.sampleLoopEnd = 1.0f;
          v.block.rootNote = 72;
          v.block.steps[1] = kRestStep;  // rests that close the gates at zero crossings
          v.block.steps[2] = 7;
          v.block.lastStep = 2;
          v.block.stepSpeed = 0.9f;
          v.block.releaseSpeed = 0.9f;
          v.block.vibDepth = 0.3f;
        };
        Vsmp together;
        setUp(together);
        std::vector<Vsmp> alone(static_cast<std::size_t>(voices));
        for (Vsmp& v : alone) setUp(v);
        const auto play = [&](Vsmp& v, int k) { v.NoteOn(notes[k].note, notes[k].velocity, notes[k].length, 0, -1); };
        // One note a block, so that the voices' rests fall apart.
        ASSERT_NO_FATAL_FAILURE(test::ExpectVoicesTogetherGiveTheirSum(
            together, alone, play, block, 40 * 128, true,
            std::string(options.name) + ", " + std::to_string(voices) + " voices, blocks of " + std::to_string(block)));
      }
    }
  }
}

}  // namespace
}  // namespace zek
