// The shared core of the chip-style voices (chip, vsmp, xnes): the step clock, the mono chord,
// the glide or slide in progress, drift and vibrato, and what a step does to a tone's gate and
// period, with the note-on rules. What differs between the types comes in as Rules
// (chipstylerules.h); the rest of each voice (oscillator, envelopes, output) is its own.
//
// A voice derives from ChipStyleCore<Rules> and calls, per frame: BeginFrame, its own checks,
// MovePitch for each tone, its own sound, EndFrame.
//
// Threads: everything runs inside the mix (audio thread, or the main thread during
// calibration), like the voice that owns it; ShareVibratoBatches at the voice's construction,
// on the main thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "instruments/common/chipstylerules.h"
#include "instruments/common/chipstyletone.h"
#include "instruments/common/chord.h"
#include "instruments/common/envelope.h"
#include "instruments/common/glide.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/semitones.h"
#include "instruments/common/stepclock.h"

namespace zek {

// What the voice-wide clocks decided for one frame.
struct ChipStyleFrame {
  bool stepDue = false;     // a step of the sequence or the chord falls in this frame
  bool gliding = false;     // this frame multiplies the periods by the glide factor
  bool pitchMoves = false;  // the pitch delay has passed: drift and vibrato act
};

// What a frame run by ChipStyleCore::RunFrames leaves to follow it.
enum class FrameOutcome : std::uint8_t {
  kGoOn,         // the frame is done and the next one follows
  kLast,         // the frame is done and ends the run
  kStoppedEarly, // the voice stopped in this frame before its pitch moved: the frame ends there
};

// What a frame's step does to a tone's gate.
enum class StepGate : std::uint8_t {
  kNone,  // no step in this frame
  kOpen,  // a chord note or a transposition: the gate opens
  kRest,  // a rest: an open gate closes at its next stop
};

// A tone's step sequence as one block reads it.
struct StepWalk {
  const std::int32_t* steps = nullptr;  // transpositions in semitones, or kRestStep
  std::int32_t length = 1;              // entries walked, 1..32
  bool loop = false;                    // past the end: start over, else stay on the last
};

// What the knobs give a chip-style voice's clocks, pitch and volume envelope for a block, from
// any parameter block with the shared knob names.
struct ChipStyleBlockKnobs {
  PitchMotion motion;
  std::int32_t stepFrames = 0;
  StepWalk walk;
  float holdSpeed = 0.0f;     // envelope positions per frame while held
  float releaseSpeed = 0.0f;  // and after the release
  EnvelopeLoop envLoop;

  template <typename Params>
  static ChipStyleBlockKnobs From(const Params& p) {
    ChipStyleBlockKnobs k;
    k.motion = PitchMotion::Derive(p.drift, p.vibDepth, p.vibRate, p.pitchDelay);
    k.stepFrames = StepLengthFrames(p.stepSpeed);
    k.walk = {p.steps, SequenceLength(p.lastStep), p.stepLoop != 0};
    k.holdSpeed = EnvelopeSpeed(p.envSpeed);
    k.releaseSpeed = EnvelopeSpeed(p.releaseSpeed);
    k.envLoop = EnvelopeLoop::From(p.envLoopStart[0], p.envLoopEnd[0]);
    return k;
  }
};

template <ChipStyleRules Rules>
class ChipStyleCore {
 public:
  StepClock stepClock;
  Glide glide;                  // the mono-mode glide or a part's slide in progress
  ChordMemory chord;            // mono mode: the notes that arrived together
  float vibPhase = 0.0f;        // radians, 0..2 pi
  std::int32_t noteFrames = 0;  // frames rendered since note-on (held at its maximum)
  bool fresh = true;            // no note since construction or the last release

  // ---- Note-on, release, slide

