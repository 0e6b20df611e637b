// The chip pitch pass: each voice's periods as a chain of dependent steps, one voice's alone or
// two voices' side by side.
#include "instruments/chip/chippitchpass.h"

#include <emmintrin.h>

#include <algorithm>

#include "base/notetable.h"
#include "instruments/common/periodvectors.h"
#include "instruments/common/sidebyside.h"

namespace zek {

float ChipNotePeriod(std::int32_t note) {
  constexpr float kSampleRate = 44100.0f;
  return kSampleRate / NoteFrequency[std::clamp(note, 0, kNoteCount - 1)];
}

namespace {

// The pitch period (low lane) and base period (lane 1) times `factor`; `kLimited`: kept within
// the motion's range as LimitPeriod keeps them.
template <bool kLimited>
inline __m128 MovedPeriods(__m128 periods, double factor) {
  if constexpr (kLimited) return ScaledLimitedPeriods(periods, factor, ChipRules::kPeriodMin, ChipRules::kPeriodMax);
  return ScaledPeriods(periods, factor);
}

// Periods kept within the safe range, as LimitPeriod keeps a float period.
inline __m128 SafePeriods(__m128 periods) {
  return LimitedPeriods(periods, ChipRules::kSafePeriodMin, ChipRules::kSafePeriodMax);
}

// A voice's periods over a run of steady frames, the pitch period of each frame going to `out`.
// Drift and vibrato keep the periods within their range by limits, which seldom act: the run
// goes without them, watching the products, and Settle runs it again with them if one left the
// range (or is NaN) on the way. Only scalars and pointers, so that the chain stays in registers.
struct SteadyPeriods {
  __m128 periods;
  __m128 start;  // as the run found them
  __m128d outside = _mm_setzero_pd();
  bool moved = false;
  double* factors;  // of the run's frames
  float* out;

  SteadyPeriods(__m128 runStart, double* runFactors, float* runPeriods)
      : periods(runStart), start(runStart), factors(runFactors), out(runPeriods) {}

  // Frame j, whose drift and vibrato give `factor`.
  [[gnu::always_inline]] void Move(std::int32_t j, double factor) {
    const __m128d product = _mm_mul_pd(_mm_cvtps_pd(periods), _mm_set1_pd(factor));
    outside = _mm_or_pd(outside, _mm_or_pd(_mm_cmpnge_pd(product, _mm_set1_pd(ChipRules::kPeriodMin)),
                                           _mm_cmpnle_pd(product, _mm_set1_pd(ChipRules::kPeriodMax))));
    periods = _mm_cvtpd_ps(product);
    factors[j] = factor;
    moved = true;
    _mm_store_ss(out + j, periods);
  }
  // Frame j before the pitch delay has passed.
  [[gnu::always_inline]] void Stand(std::int32_t j) {
    periods = SafePeriods(periods);
    _mm_store_ss(out + j, periods);
  }
  // After the run's `run` frames.
  void Settle(std::int32_t run) {
    if (!moved || _mm_movemask_pd(outside) == 0) return;
    periods = start;
    for (std::int32_t j = 0; j < run; ++j) {
      periods = MovedPeriods<true>(periods, factors[j]);
      _mm_store_ss(out + j, periods);
    }
  }
};

// One voice's pitch pass over a chunk, a frame or a run of frames at a time: the voice-wide
// clocks (BeginFrame) and the tone's periods and steps, as MovePitch moves them. The pitch and
// base periods move side by side in one SSE2 vector (part of every x86-64). The walk works on
// copies of the voice's clocks and periods, so that the stores to the frames cannot be taken to
// change them, and Finish hands them back.
class ChipPitchWalk {
 public:
  ChipPitchWalk(ChipVoice& v, const ChipStyleBlockKnobs& k, int count, const ChipPitchOutput& out)
      : v_(v),
        core_(v),
        k_(k),
        count_(count),
        factor_(*out.periodFactor),
        glideFactor_(core_.glide.factor),
        step_(v.step),
        periods_(_mm_setr_ps(v.pitchPeriod, v.basePeriod, 0.0f, 0.0f)),
        out_(out) {}

  bool Done() const { return i_ == count_; }
  // The steady frames from here (SteadyFrames); 0 before a frame that takes the clocks' way.
  std::int32_t SteadyRun() const { return core_.SteadyFrames(k_.stepFrames, k_.motion, count_ - i_); }
  // Whether the periods move in the steady frames from here.
  bool PitchMoves() const { return core_.PitchMoves(k_.motion); }

  // The next run of steady frames, or else the next frame, on its own.
  void Next() {
    const std::int32_t run = SteadyRun();
    if (run == 0) {
      ClockedFrame();
      return;
    }
    SteadyPeriods chain = StartRun(run);
    core_.PassSteadyFrames(run, k_.motion, factor_, [&](std::int32_t j, auto moves, double frameFactor) {
      if constexpr (decltype(moves)::value) {
        chain.Move(j, frameFactor);
      } else {
        chain.Stand(j);
      }
    });
    EndRun(chain, run);
  }

