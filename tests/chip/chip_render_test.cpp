// How chip sounds: the window of the wave a cycle plays, the width, the envelope loop, the
// step sequencer and its rests, mono chords and glide, drift, crush, level, and the display
// fields. Hostile knobs and steps are tested for every type in tests/types.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/chip/chip.h"
#include "instruments/common/semitones.h"
#include "base/notetable.h"
#include "support/blocksizes.h"
#include "support/voicestogether.h"

namespace zek {
namespace {

class ChipRender : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;
  }
  ChipVoice& voice(int i = 0) { return *static_cast<ChipVoice*>(chip.voices[i]); }
  void Play(int note, float velocity = 1.0f) { chip.NoteOn(note, velocity, -1, 0, -1); }
  void Mono() {
    chip.block.monoMode = 1;
    chip.voiceCount = 1;
  }
  // Renders `frames` frames in blocks of `block` and returns the left channel.
  std::vector<float> Render(int frames, int block = 128) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += block) {
      const int n = std::min(block, frames - done);
      const AudioBlock b = chip.Render(n);
      for (int i = 0; i < n; ++i) out.push_back(b.frames > 0 ? b.left[i] : 0.0f);
    }
    return out;
  }
  static float Period(int note) { return 44100.0f / NoteFrequency[note]; }

  Chip chip;
};

TEST_F(ChipRender, DefaultsPlayEntries86To255OfTheWaveEachCycleAtTheNotesPeriod) {
  Play(12);  // 32.7 Hz: 1349 frames per cycle, about 8 frames per wave entry
  const std::vector<float> out = Render(2 * 1349 + 10);
  EXPECT_EQ(voice().pitchPeriod, Period(12));
  EXPECT_EQ(voice().windowLength, 170);
  // Entries 86..255: 145 of 1.0, 10 of 0, 5 of 1.0, 10 of -1.0, in that order.
  const float cycle = Period(12);
  auto at = [&](double entries) { return out[static_cast<std::size_t>(std::lround(cycle * entries / 170.0))]; };
  EXPECT_EQ(at(70), 1.0f);
  EXPECT_EQ(at(150), 0.0f);
  EXPECT_EQ(at(157.5), 1.0f);
  EXPECT_EQ(at(165), -1.0f);
  EXPECT_EQ(at(170 + 70), 1.0f) << "the next cycle starts over";
  double sum = 0.0;
  for (int i = 0; i < 1349; ++i) sum += out[static_cast<std::size_t>(i)];
  EXPECT_NEAR(sum / 1349.0, 140.0 / 170.0, 0.01);
}

TEST_F(ChipRender, AnOctaveUpHalvesThePeriod) {
  Play(45);
  Render(10);
  const float low = voice().pitchPeriod;
  chip.Silence();
  Play(57);
  Render(10);
  EXPECT_EQ(voice().pitchPeriod, low / 2.0f);
}

TEST_F(ChipRender, AWidthOfOnePlaysTheLastTwoEntries) {
  for (int how = 0; how < 2; ++how) {
    Chip wide;
    wide.block.waveTable[254] = 0.5f;
    wide.block.waveTable[255] = -0.25f;
    if (how == 0) {
      wide.block.baseWidth = 1.0f;
    } else {
      std::fill_n(wide.block.widthTable, 256, 1.0f);
    }
    wide.NoteOn(12, 1.0f, -1, 0, -1);
    std::vector<float> out;
    for (int b = 0; b < 22; ++b) {
      const AudioBlock block = wide.Render(128);
      out.insert(out.end(), block.left, block.left + 128);
    }
    const auto* v = static_cast<ChipVoice*>(wide.voices[0]);
    EXPECT_EQ(v->windowLength, 2) << how;
    // From the second cycle on: half a cycle of entry 254, half of entry 255.
    const float cycle = Period(12);
    EXPECT_EQ(out[static_cast<std::size_t>(cycle * 1.25f)], 0.5f) << how;
    EXPECT_EQ(out[static_cast<std::size_t>(cycle * 1.75f)], -0.25f) << how;
    EXPECT_EQ(wide.block.widthShown, 1.0f);
  }
}