  // Whether a note glides from the period `from` to `target`: in mono mode, with the glide knob
  // above its threshold, while `canGlide` (the type's own condition) holds, and, unless the
  // rules let every note glide, only when a note is held. A note that does not glide ends any
  // glide under way. Returns true when it glides.
  bool GlideToNote(bool monoMode, float glideKnob, bool canGlide, float target, float from) {
    bool glided = false;
    if (monoMode && glideKnob > kGlideThreshold && (Rules::kGlideAfterRelease || !fresh) && canGlide) {
      glided = glide.Start(target, from, GlideFrames(glideKnob));
    }
    if (!glided) glide.Stop();
    return glided;
  }

  // A tone at note-on. Without a glide it takes the note's period. A legato glide note (the
  // tone held and gliding) keeps its phase, envelope and steps running; otherwise they start
  // over, and the phase starts at 0 after a release (a tone taken over while held keeps it).
  // A tone that has never had a period runs at its note's until a step sets one (a first note
  // whose first step is a rest). Returns true when the tone started over.
  static bool StartTone(ToneRef t, bool glided, float notePeriod) {
    if (!glided) t.basePeriod = notePeriod;
    if (!(t.pitchPeriod > 0.0f)) t.pitchPeriod = t.basePeriod;
    t.stopPending = false;
    if (glided && !t.released) return false;
    if (t.released) t.position = t.fraction = t.prevFraction = 0.0f;
    t.envPos = 0.0f;
    t.released = false;
    t.step = -1;
    return true;
  }

  // The voice-wide part of a note-on: vibrato, step clock and note age start over, and in mono
  // mode the note (0..119) joins the chord.
  void RestartClocks(bool monoMode, std::int32_t note) {
    vibPhase = 0.0f;
    stepClock.Restart();
    noteFrames = 0;
    if (monoMode) chord.Add(note);
    fresh = false;
  }

  // The voice-wide part of a release.
  void ReleaseClocks() {
    chord.Clear();
    fresh = true;
  }

  // A part's slide from the period `from` to `target` over `frames` frames.
  void SlideFrom(float from, float target, int frames) {
    if (!glide.Start(target, from, frames) && Rules::kFailedSlideEndsGlide) glide.Stop();
  }

  // Vibrato batches are taken from and kept in `memo`, shared by the instrument's voices (null:
  // each voice computes its own).
  void ShareVibratoBatches(VibratoBatchMemo* memo) { vibCosines_.ShareBatches(memo); }

  // ---- Per frame

  // The voice-wide clocks of one frame; `periodFactor` gathers the block's vibrato.
  ChipStyleFrame BeginFrame(std::int32_t stepFrames, const PitchMotion& motion, double& periodFactor) {
    ChipStyleFrame frame;
    frame.stepDue = stepClock.Tick(stepFrames);
    frame.gliding = glide.Tick();
    chord.Tick();
    frame.pitchMoves = noteFrames >= motion.delayFrames;
    if (frame.pitchMoves && motion.HasVibrato()) {
      vibPhase = motion.NextVibratoPhase(vibPhase);
      periodFactor = motion.AddVibrato(periodFactor, vibCosines_.At(vibPhase, motion));
    }
    return frame;
  }

  // ---- Runs of steady frames, for voices that move a chunk's pitches in one pass

  // The frames from now, at most `limit` (0 or more), that BeginFrame would begin with no step
  // due and no glide, all on the same side of the pitch delay.
  std::int32_t SteadyFrames(std::int32_t stepFrames, const PitchMotion& motion, std::int32_t limit) const {
    if (glide.framesLeft > 0) return 0;
    std::int64_t frames = limit;
    const std::int64_t beforeStep = std::int64_t{stepFrames} - stepClock.framesSinceStep - 1;
    if (beforeStep < frames) frames = beforeStep > 0 ? beforeStep : 0;
    if (noteFrames < motion.delayFrames && motion.delayFrames - noteFrames < frames) {
      frames = motion.delayFrames - noteFrames;
    }
    return static_cast<std::int32_t>(frames);
  }

