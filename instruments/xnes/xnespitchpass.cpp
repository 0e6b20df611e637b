// The xnes pitch pass: each voice's periods as chains of dependent steps, one voice's alone or
// two voices' side by side.
#include "instruments/xnes/xnespitchpass.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <type_traits>

#include "base/notetable.h"
#include "instruments/common/periodvectors.h"
#include "instruments/common/sidebyside.h"

namespace zek {

float XnesNotePeriod(int note) {
  constexpr float kSampleRate = 44100.0f;
  const int index = std::clamp(note, 0, kNoteCount - 1);
  return LimitPeriod(static_cast<double>(kSampleRate / NoteFrequency[index]), XnesRules::kPeriodMin,
                     XnesRules::kPeriodMax);
}

namespace {

// The four channels' periods as two chains: channels 0 and 1 in the low lanes of `low`, 2 and 3
// in those of `high` (two short chains rather than one that also shuffles).
struct PeriodPairs {
  __m128 low;
  __m128 high;

  static PeriodPairs Of(const float* periods) {
    return {_mm_setr_ps(periods[0], periods[1], 0.0f, 0.0f), _mm_setr_ps(periods[2], periods[3], 0.0f, 0.0f)};
  }
  __m128 All() const { return _mm_movelh_ps(low, high); }
  void Scale(double factor) {
    low = ScaledLimitedPeriods(low, factor, XnesRules::kPeriodMin, XnesRules::kPeriodMax);
    high = ScaledLimitedPeriods(high, factor, XnesRules::kPeriodMin, XnesRules::kPeriodMax);
  }
};

// Whether every switched-on channel (bit j of `heard` for channel j) has the bits of the first
// one's pitch and base periods: their chains then repeat one another's operations on the same
// operands, as when their sequences sit on the same step or they play none.
bool OnePitch(const float* pitches, const float* bases, unsigned heard) {
  if (heard == 0) return true;
  const int first = std::countr_zero(heard);
  const auto pitchBits = std::bit_cast<std::uint32_t>(pitches[first]);
  const auto baseBits = std::bit_cast<std::uint32_t>(bases[first]);
  for (int j = first + 1; j < kXnesChannels; ++j) {
    if ((heard >> j & 1u) == 0) continue;
    if (std::bit_cast<std::uint32_t>(pitches[j]) != pitchBits || std::bit_cast<std::uint32_t>(bases[j]) != baseBits) {
      return false;
    }
  }
  return true;
}

// The four channels' pitch and base periods in the pitch pass. While the switched-on channels
// (bit j of `heard` for channel j) share one pitch and one base period, one chain of the first
// one's (`shared`: pitch in the low lane, base in the next) stands for all of them, its limits
// out of the chain by a branch since they seldom act; otherwise two-channel chains.
struct ChannelPeriods {
  unsigned heard = 0;
  int first = 0;  // the first switched-on channel (0 when none is)
  bool together = false;
  __m128 shared;
  PeriodPairs pitch;
  PeriodPairs base;