  // `run` steady frames of two walks at once, both with moving periods, their chains in one loop.
  friend void PassSteadyOfTwo(ChipPitchWalk& a, ChipPitchWalk& b, std::int32_t run) {
    SteadyPeriods chainA = a.StartRun(run);
    SteadyPeriods chainB = b.StartRun(run);
    ChipStyleCore<ChipRules>::PassSteadyFramesOfTwo(a.core_, b.core_, run, a.k_.motion, a.factor_, b.factor_,
                                                    [&](std::int32_t j, double factorA, double factorB) {
                                                      chainA.Move(j, factorA);
                                                      chainB.Move(j, factorB);
                                                    });
    a.EndRun(chainA, run);
    b.EndRun(chainB, run);
  }

  // The clocks, periods and step back into the voice, and the chunk's phase steps; `clocksOnly`:
  // one more frame whose clocks run but whose pitch does not move.
  void Finish(bool clocksOnly) {
    if (clocksOnly) core_.BeginFrame(k_.stepFrames, k_.motion, factor_);
    static_cast<ChipStyleCore<ChipRules>&>(v_) = core_;
    *out_.periodFactor = factor_;
    v_.pitchPeriod = _mm_cvtss_f32(periods_);
    v_.basePeriod = _mm_cvtss_f32(_mm_shuffle_ps(periods_, periods_, _MM_SHUFFLE(1, 1, 1, 1)));
    v_.step = step_;
    if (sequenceStep_) *out_.stepTaken = true;
    // The phase steps, four frames at a time.
    ChipPitchFrames& out = *out_.frames;
    const __m128 one = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= count_; i += 4) _mm_storeu_ps(out.phaseSteps + i, _mm_div_ps(one, _mm_loadu_ps(out.periods + i)));
    for (; i < count_; ++i) out.phaseSteps[i] = 1.0f / out.periods[i];
  }

 private:
  SteadyPeriods StartRun(std::int32_t run) {
    std::fill_n(out_.frames->steps + i_, run, StepGate::kNone);
    return SteadyPeriods(periods_, factors_ + i_, out_.frames->periods + i_);
  }
  void EndRun(SteadyPeriods& chain, std::int32_t run) {
    chain.Settle(run);
    periods_ = chain.periods;
    i_ += run;
  }

  // A frame with a step, a glide or the end of the pitch delay, through the clocks.
  void ClockedFrame() {
    const auto chordPeriod = [](std::int32_t chordNote) { return ChipNotePeriod(chordNote); };
    const ChipStyleFrame frame = core_.BeginFrame(k_.stepFrames, k_.motion, factor_);
    if (frame.gliding) periods_ = MovedPeriods<false>(periods_, glideFactor_);
    if (frame.pitchMoves) periods_ = MovedPeriods<true>(periods_, factor_);
    StepGate gate = StepGate::kNone;
    if (frame.stepDue) {
      float pitch = _mm_cvtss_f32(periods_);
      const float base = _mm_cvtss_f32(_mm_shuffle_ps(periods_, periods_, _MM_SHUFFLE(1, 1, 1, 1)));
      gate = core_.TakeStep(pitch, base, step_, k_.walk, chordPeriod, sequenceStep_);
      periods_ = _mm_move_ss(periods_, _mm_set_ss(pitch));
    }
    // Only a frame without drift and vibrato, or a step after them, can leave the safe range.
    if (!frame.pitchMoves) {
      periods_ = SafePeriods(periods_);
    } else if (frame.stepDue) {
      periods_ = _mm_move_ss(periods_, SafePeriods(periods_));
    }
    out_.frames->steps[i_] = gate;
    _mm_store_ss(out_.frames->periods + i_, periods_);
    core_.EndFrame();
    ++i_;
  }

  ChipVoice& v_;
  ChipStyleCore<ChipRules> core_;
  const ChipStyleBlockKnobs& k_;
  const int count_;
  int i_ = 0;
  double factor_;
  const double glideFactor_;
  std::int32_t step_;
  bool sequenceStep_ = false;
  __m128 periods_;
  const ChipPitchOutput out_;
  double factors_[kChipChunkFrames];  // of the frames of steady runs
};

}  // namespace

[[gnu::flatten]] void MovePitches(ChipVoice& v, const ChipStyleBlockKnobs& k, int count, bool clocksOnly,
                                  const ChipPitchOutput& out) {
  ChipPitchWalk walk(v, k, count, out);
  while (!walk.Done()) walk.Next();
  walk.Finish(clocksOnly);
}

[[gnu::flatten]] void MovePitchesOfTwo(ChipVoice& a, ChipVoice& b, const ChipStyleBlockKnobs& k, int count,
                                       const ChipPitchOutput& outA, const ChipPitchOutput& outB) {
  ChipPitchWalk walkA(a, k, count, outA);
  ChipPitchWalk walkB(b, k, count, outB);
  WalkSideBySide(walkA, walkB, [&](std::int32_t run) { PassSteadyOfTwo(walkA, walkB, run); });
  walkA.Finish(false);
  walkB.Finish(false);
}

}  // namespace zek