  // Passes `count` frames that SteadyFrames counted, as BeginFrame and EndFrame of each would:
  // the clocks at once, then frame(j, moves, factor) for each frame j in order, `moves` being
  // std::true_type where the pitch moves in them (drift and vibrato act), else std::false_type,
  // and `factor` the period factor with frame j's vibrato (`periodFactor` gathers it).
  template <typename Frame>
  void PassSteadyFrames(std::int32_t count, const PitchMotion& motion, double& periodFactor, Frame&& frame) {
    const bool moves = PitchMoves(motion);
    PassSteadyClocks(count);
    double factor = periodFactor;
    if (!moves) {
      for (std::int32_t j = 0; j < count; ++j) frame(j, std::false_type{}, factor);
      return;
    }
    if (motion.HasVibrato()) {
      // The cosines a batch at a time, so that no call interrupts the frames.
      for (std::int32_t j = 0; j < count;) {
        const std::int32_t n = count - j < VibratoCosines::kBatch ? count - j : VibratoCosines::kBatch;
        const float* cosines = vibCosines_.Ahead(vibPhase, motion, n, vibPhase);
        for (std::int32_t e = 0; e < n; ++e, ++j) {
          factor = motion.AddVibrato(factor, cosines[e]);
          frame(j, std::true_type{}, factor);
        }
      }
    } else {
      for (std::int32_t j = 0; j < count; ++j) frame(j, std::true_type{}, factor);
    }
    periodFactor = factor;
  }

  // Whether drift and vibrato act in the frames SteadyFrames counts from now.
  bool PitchMoves(const PitchMotion& motion) const { return noteFrames >= motion.delayFrames; }

  // PassSteadyFrames for two voices' cores at once, over `count` frames that SteadyFrames
  // counted for each and in which both pitches move (PitchMoves): frame(j, factorA, factorB) for
  // each frame j, with the factors each core's own pass would give it. One voice's periods form
  // a chain, each frame's moved from the last; two voices' chains in one loop overlap.
  template <typename Frame>
  static void PassSteadyFramesOfTwo(ChipStyleCore& a, ChipStyleCore& b, std::int32_t count, const PitchMotion& motion,
                                    double& periodFactorA, double& periodFactorB, Frame&& frame) {
    a.PassSteadyClocks(count);
    b.PassSteadyClocks(count);
    double factorA = periodFactorA;
    double factorB = periodFactorB;
    if (motion.HasVibrato()) {
      for (std::int32_t j = 0; j < count;) {
        const std::int32_t n = count - j < VibratoCosines::kBatch ? count - j : VibratoCosines::kBatch;
        const float* cosinesA = a.vibCosines_.Ahead(a.vibPhase, motion, n, a.vibPhase);
        const float* cosinesB = b.vibCosines_.Ahead(b.vibPhase, motion, n, b.vibPhase);
        for (std::int32_t e = 0; e < n; ++e, ++j) {
          factorA = motion.AddVibrato(factorA, cosinesA[e]);
          factorB = motion.AddVibrato(factorB, cosinesB[e]);
          frame(j, factorA, factorB);
        }
      }
    } else {
      for (std::int32_t j = 0; j < count; ++j) frame(j, factorA, factorB);
    }
    periodFactorA = factorA;
    periodFactorB = factorB;
  }

  // One frame of a tone's pitch: the glide, then drift and vibrato, then the step that falls due
  // (a chord note, or the sequence's transposition or rest), within the rules' ranges.
  // `chordPeriod` gives the period of a chord note. Returns true when the frame took a step of
  // the sequence (not of a chord).
  template <typename ChordPeriod>
  bool MovePitch(ToneRef t, const ChipStyleFrame& frame, double periodFactor, const StepWalk& walk,
                 ChordPeriod&& chordPeriod) const {
    bool sequenceStep = false;
    const StepGate gate = MovePeriods(t.pitchPeriod, t.basePeriod, t.step, frame, periodFactor, walk, chordPeriod,
                                      sequenceStep);
    if (gate != StepGate::kNone) OpenOrRest(gate, t.gate, t.stopPending, t.position);
    return sequenceStep;
  }

