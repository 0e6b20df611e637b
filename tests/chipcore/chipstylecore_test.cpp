// The chip-style core under each value of its rules: which notes glide, what a note-on restarts,
// what a step does to a tone's gate, phase and period, how far periods are kept in range, and
// what a slide of no frames does to a glide under way.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "base/floatmath.h"
#include "instruments/common/chipstylecore.h"

namespace zek {
namespace {

// Compile-time rules that ChipStyleCore reads as static members; the three aliases below pick
// which glide, phase, slide and range behaviour a test runs under. The period limits are small so
// that one frame can push a period past them: the range test shows kEveryMove holding every move
// to kPeriodMax, while under kMotionThenSafety a glide stops only at kSafePeriodMax and a step may
// leave 2..100.
template <bool GlideAfterRelease, bool PhaseRestarts, bool FailedSlideEnds, PeriodRange Range>
struct Rules {
  static constexpr bool kGlideAfterRelease = GlideAfterRelease;
  static constexpr bool kPhaseRestartsWithGate = PhaseRestarts;
  static constexpr bool kFailedSlideEndsGlide = FailedSlideEnds;
  static constexpr PeriodRange kPeriodRange = Range;
  static constexpr float kPeriodMin = 2.0f;
  static constexpr float kPeriodMax = 100.0f;
  static constexpr float kSafePeriodMin = 0.5f;
  static constexpr float kSafePeriodMax = 1000.0f;
};
using ChipLike = Rules<true, true, false, PeriodRange::kMotionThenSafety>;
using VsmpLike = Rules<false, false, false, PeriodRange::kMotionThenSafety>;
using XnesLike = Rules<false, true, true, PeriodRange::kEveryMove>;

// Three steps: untransposed, 12 semitones, then a rest; the step test sees the walk return to step
// 0 after the rest.
constexpr std::int32_t kSteps[3] = {0, 12, kRestStep};
constexpr StepWalk kWalk{kSteps, 3, true};
// A step falls due every 10 frames, so Frames(kStepFrames - 1) followed by Frame() lands exactly
// on the next step.
constexpr std::int32_t kStepFrames = 10;
// A chord note's period is its own number, so the chord test reads the walked note straight from
// pitchPeriod (60, 64, 67).
const auto kChordPeriod = [](std::int32_t chordNote) { return static_cast<float>(chordNote); };

// A core and one tone with a held note at period 50 whose first step has passed.
template <typename R>
struct Rig {
  // Gliding from a period of 0 returns false, so StartTone starts the tone afresh at 50;
  // RestartClocks starts the clocks for a note that is not a chord, and the one Frame passes step
  // 0, leaving the gate open, step 0 and pitchPeriod 50.
  Rig() {
    const bool glided = core.GlideToNote(true, 0.0f, true, 50.0f, 0.0f);
    ChipStyleCore<R>::StartTone(tone.Tone(), glided, 50.0f);
    core.RestartClocks(false, 60);
    Frame();
  }
  // One frame without drift or vibrato; returns MovePitch's result.
  bool Frame(double periodFactor = 1.0, std::int32_t delayFrames = 1 << 30) {
    // A default motion has no drift or vibrato; the very long delay keeps the pitch delay from
    // ending, so periodFactor only acts when a test passes a short delayFrames.
    PitchMotion motion;
    motion.delayFrames = delayFrames;
    double factor = periodFactor;
    // BeginFrame advances the clocks and may change factor, MovePitch applies the frame to the
    // tone, and EndFrame closes the frame; every frame in these tests keeps that order.
    const ChipStyleFrame frame = core.BeginFrame(kStepFrames, motion, factor);
    const bool sequenceStep = core.MovePitch(tone.Tone(), frame, factor, kWalk, kChordPeriod);
    core.EndFrame();
    return sequenceStep;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  ChipStyleCore<R> core;
  ChipStyleTone tone;
};

TEST(ChipStyleCore, AMonoNoteGlidesAfterAReleaseOnlyUnderTheRuleThatSaysSo) {
  struct Case {
    bool afterRelease;   // the previous note was released
    bool chipRule;       // kGlideAfterRelease
    bool glides;
  };
  // Only one combination fails to glide: a released previous note under a rule without
  // kGlideAfterRelease.
  const Case cases[] = {{false, true, true}, {false, false, true}, {true, true, true}, {true, false, false}};
  for (const Case& c : cases) {
    auto glideOf = [&](auto& voice) {
      if (c.afterRelease) voice.core.ReleaseClocks();
      return voice.core.GlideToNote(true, 0.05f, true, 25.0f, voice.tone.basePeriod);
    };
    Rig<ChipLike> chip;
    Rig<VsmpLike> vsmp;
    const bool glided = c.chipRule ? glideOf(chip) : glideOf(vsmp);
    const Glide& glide = c.chipRule ? chip.core.glide : vsmp.core.glide;
    EXPECT_EQ(glided, c.glides) << c.afterRelease << c.chipRule;
    EXPECT_EQ(glide.framesLeft, c.glides ? 1001 : 0) << "round(0.05 x 20000) frames, plus the start";
  }
}

TEST(ChipStyleCore, NoNoteGlidesInPolyModeAtTheThresholdOrWhenTheTypeForbidsIt) {
  Rig<ChipLike> voice;
  EXPECT_FALSE(voice.core.GlideToNote(false, 0.05f, true, 25.0f, 50.0f)) << "poly";
  EXPECT_FALSE(voice.core.GlideToNote(true, kGlideThreshold, true, 25.0f, 50.0f)) << "at the threshold";
  EXPECT_FALSE(voice.core.GlideToNote(true, 0.05f, false, 25.0f, 50.0f)) << "the type's own condition";
  // A current period of 0 leaves nothing to glide from.
  EXPECT_FALSE(voice.core.GlideToNote(true, 0.05f, true, 25.0f, 0.0f)) << "no period to glide from";
  ASSERT_TRUE(voice.core.GlideToNote(true, 0.05f, true, 25.0f, 50.0f));
  // This glide is started only so that the next call, which does not glide, can be seen to end it.
  EXPECT_FALSE(voice.core.GlideToNote(false, 0.05f, true, 25.0f, 50.0f));
  EXPECT_EQ(voice.core.glide.framesLeft, 0) << "a note that does not glide ends the glide under way";
}

TEST(ChipStyleCore, ANoteOnRestartsTheToneUnlessItGlidesLegatoAndStartsThePhaseOverOnlyAfterARelease) {
  struct Case {
    bool glided;
    bool released;
    bool startsOver;
  };
  // The tone starts over unless it glided from an unreleased note; position and prevFraction
  // return to 0 only after a release.
  const Case cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    ChipStyleTone tone;
    tone.pitchPeriod = 40.0f;
    tone.basePeriod = 50.0f;
    // Every field starts away from its reset value, so each reset shows as 0, -1 or false.
    tone.position = tone.fraction = tone.prevFraction = 0.25f;
    tone.envPos = 0.5f;
    tone.step = 2;
    tone.stopPending = true;
    tone.released = c.released;
    EXPECT_EQ(ChipStyleCore<ChipLike>::StartTone(tone.Tone(), c.glided, 30.0f), c.startsOver);
    EXPECT_EQ(tone.basePeriod, c.glided ? 50.0f : 30.0f) << "a glide carries the period there";
    EXPECT_EQ(tone.pitchPeriod, 40.0f) << "until the first step";
    EXPECT_FALSE(tone.stopPending);
    EXPECT_FALSE(tone.released);
    EXPECT_EQ(tone.envPos, c.startsOver ? 0.0f : 0.5f);
    EXPECT_EQ(tone.step, c.startsOver ? -1 : 2);
    EXPECT_EQ(tone.position, c.released ? 0.0f : 0.25f);
    EXPECT_EQ(tone.prevFraction, c.released ? 0.0f : 0.25f);
  }
  ChipStyleTone first;
  ChipStyleCore<ChipLike>::StartTone(first.Tone(), false, 30.0f);
  EXPECT_EQ(first.pitchPeriod, 30.0f) << "a tone that never had a period runs at its note's";
}

TEST(ChipStyleCore, StepsTransposeTheBasePeriodAndARestClosesTheGateOnlyAtTheTypesNextStop) {
  Rig<ChipLike> voice;
  EXPECT_TRUE(voice.tone.gate);
  EXPECT_EQ(voice.tone.step, 0);
  EXPECT_EQ(voice.tone.pitchPeriod, 50.0f);
  // Nine frames plus this one make the tenth since step 0, so step 1 falls due and halves 50 to
  // about 25.001.
  voice.Frames(kStepFrames - 1);
  EXPECT_TRUE(voice.Frame()) << "a sequence step is reported for the display";
  EXPECT_EQ(voice.tone.step, 1);
  EXPECT_EQ(voice.tone.pitchPeriod, SemitonePeriodRatio(12) * 50.0f);
  // Ten more frames reach step 2, the rest, which leaves the gate and pitch as they were.
  voice.Frames(kStepFrames);
  EXPECT_EQ(voice.tone.step, 2);
  EXPECT_TRUE(voice.tone.gate) << "the rest waits for the type's stop";
  EXPECT_TRUE(voice.tone.stopPending);
  EXPECT_EQ(voice.tone.pitchPeriod, SemitonePeriodRatio(12) * 50.0f) << "a rest keeps the pitch";
  voice.Frames(kStepFrames);
  EXPECT_EQ(voice.tone.step, 0) << "the walk loops";
}

template <typename R>
float PositionAfterAStepOpensTheGate() {
  // The gate is closed and the phase moved to 0.75 by hand; the step due after 10 frames is not a
  // rest, so it opens the gate, and the rule decides whether the phase returns to 0 or stays at
  // 0.75.
  Rig<R> voice;
  voice.tone.gate = false;
  voice.tone.position = 0.75f;
  voice.Frames(kStepFrames);
  return voice.tone.position;
}

TEST(ChipStyleCore, AStepThatOpensTheGateRestartsThePhaseOnlyUnderTheRuleThatSaysSo) {
  EXPECT_EQ(PositionAfterAStepOpensTheGate<ChipLike>(), 0.0f);
  EXPECT_EQ(PositionAfterAStepOpensTheGate<VsmpLike>(), 0.75f);
}

TEST(ChipStyleCore, AChordIsWalkedFromItsLowestNoteWithoutReportingSequenceSteps) {
  Rig<ChipLike> voice;
  // The chord is rebuilt from notes added out of order, and step -1 makes the next frame begin the
  // walk, which then goes 60, 64, 67 and back to 60, one note every kStepFrames.
  voice.core.chord.Clear();
  for (const std::int32_t note : {64, 60, 67}) voice.core.RestartClocks(true, note);
  voice.tone.step = -1;
  const float expected[] = {60.0f, 64.0f, 67.0f, 60.0f};
  for (const float period : expected) {
    EXPECT_FALSE(voice.Frame());
    EXPECT_EQ(voice.tone.pitchPeriod, period);
    voice.Frames(kStepFrames - 1);
  }
}

// Periods after one frame of a glide that multiplies them by 1 + ln(1e9), about 21.7, and
// after a step of 24 semitones down from a base that drift has just taken to the top of the
// range.
template <typename R>
std::pair<float, float> PeriodsOutOfRange() {
  // A one-frame glide toward 5e10 multiplies 50 by about 21.7, to roughly 1086: past both
  // kPeriodMax and kSafePeriodMax.
  Rig<R> glide;
  glide.core.SlideFrom(50.0f, 5.0e10f, 1);
  glide.Frame();
  Rig<R> step;
  const std::int32_t steps[1] = {-24};
  step.Frames(kStepFrames - 1);
  PitchMotion motion;
  // A factor of 10 takes the base from 50 to 500, over kPeriodMax, on the frame where the -24 step
  // falls due; that step then multiplies by roughly 4, to about 400, which stays within the safety
  // range.
  double factor = 10.0;
  const ChipStyleFrame frame = step.core.BeginFrame(kStepFrames, motion, factor);
  step.core.MovePitch(step.tone.Tone(), frame, factor, StepWalk{steps, 1, true}, kChordPeriod);
  EXPECT_EQ(step.tone.basePeriod, R::kPeriodMax) << "drift and vibrato stay in range under every rule";
  return {glide.tone.basePeriod, step.tone.pitchPeriod};
}

TEST(ChipStyleCore, EveryMoveStaysInRangeUnderThatRuleElseOnlyWithinTheSafetyRange) {
  const auto [chipGlide, chipStep] = PeriodsOutOfRange<ChipLike>();
  EXPECT_EQ(chipGlide, ChipLike::kSafePeriodMax);
  EXPECT_EQ(chipStep, SemitonePeriodRatio(-24) * ChipLike::kPeriodMax);
  const auto [xnesGlide, xnesStep] = PeriodsOutOfRange<XnesLike>();
  EXPECT_EQ(xnesGlide, XnesLike::kPeriodMax);
  EXPECT_EQ(xnesStep, XnesLike::kPeriodMax);
}

template <typename R>
std::int32_t GlideFramesLeftAfterASlideOfNoFrames() {
  Rig<R> voice;
  // A 100-frame glide holds 101 frames left (its frames plus the start); the zero-frame slide
  // either leaves it at that or ends it at 0, depending on the rule.
  voice.core.SlideFrom(50.0f, 25.0f, 100);
  voice.core.SlideFrom(50.0f, 30.0f, 0);
  return voice.core.glide.framesLeft;
}

TEST(ChipStyleCore, ASlideOfNoFramesEndsTheGlideUnderWayOnlyUnderTheRuleThatSaysSo) {
  EXPECT_EQ(GlideFramesLeftAfterASlideOfNoFrames<ChipLike>(), 101);
  EXPECT_EQ(GlideFramesLeftAfterASlideOfNoFrames<XnesLike>(), 0);
}

// Runs of steady frames against single frames, block after block: the same period factors and
// clocks, and no frame counted as steady in which BeginFrame finds a step or a glide or the
// pitch delay ends.
TEST(ChipStyleCore, SteadyRunsGiveThePeriodFactorsAndClocksOfSingleFrames) {
  struct Case {
    const char* what;
    std::int32_t stepFrames;
    std::int32_t glideFrames;
    float pitchDelay;  // 0.05: 200 frames
    float vibDepth;
    float vibRate;
    bool chord;
  };
  const Case cases[] = {
      {"vibrato, a step every 37 frames", 37, 0, 0.0f, 0.6f, 0.35f, false},
      {"a step every frame", 0, 0, 0.0f, 0.6f, 0.35f, false},
      {"a glide first", 50, 300, 0.0f, 0.6f, 0.35f, false},
      {"the pitch delay ending", 1548, 0, 0.05f, 0.6f, 0.9f, false},
      {"no vibrato", 100, 0, 0.0f, 0.0f, 0.35f, false},
      {"a chord's window filling, the phase wrapping every frame", 40, 0, 0.0f, 0.6f, 60.0f, true},
  };
  constexpr int kBlockFrames = 128;
  for (const Case& c : cases) {
    ChipStyleCore<ChipLike> single;
    // The chord case adds a second note, 64, so the chord's walk and its age run alongside the
    // other clocks.
    single.RestartClocks(c.chord, 60);
    if (c.chord) single.RestartClocks(true, 64);
    if (c.glideFrames > 0) single.SlideFrom(50.0f, 25.0f, c.glideFrames);
    // The steady core is copied after setup, so both cores start every case from identical state.
    ChipStyleCore<ChipLike> steady = single;
    const PitchMotion motion = PitchMotion::Derive(0.6f, c.vibDepth, c.vibRate, c.pitchDelay);
    for (int block = 0; block < 8; ++block) {
      // Both factors start each block from the drift per frame; the single-frame pass records each
      // frame's factor as it goes, so the steady pass can be compared with it frame by frame.
      double singleFactor = motion.driftPerFrame;
      double steadyFactor = motion.driftPerFrame;
      ChipStyleFrame frames[kBlockFrames];
      double factors[kBlockFrames];
      for (int i = 0; i < kBlockFrames; ++i) {
        frames[i] = single.BeginFrame(c.stepFrames, motion, singleFactor);
        factors[i] = singleFactor;
        single.EndFrame();
      }
      for (int i = 0; i < kBlockFrames;) {
        // SteadyFrames gives how many of the remaining frames can be passed as one run; 0 means
        // the next frame has to go through BeginFrame alone.
        const std::int32_t run = steady.SteadyFrames(c.stepFrames, motion, kBlockFrames - i);
        if (run == 0) {
          steady.BeginFrame(c.stepFrames, motion, steadyFactor);
          steady.EndFrame();
          ASSERT_EQ(steadyFactor, factors[i]) << c.what << " block " << block << " frame " << i;
          ++i;
          continue;
        }
        // The callback is called for each frame j of the run; moves carries, as a compile-time
        // value, whether the pitch moves in that frame, which must match the single frame's
        // pitchMoves.
        steady.PassSteadyFrames(run, motion, steadyFactor, [&](std::int32_t j, auto moves, double factor) {
          const int frame = i + j;
          EXPECT_FALSE(frames[frame].stepDue || frames[frame].gliding) << c.what << " frame " << frame;
          EXPECT_EQ(frames[frame].pitchMoves, decltype(moves)::value) << c.what << " frame " << frame;
          EXPECT_EQ(factor, factors[frame]) << c.what << " block " << block << " frame " << frame;
        });
        i += run;
      }
      // At each block's end the factor and every clock must equal those of the single-frame core,
      // not just the per-frame factors.
      EXPECT_EQ(steadyFactor, singleFactor) << c.what;
      EXPECT_EQ(steady.stepClock.framesSinceStep, single.stepClock.framesSinceStep) << c.what;
      EXPECT_EQ(steady.glide.framesLeft, single.glide.framesLeft) << c.what;
      EXPECT_EQ(steady.chord.age, single.chord.age) << c.what;
      EXPECT_EQ(steady.noteFrames, single.noteFrames) << c.what;
      EXPECT_EQ(steady.vibPhase, single.vibPhase) << c.what;
    }
  }
}

TEST(ChipStyleCore, DriftAndVibratoActOnceThePitchDelayHasPassed) {
  Rig<VsmpLike> voice;  // one frame rendered
  // With a delay of 2 frames, the first call here still falls inside it; the second applies the
  // 0.5 factor, 50 to 25, and noteFrames counts the Rig's own frame too, giving 3.
  voice.Frame(0.5, 2);
  EXPECT_EQ(voice.tone.basePeriod, 50.0f) << "frame 1 of the note: still inside the delay";
  voice.Frame(0.5, 2);
  EXPECT_EQ(voice.tone.basePeriod, 25.0f);
  EXPECT_EQ(voice.core.noteFrames, 3);
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// The vibrato's cosines come from batches computed ahead: every frame must still get the cosine
// of the phase it reached, across rate changes between blocks, a note-on that resets the phase,
// rates that wrap the phase every frame and absurd ones.
TEST(ChipStyleCore, VibratoGivesTheCosineOfEveryFramesPhaseAcrossRateChangesAndNoteOns) {
  // The reference keeps its own phase and accumulated factor; factor is never reset between
  // frames, so each frame's vibrato term must add up exactly as the core adds it.
  ChipStyleCore<XnesLike> core;
  core.RestartClocks(false, 60);
  float phase = 0.0f;
  double wanted = 1.0;
  double factor = 1.0;
  // Rates cover repeats, a change between blocks, zero, one that wraps the phase every frame, a
  // negative one and an absurd one; no step falls due, since 8 blocks of 77 frames stay under
  // 1000.
  const float rates[] = {0.35f, 0.35f, 0.9f, 0.0f, 60.0f, -5.0f, 1000.0f, 0.35f};
  int block = 0;
  for (const float rate : rates) {
    const PitchMotion motion = PitchMotion::Derive(0.5f, 0.6f, rate, 0.0f);
    // Before the sixth block, the -5 rate, a note-on resets the core's phase and the reference
    // phase to 0 together.
    if (block++ == 5) {  // a note-on between blocks
      core.RestartClocks(false, 60);
      phase = 0.0f;
    }
    for (int i = 0; i < 77; ++i) {
      core.BeginFrame(1000, motion, factor);
      core.EndFrame();
      phase = motion.NextVibratoPhase(phase);
      // The reference adds the same term, cosine of the new phase times depth times radians per
      // frame times 0.01, that each frame's factor is checked against bit for bit.
      wanted += static_cast<double>(FloatCos(phase) * motion.vibDepth * motion.vibRadiansPerFrame * 0.01f);
      ASSERT_EQ(core.vibPhase, phase) << "rate " << rate << " frame " << i;
      ASSERT_EQ(factor, wanted) << "rate " << rate << " frame " << i;
    }
  }
}

}  // namespace
}  // namespace zek