  ChannelPeriods(unsigned heardChannels, const float* pitches, const float* bases)
      : heard(heardChannels), first(heardChannels != 0 ? std::countr_zero(heardChannels) : 0) {
    Load(pitches, bases);
  }
  void Load(const float* pitches, const float* bases) {
    together = OnePitch(pitches, bases, heard);
    shared = _mm_setr_ps(pitches[first], bases[first], 0.0f, 0.0f);
    pitch = PeriodPairs::Of(pitches);
    base = PeriodPairs::Of(bases);
  }
  void Store(float* pitches, float* bases) const {
    if (together) {
      std::fill_n(pitches, kXnesChannels, _mm_cvtss_f32(shared));
      std::fill_n(bases, kXnesChannels, _mm_cvtss_f32(_mm_shuffle_ps(shared, shared, _MM_SHUFFLE(1, 1, 1, 1))));
    } else {
      _mm_storeu_ps(pitches, pitch.All());
      _mm_storeu_ps(bases, base.All());
    }
  }
  // Both periods of every channel times `factor`, within the limits; `kTogether` says which
  // chains hold them.
  template <bool kTogether>
  void Scale(double factor) {
    if constexpr (kTogether) {
      shared = RarelyLimitedPeriods(shared, factor, XnesRules::kPeriodMin, XnesRules::kPeriodMax);
    } else {
      pitch.Scale(factor);
      base.Scale(factor);
    }
  }
  void Scale(double factor) { together ? Scale<true>(factor) : Scale<false>(factor); }
  // The four channels' pitch periods.
  template <bool kTogether>
  __m128 Pitches() const {
    if constexpr (kTogether) return _mm_shuffle_ps(shared, shared, _MM_SHUFFLE(0, 0, 0, 0));
    return pitch.All();
  }
  __m128 Pitches() const { return together ? Pitches<true>() : Pitches<false>(); }
};

// A frame's phase steps: 1 / each channel's pitch period.
inline void StorePhaseSteps(__m128 pitches, float* phaseSteps) {
  _mm_storeu_ps(phaseSteps, _mm_div_ps(_mm_set1_ps(1.0f), pitches));
}

// One voice's pitch pass over a chunk, a frame or a run of frames at a time: the periods and
// steps of the switched-on channels (bit j of `heard` for channel j), as MovePitch moves them,
// with the voice-wide clocks (BeginFrame) frame by frame. Each period moves from its last one,
// a chain of dependent steps; the four channels' glide, drift and vibrato go side by side in
// vectors (SSE2, part of every x86-64), as one chain while the channels share their periods
// (ChannelPeriods), else two channels to a chain (a switched-off channel's lane is worked out
// and dropped). A step, which takes each channel's own sequence, may part the channels or bring
// them together. The walk works on copies of the voice's clocks and periods, so that the stores
// to the frames cannot be taken to change them, and Finish hands them back.
class ChannelPitchWalk {
 public:
  ChannelPitchWalk(XnesVoice& v, const XnesChunk& c, const XnesClocks& clocks, unsigned heard,
                   const XnesPitchOutput& out)
      : v_(v),
        core_(v),
        clocks_(clocks),
        heard_(heard),
        count_(c.count),
        factor_(*out.periodFactor),
        glideFactor_(core_.glide.factor),
        out_(out),
        periods_(heard, Periods(v, &XnesChannel::period).values, Periods(v, &XnesChannel::basePeriod).values) {
    for (int j = 0; j < kXnesChannels; ++j) step_[j] = v.channels[j].stepPos;
    std::fill_n(&out.frames->steps[0][0], c.count * kXnesChannels, StepGate::kNone);
  }

  bool Done() const { return i_ == count_; }
  // The steady frames from here (SteadyFrames); 0 before a frame that takes the clocks' way.
  std::int32_t SteadyRun() const { return core_.SteadyFrames(clocks_.stepFrames, clocks_.motion, count_ - i_); }
  // Whether the periods move in the steady frames from here.
  bool PitchMoves() const { return core_.PitchMoves(clocks_.motion); }
  bool Together() const { return periods_.together; }

  // The next run of steady frames, or else the next frame, on its own.
  void Next() {
    const std::int32_t run = SteadyRun();
    if (run == 0) {
      ClockedFrame();
    } else if (periods_.together) {
      PassSteady<true>(run);
    } else {
      PassSteady<false>(run);
    }
  }

  // `run` steady frames of two walks at once, both with moving periods, their chains in one loop.
  template <bool kTogetherA, bool kTogetherB>
  friend void PassSteadyOfTwo(ChannelPitchWalk& a, ChannelPitchWalk& b, std::int32_t run);

  // The clocks, periods and steps back into the voice.
  void Finish() {
    static_cast<ChipStyleCore<XnesRules>&>(v_) = core_;
    *out_.periodFactor = factor_;
    float pitches[kXnesChannels];
    float bases[kXnesChannels];
    periods_.Store(pitches, bases);
    for (int j = 0; j < kXnesChannels; ++j) {
      if ((heard_ >> j & 1u) == 0) continue;
      v_.channels[j].period = pitches[j];
      v_.channels[j].basePeriod = bases[j];
      v_.channels[j].stepPos = step_[j];
      if (shown_[j]) out_.stepShown[j] = true;
    }
  }

 private:
  struct ChannelValues {
    float values[kXnesChannels];
  };
  static ChannelValues Periods(const XnesVoice& v, float XnesChannel::*field) {
    ChannelValues periods;
    for (int j = 0; j < kXnesChannels; ++j) periods.values[j] = v.channels[j].*field;
    return periods;
  }

  // Steady frames: their clocks at once; only drift and vibrato move the periods in them.
  template <bool kTogether>
  void PassSteady(std::int32_t run) {
    ChannelPeriods periods = periods_;
    float(*phaseSteps)[kXnesChannels] = out_.frames->phaseSteps + i_;
    core_.PassSteadyFrames(run, clocks_.motion, factor_, [&](std::int32_t j, auto moves, double frameFactor) {
      if constexpr (decltype(moves)::value) periods.Scale<kTogether>(frameFactor);
      StorePhaseSteps(periods.Pitches<kTogether>(), phaseSteps[j]);
    });
    periods_ = periods;
    i_ += run;
  }