  // MovePitch's share that does not depend on the gate: the periods and the step index. Returns
  // what the frame's step does to the gate, for OpenOrRest; sets `sequenceStep` when the frame
  // took a step of the sequence. Tones whose gates run elsewhere (xnes's channels, a frame
  // ahead of their phases) move their periods with this alone.
  template <typename ChordPeriod>
  StepGate MovePeriods(float& pitchPeriod, float& basePeriod, std::int32_t& step, const ChipStyleFrame& frame,
                       double periodFactor, const StepWalk& walk, ChordPeriod&& chordPeriod,
                       bool& sequenceStep) const {
    constexpr bool kEveryMove = Rules::kPeriodRange == PeriodRange::kEveryMove;
    if (frame.gliding) {
      if constexpr (kEveryMove) {
        basePeriod = LimitPeriod(basePeriod * glide.factor, Rules::kPeriodMin, Rules::kPeriodMax);
        pitchPeriod = LimitPeriod(pitchPeriod * glide.factor, Rules::kPeriodMin, Rules::kPeriodMax);
      } else {
        basePeriod = static_cast<float>(basePeriod * glide.factor);
        pitchPeriod = static_cast<float>(pitchPeriod * glide.factor);
      }
    }
    if (frame.pitchMoves) {
      pitchPeriod = LimitPeriod(pitchPeriod * periodFactor, Rules::kPeriodMin, Rules::kPeriodMax);
      basePeriod = LimitPeriod(basePeriod * periodFactor, Rules::kPeriodMin, Rules::kPeriodMax);
    }
    StepGate gate = StepGate::kNone;
    if (frame.stepDue) gate = TakeStep(pitchPeriod, basePeriod, step, walk, chordPeriod, sequenceStep);
    if constexpr (!kEveryMove) {
      // Drift and vibrato leave both periods within the motion's range, which lies within the
      // safe one, so only a frame without them, or a step after them, can need the limit.
      static_assert(Rules::kSafePeriodMin <= Rules::kPeriodMin && Rules::kPeriodMax <= Rules::kSafePeriodMax);
      if (!frame.pitchMoves) basePeriod = LimitPeriod(basePeriod, Rules::kSafePeriodMin, Rules::kSafePeriodMax);
      if (!frame.pitchMoves || frame.stepDue) {
        pitchPeriod = LimitPeriod(pitchPeriod, Rules::kSafePeriodMin, Rules::kSafePeriodMax);
      }
    }
    return gate;
  }

  // The step of a frame in which one falls due: the next chord note, or the sequence's next
  // transposition or rest, which sets `sequenceStep`. Returns what it does to the gate.
  template <typename ChordPeriod>
  StepGate TakeStep(float& pitchPeriod, float basePeriod, std::int32_t& step, const StepWalk& walk,
                    ChordPeriod&& chordPeriod, bool& sequenceStep) const {
    constexpr bool kEveryMove = Rules::kPeriodRange == PeriodRange::kEveryMove;
    if (chord.count > 1) {
      step = NextStepIndex(step, chord.count, walk.loop);
      pitchPeriod = chordPeriod(chord.notes[step]);
      return StepGate::kOpen;
    }
    sequenceStep = true;
    step = NextStepIndex(step, walk.length, walk.loop);
    const std::int32_t k = walk.steps[step];
    if (k == kRestStep) return StepGate::kRest;
    const float transposed = SemitonePeriodRatio(k) * basePeriod;
    if constexpr (kEveryMove) {
      pitchPeriod = LimitPeriod(static_cast<double>(transposed), Rules::kPeriodMin, Rules::kPeriodMax);
    } else {
      pitchPeriod = transposed;
    }
    return StepGate::kOpen;
  }