TEST_F(ChipRender, WidthsBeyondZeroToOneStayInsideTheWave) {
  for (float floor : {-5.0f, 7.0f}) {
    Chip odd;
    odd.block.baseWidth = floor;
    std::fill_n(odd.block.widthTable, 256, -3.0f);
    odd.NoteOn(100, 1.0f, -1, 0, -1);
    odd.Render(1280);
    const auto* v = static_cast<ChipVoice*>(odd.voices[0]);
    EXPECT_GE(v->windowLength, 2);
    EXPECT_LE(v->windowLength, 170);
  }
}

TEST_F(ChipRender, TheHeldEnvelopeClimbsInAbout2000FramesThenLoopsNearTheTop) {
  Play(57);
  Render(1999, 1);
  EXPECT_NEAR(voice().envPos, 0.9995f, 0.001f);
  float low = 1.0f;
  float high = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    Render(1, 1);
    low = std::min(low, voice().envPos);
    high = std::max(high, voice().envPos);
  }
  EXPECT_NEAR(low, 0.95f, 0.001f);
  EXPECT_NEAR(high, 1.0f, 0.001f);
  EXPECT_EQ(chip.block.envShown[0], voice().envPos);
  EXPECT_EQ(chip.block.envShown[1], voice().widthPos);
}

TEST_F(ChipRender, AReleasedNoteStops501FramesAfterItsEnvelopeReachesOne) {
  Play(57);
  Render(3000);
  chip.ReleaseAll(false);
  int ended = -1;
  int stopped = -1;
  for (int frame = 0; frame < 5000 && stopped < 0; ++frame) {
    Render(1, 1);
    if (ended < 0 && voice().ending) ended = frame;
    if (!voice().sounding) stopped = frame;
  }
  EXPECT_LT(ended, 200);
  EXPECT_EQ(stopped, ended + 501);
}