  // A frame with a step, a glide or the end of the pitch delay, through the clocks.
  void ClockedFrame() {
    const auto chordPeriod = [](std::int32_t chordNote) { return XnesNotePeriod(chordNote); };
    const ChipStyleFrame frame = core_.BeginFrame(clocks_.stepFrames, clocks_.motion, factor_);
    if (frame.gliding) periods_.Scale(glideFactor_);
    if (frame.pitchMoves) periods_.Scale(factor_);
    if (frame.stepDue) {
      float pitches[kXnesChannels];
      float bases[kXnesChannels];
      periods_.Store(pitches, bases);
      for (int j = 0; j < kXnesChannels; ++j) {
        if ((heard_ >> j & 1u) == 0) continue;
        out_.frames->steps[i_][j] =
            core_.TakeStep(pitches[j], bases[j], step_[j], clocks_.walk[j], chordPeriod, shown_[j]);
      }
      periods_.Load(pitches, bases);
    }
    StorePhaseSteps(periods_.Pitches(), out_.frames->phaseSteps[i_]);
    core_.EndFrame();
    ++i_;
  }

  XnesVoice& v_;
  ChipStyleCore<XnesRules> core_;
  const XnesClocks& clocks_;
  const unsigned heard_;
  const int count_;
  int i_ = 0;
  double factor_;
  const double glideFactor_;
  const XnesPitchOutput out_;
  ChannelPeriods periods_;
  std::int32_t step_[kXnesChannels];
  bool shown_[kXnesChannels] = {};
};

template <bool kTogetherA, bool kTogetherB>
void PassSteadyOfTwo(ChannelPitchWalk& a, ChannelPitchWalk& b, std::int32_t run) {
  ChannelPeriods periodsA = a.periods_;
  ChannelPeriods periodsB = b.periods_;
  float(*phaseStepsA)[kXnesChannels] = a.out_.frames->phaseSteps + a.i_;
  float(*phaseStepsB)[kXnesChannels] = b.out_.frames->phaseSteps + b.i_;
  ChipStyleCore<XnesRules>::PassSteadyFramesOfTwo(
      a.core_, b.core_, run, a.clocks_.motion, a.factor_, b.factor_,
      [&](std::int32_t j, double factorA, double factorB) {
        periodsA.Scale<kTogetherA>(factorA);
        periodsB.Scale<kTogetherB>(factorB);
        StorePhaseSteps(periodsA.Pitches<kTogetherA>(), phaseStepsA[j]);
        StorePhaseSteps(periodsB.Pitches<kTogetherB>(), phaseStepsB[j]);
      });
  a.periods_ = periodsA;
  b.periods_ = periodsB;
  a.i_ += run;
  b.i_ += run;
}

}  // namespace

[[gnu::flatten]] void MoveChannelPitches(XnesVoice& v, const XnesChunk& c, const XnesClocks& clocks, unsigned heard,
                                         const XnesPitchOutput& out) {
  ChannelPitchWalk walk(v, c, clocks, heard, out);
  while (!walk.Done()) walk.Next();
  walk.Finish();
}

[[gnu::flatten]] void MoveChannelPitchesOfTwo(XnesVoice& a, XnesVoice& b, const XnesChunk& c,
                                              const XnesClocks& clocks, unsigned heard, const XnesPitchOutput& outA,
                                              const XnesPitchOutput& outB) {
  ChannelPitchWalk walkA(a, c, clocks, heard, outA);
  ChannelPitchWalk walkB(b, c, clocks, heard, outB);
  WalkSideBySide(walkA, walkB, [&](std::int32_t run) {
    const auto pass = [&](auto togetherA, auto togetherB) {
      PassSteadyOfTwo<decltype(togetherA)::value, decltype(togetherB)::value>(walkA, walkB, run);
    };
    if (walkA.Together()) {
      walkB.Together() ? pass(std::true_type{}, std::true_type{}) : pass(std::true_type{}, std::false_type{});
    } else {
      walkB.Together() ? pass(std::false_type{}, std::true_type{}) : pass(std::false_type{}, std::false_type{});
    }
  });
  walkA.Finish();
  walkB.Finish();
}

}  // namespace zek