  // What a step does to a tone's gate: a step onto a closed gate starts the phase over (where
  // the rules say so); a sounding step opens the gate, a rest closes an open one at its next
  // stop.
  static void OpenOrRest(StepGate step, bool& gate, bool& stopPending, float& position) {
    if constexpr (Rules::kPhaseRestartsWithGate) {
      if (!gate) position = 0.0f;
    }
    if (step == StepGate::kOpen) {
      gate = true;
    } else if (gate) {
      stopPending = true;
    }
  }

  // The end of a frame.
  void EndFrame() {
    if (noteFrames < INT32_MAX) ++noteFrames;  // a note held for 13 hours stays put
  }

  // Up to `count` frames, each as BeginFrame, then `frame(clocks, periodFactor)` (the voice's
  // own work, which says how the run goes on), then EndFrame unless the voice stopped early,
  // with the clocks held in locals for the whole run rather than loaded from and stored to the
  // core every frame. `frame` may read the core (TakeStep) but not change its clocks. Returns
  // the frames that reached their end.
  template <typename Frame>
  int RunFrames(int count, std::int32_t stepFrames, const PitchMotion& pitchMotion, double& periodFactor,
                Frame&& frame) {
    // A local copy, so that the stores `frame` makes cannot be taken to change it.
    const PitchMotion motion = pitchMotion;
    StepClock clock = stepClock;
    Glide gliding = glide;
    std::int32_t chordAge = chord.age;
    float phase = vibPhase;
    std::int32_t age = noteFrames;
    double factor = periodFactor;
    // The vibrato's cosines batch from which the frames take their phases and cosines in turn.
    const float* phasesAhead = nullptr;
    const float* cosinesAhead = nullptr;
    int ahead = 0;
    int taken = 0;
    int done = 0;
    while (done < count) {
      ChipStyleFrame f;
      f.stepDue = clock.Tick(stepFrames);
      f.gliding = gliding.Tick();
      if (chord.count > 0 && chordAge < kChordWindowFrames) ++chordAge;  // as ChordMemory::Tick
      f.pitchMoves = age >= motion.delayFrames;
      if (f.pitchMoves && motion.HasVibrato()) {
        if (taken == ahead) {
          vibCosines_.Take(taken);
          phase = motion.NextVibratoPhase(phase);
          ahead = vibCosines_.BatchFrom(phase, motion, phasesAhead, cosinesAhead);
          taken = 0;
        } else {
          phase = phasesAhead[taken];
        }
        factor = motion.AddVibrato(factor, cosinesAhead[taken]);
        ++taken;
      }
      const FrameOutcome outcome = frame(static_cast<const ChipStyleFrame&>(f), factor);
      if (outcome == FrameOutcome::kStoppedEarly) break;
      if (age < INT32_MAX) ++age;  // as EndFrame
      ++done;
      if (outcome == FrameOutcome::kLast) break;
    }
    vibCosines_.Take(taken);
    stepClock = clock;
    glide.framesLeft = gliding.framesLeft;
    chord.age = chordAge;
    vibPhase = phase;
    noteFrames = age;
    periodFactor = factor;
    return done;
  }

 private:
  // The clocks of `count` steady frames at once, as BeginFrame and EndFrame of each would move
  // them.
  void PassSteadyClocks(std::int32_t count) {
    stepClock.framesSinceStep = SaturatedSum(stepClock.framesSinceStep, count);
    if (chord.count > 0 && chord.age < kChordWindowFrames) {
      chord.age = chord.age + count < kChordWindowFrames ? chord.age + count : kChordWindowFrames;
    }
    noteFrames = SaturatedSum(noteFrames, count);
  }

  // a + b (both 0 or more), held at INT32_MAX as the frame counters are.
  static std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
    return a > INT32_MAX - b ? INT32_MAX : a + b;
  }

  VibratoCosines vibCosines_;
};

}  // namespace zek