TEST_F(ChipRender, DefaultStepsRepeatEvery1548FramesWithoutChangingThePitch) {
  Play(57);
  std::vector<std::int32_t> stepAt;
  for (int frame = 0; frame < 4 * 1548 + 1; ++frame) {
    Render(1, 1);
    if (frame % 1548 == 0) stepAt.push_back(voice().step);
    ASSERT_EQ(voice().pitchPeriod, Period(57));
  }
  EXPECT_EQ(stepAt, (std::vector<std::int32_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(chip.block.stepShown, 1);
}

TEST_F(ChipRender, ARestClosesTheGateAtTheEndOfItsCycleAndStepZeroRestartsThePhase) {
  chip.block.steps[1] = kRestStep;
  chip.block.lastStep = 1;
  Play(21);  // 55 Hz: 801.8 frames per cycle
  const std::vector<float> out = Render(2 * 1548 + 10, 1);
  // The rest begins at frame 1548, late in the second cycle, which ends near frame 1604 and
  // plays its last entries (-1.0) until then.
  const auto cycleEnd = static_cast<std::size_t>(std::ceil(2.0 * Period(21))) - 1;
  EXPECT_EQ(out[1590], -1.0f);
  for (std::size_t i = cycleEnd + 1; i < 3096; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_NE(out[3096], 0.0f);
  EXPECT_NEAR(voice().position, 10.0f / Period(21), 1e-4f) << "the phase started again from 0 at the step";
}

// Without vibrato the block size changes no sample, so longer blocks must give what single
// frames give: a rest that closes the gate at a cycle's end inside a block, the next step that
// restarts the phase, the width envelope's windows, a release, and the voice's end inside a
// block, with and without the output options.
TEST_F(ChipRender, LongerBlocksGiveTheSamplesOfSingleFrames) {
  auto render = [](int block, bool outputOptions) {
    Chip c;
    for (int i = 0; i < 256; ++i) {
      c.block.widthTable[i] = static_cast<float>(i % 170) / 256.0f;
      c.block.waveTable[i] = static_cast<float>((i * 37) % 19) / 9.0f - 1.0f;
    }
    c.block.envLoopStart[1] = 0.2f;
    c.block.steps[1] = kRestStep;
    c.block.steps[2] = 12;
    c.block.lastStep = 2;
    c.block.releaseSpeed = 0.3f;
    c.block.crush = outputOptions ? 1 : 0;
    c.block.smooth = outputOptions ? 1 : 0;
    c.NoteOn(50, 0.7f, -1, 0, -1);
    std::vector<float> out;
    // The rest starts at frame 1548, inside a block of 37 and one of 128.
    test::AppendBlocks(c, 37 * 128, block, out);
    c.ReleaseAll(false);
    test::AppendBlocks(c, 4000, block, out);
    EXPECT_FALSE(c.IsSounding());
    return out;
  };
  test::ExpectBlockSizesKeepSamples(render);
}

TEST_F(ChipRender, StepTwelveIsSlightlyLessThanAnOctave) {
  EXPECT_NEAR(1.0f / SemitonePeriodRatio(12), 1.99992f, 1e-5f);
  chip.block.steps[0] = 12;
  Play(57);
  Render(1);
  EXPECT_EQ(voice().pitchPeriod, SemitonePeriodRatio(12) * Period(57));
}

TEST_F(ChipRender, MonoNotesInOneFrameFormAChordWalkedUpwardAndALaterNoteStartsAnother) {
  Mono();
  for (int note : {52, 55, 48}) Play(note);
  std::vector<float> periods;
  for (int step = 0; step < 4; ++step) {
    Render(1548, 1548);
    periods.push_back(voice().pitchPeriod);
  }
  EXPECT_EQ(periods, (std::vector<float>{Period(48), Period(52), Period(55), Period(48)}));
  Play(60);
  EXPECT_EQ(voice().chord.count, 1);
  Render(1);
  EXPECT_EQ(voice().pitchPeriod, Period(60));
}

TEST_F(ChipRender, WithoutStepLoopTheChordWalkStaysOnItsTopNote) {
  Mono();
  chip.block.stepLoop = 0;
  for (int note : {48, 52, 55}) Play(note);
  Render(1548 * 6, 1548);
  EXPECT_EQ(voice().step, 2);
  EXPECT_EQ(voice().pitchPeriod, Period(55));
}

TEST_F(ChipRender, MonoGlideAlsoFollowsARelease) {
  Mono();
  chip.block.glide = 0.05f;  // 1000 frames
  Play(57);
  Render(256);
  chip.ReleaseAll(false);
  Render(128);
  Play(69);
  EXPECT_EQ(voice().glide.framesLeft, 1001);
  EXPECT_EQ(voice().envPos, 0.0f) << "after a release the envelopes start again";
  Render(1024);
  EXPECT_NEAR(voice().basePeriod, Period(69), 0.01f * Period(69));
}

TEST_F(ChipRender, ASlideOfNoFramesChangesNothingAndAHugeOneKeepsThePeriodPositive) {
  Play(57);
  Render(128);
  voice().SlideTo(69, 0);
  Render(128);
  EXPECT_EQ(voice().basePeriod, Period(57));
  voice().SlideTo(0, 1);
  Render(128);
  EXPECT_GT(voice().basePeriod, 0.0f);
  voice().SlideTo(119, 1);
  Render(128);
  EXPECT_GE(voice().pitchPeriod, 0.5f);
  EXPECT_TRUE(std::isfinite(voice().position));
}

TEST_F(ChipRender, DriftOneShrinksBothPeriodsByAThousandthPerFrameDownToTwo) {
  chip.block.drift = 1.0f;
  Play(57);
  Render(128);
  EXPECT_NEAR(voice().basePeriod, Period(57) * std::pow(0.999, 128), 1e-3);
  Render(10000);
  EXPECT_EQ(voice().pitchPeriod, 2.0f);
  EXPECT_EQ(voice().basePeriod, 2.0f);
}

TEST_F(ChipRender, CrushedOutputMovesInSixteenthsAndStartsAtFifteen) {
  chip.block.crush = 1;
  chip.block.waveTable[100] = -1.0f;  // some movement inside the window
  Play(57, 0.5f);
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

TEST_F(ChipRender, LevelZeroStopsVoicesAfter501FramesAndANegativeLevelOnlySilences) {
  chip.block.level = 0.0f;
  for (int note : {57, 60}) Play(note);
  std::vector<float> out = Render(500, 1);
  EXPECT_TRUE(chip.IsSounding());
  Render(1, 1);
  EXPECT_FALSE(chip.IsSounding());
  for (float v : out) ASSERT_EQ(v, 0.0f);

  chip.block.level = -0.5f;
  Play(57);
  out = Render(5000);
  EXPECT_TRUE(chip.IsSounding());
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_F(ChipRender, AFirstNoteThatStartsOnARestRunsItsPhaseSilently) {
  chip.block.steps[0] = kRestStep;
  Play(57);
  const std::vector<float> out = Render(1000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(voice().pitchPeriod, Period(57));
  EXPECT_GE(voice().position, 0.0f);
  EXPECT_LT(voice().position, 1.0f);
}

TEST_F(ChipRender, ThePhaseStaysInsideOneCycleAtPeriodsBelowOneFrame) {
  chip.block.steps[0] = 24;
  chip.block.pitchDelay = 1.0f;  // the limit to 2 frames applies only after the delay
  Play(119);                     // 0.7 frames per cycle
  const std::vector<float> out = Render(1280);
  EXPECT_LT(voice().pitchPeriod, 1.0f);
  EXPECT_GE(voice().position, 0.0f);
  EXPECT_LT(voice().position, 1.0f);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// With crush or smoothing on, voices of one instrument run those steps two at a time: every
// voice must still give its own samples, and the instrument their sum in voice order, whatever
// their number, their lengths within a block (a voice that stops in it) and the block size.
// Reference: each voice alone in an instrument of its own, the blocks summed in voice order.
TEST(ChipVoices, CrushAndSmoothingOfVoicesTogetherKeepEachVoicesSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 3445;
  struct Options {
    const char* name;
    std::uint8_t crush;
    std::uint8_t smooth;
  };
  struct Note {
    int note;
    float velocity;
    std::int32_t length;  // ticks; the shortest ones end and stop their voices within a block
  };
  const Note notes[] = {{40, 1.0f, 40}, {52, 0.7f, -1}, {47, 0.9f, 30}, {64, 0.5f, -1}, {35, 0.8f, 55}};
  for (const Options options : {Options{"crush and smooth", 1, 1}, Options{"crush", 1, 0}, Options{"smooth", 0, 1}}) {
    for (const int voices : {1, 2, 3, 5}) {
      for (const int block : {128, 256, 100}) {
        const auto setUp = [&](Chip& c) {
          c.block.crush = options.crush;
          c.block.smooth = options.smooth;
          c.block.releaseSpeed = 0.9f;
          c.block.vibDepth = 0.3f;
        };
        Chip together;
        setUp(together);
        std::vector<Chip> alone(static_cast<std::size_t>(voices));
        for (Chip& c : alone) setUp(c);
        const auto play = [&](Chip& c, int v) { c.NoteOn(notes[v].note, notes[v].velocity, notes[v].length, 0, -1); };
        ASSERT_NO_FATAL_FAILURE(test::ExpectVoicesTogetherGiveTheirSum(
            together, alone, play, block, 40 * 128, false,
            std::string(options.name) + ", " + std::to_string(voices) + " voices, blocks of " + std::to_string(block)));
      }
    }
  }
}

// The voices' pitch passes run two at a time; a voice that stops within the first chunk of a
// block runs its own. Blocks longer than the mixer's take several chunks, of which only the
// first pairs. Reference: each voice alone in an instrument of its own.
TEST(ChipVoices, PitchPassesOfVoicesTogetherKeepEachVoicesSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 3445;
  struct Case {
    const char* name;
    void (*knobs)(ChipParams&);
  };
  const Case cases[] = {
      {"vibrato and steps", [](ChipParams&) {}},
      {"drift after a pitch delay", [](ChipParams& p) {
         p.drift = 0.9f;
         p.pitchDelay = 0.05f;
       }},
      {"drift without vibrato", [](ChipParams& p) {
         p.vibDepth = 0.0f;
         p.drift = 0.2f;
       }},
  };
  struct Note {
    int note;
    std::int32_t length;  // ticks; the shortest ones end and stop their voices within a block
  };
  const Note notes[] = {{40, 40}, {52, -1}, {47, 300}, {64, -1}, {35, 55}};
  for (const Case& c : cases) {
    for (const int voices : {2, 3, 5}) {
      for (const int block : {128, 300, 77}) {
        for (const bool oneNoteABlock : {false, true}) {
          const auto setUp = [&](Chip& chip) {
            chip.block.steps[1] = 12;
            chip.block.steps[2] = 7;
            chip.block.lastStep = 2;
            chip.block.releaseSpeed = 0.9f;
            chip.block.vibDepth = 0.4f;
            c.knobs(chip.block);
          };
          Chip together;
          setUp(together);
          std::vector<Chip> alone(static_cast<std::size_t>(voices));
          for (Chip& one : alone) setUp(one);
          const auto play = [&](Chip& chip, int v) { chip.NoteOn(notes[v].note, 0.8f, notes[v].length, 0, -1); };
          ASSERT_NO_FATAL_FAILURE(test::ExpectVoicesTogetherGiveTheirSum(
              together, alone, play, block, 40 * 128, oneNoteABlock,
              std::string(c.name) + ", " + std::to_string(voices) + " voices, blocks of " + std::to_string(block) +
                  (oneNoteABlock ? ", one note a block" : "")));
          // Also the clocks and periods of the voices that stopped, which the next note takes on.
          for (int v = 0; v < voices; ++v) {
            const auto& paired = static_cast<const ChipVoice&>(*together.voices[v]);
            const auto& own = static_cast<const ChipVoice&>(*alone[static_cast<std::size_t>(v)].voices[0]);
            EXPECT_EQ(paired.noteFrames, own.noteFrames) << c.name << ", voice " << v;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(paired.pitchPeriod), std::bit_cast<std::uint32_t>(own.pitchPeriod))
                << c.name << ", voice " << v;
          }
        }
      }
    }
  }
}

// The display's read position is that of the block's last read, so it does not depend on how
// the frames were cut into blocks, also when a rest leaves the block's last frames unread.
TEST(ChipDisplay, ReadPositionIsThatOfTheLastReadWhateverTheBlockSize) {
  auto shown = [](int block, int frames) {
    Chip c;
    for (int i = 0; i < 256; ++i) c.block.waveTable[i] = static_cast<float>((i * 37) % 19) / 9.0f - 1.0f;
    c.block.steps[1] = kRestStep;
    c.block.lastStep = 1;
    c.NoteOn(50, 0.7f, -1, 0, -1);
    std::vector<float> out;
    test::AppendBlocks(c, frames, block, out);
    return c.block.envShown[2];
  };
  for (const int frames : {1000, 1548 + 300}) {  // the second ends inside the rest
    const float single = shown(1, frames);
    EXPECT_GE(single, 0.0f) << frames;
    EXPECT_EQ(shown(128, frames), single) << frames;
    EXPECT_EQ(shown(frames, frames), single) << frames;
  }
}

}  // namespace
}  // namespace zek
