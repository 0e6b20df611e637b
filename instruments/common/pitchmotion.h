// Steady pitch drift and delayed vibrato of the chip-style voices (chip, vsmp, xnes's sweep):
// rates derived from the knobs once per block, then a per-frame period factor.
//
// The factor starts each block at the drift factor and the vibrato adds to it frame by frame
// without returning to it, so the vibrato's course depends on the 128-frame blocks of the
// mixer; songs were made that way.
//
// Any thread (plain data and pure functions).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/floatmath.h"
#include "instruments/common/knobs.h"

namespace zek {

constexpr float kTwoPi = 6.2831855f;

struct PitchMotion {
  double driftPerFrame = 1.0;    // period factor per frame: 1 - (2 x drift - 1)^3 x 0.001
  float vibDepth = 0.0f;         // vibDepth knob cubed; 0 or less: no vibrato
  float vibRadiansPerFrame = 0;  // (vibRate + 0.2)^2 x 0.003
  std::int32_t delayFrames = 0;  // frames after note-on before drift and vibrato act

  // Knob values outside their ranges act as given while the results stay finite; NaN knobs
  // act as their neutral values.
  static PitchMotion Derive(float drift, float vibDepthKnob, float vibRateKnob, float pitchDelay) {
    PitchMotion m;
    const double bend = 2.0 * static_cast<double>(FiniteOr(drift, 0.5f)) - 1.0;
    double factor = 1.0 - bend * bend * bend * 0.001;
    if (std::fabs(factor - 1.0) < 2e-6) factor = 1.0;
    m.driftPerFrame = factor < 1e-3 ? 1e-3 : (factor > 1e3 ? 1e3 : factor);
    const float depth = ClampOr(vibDepthKnob, -100.0f, 100.0f, 0.0f);
    m.vibDepth = depth * depth * depth;
    const float rate = ClampOr(vibRateKnob, -1000.0f, 1000.0f, 0.35f) + 0.2f;
    m.vibRadiansPerFrame = rate * rate * 0.003f;
    const double delay = static_cast<double>(FiniteOr(pitchDelay, 0.0f));
    m.delayFrames = RoundClamped(delay * delay * 80000.0, 0, 1 << 30);
    return m;
  }

  bool HasVibrato() const { return vibDepth > 0.0f; }

  // The vibrato phase (radians) one frame on.
  float NextVibratoPhase(float vibPhase) const {
    vibPhase += vibRadiansPerFrame;
    if (vibPhase >= kTwoPi) vibPhase -= kTwoPi;
    if (!(vibPhase < 1.0e6f)) vibPhase = std::fmod(vibPhase, kTwoPi);  // absurd rates stay exact
    return vibPhase;
  }

  // The period factor with one frame's vibrato added, given the cosine of its phase.
  double AddVibrato(double factor, float vibCos) const {
    return factor + static_cast<double>(vibCos * vibDepth * vibRadiansPerFrame * 0.01f);
  }
};

// Frames of a batch of vibrato cosines.
constexpr int kVibratoBatchFrames = 32;

// Batches of vibrato cosines kept for the voices of one instrument, which often reach the same
// phases under the same rate (the notes of a chord; every note from its start, since the phase
// starts at 0): a voice about to fill a batch takes a kept one that starts at the same phase
// under the same rate, which holds the very floats it would compute, since a batch's phases
// follow from its first and the rate alone. Each batch is kept in the place its first phase
// picks, until another takes that place.
//
// Threads: inside the mix, by the voices of the one instrument that owns it (constructed with
// it, on the main thread).
struct VibratoBatchMemo {
  static constexpr int kPlaceBits = 4;
  struct Batch {
    bool kept = false;
    std::uint32_t firstBits = 0;  // bits of the first phase
    std::uint32_t rateBits = 0;   // and of the vibRadiansPerFrame the phases follow
    float phases[kVibratoBatchFrames] = {};
    float cosines[kVibratoBatchFrames] = {};
  };
  Batch batches[1 << kPlaceBits];

  Batch& PlaceFor(std::uint32_t firstBits) { return batches[(firstBits * 0x9e3779b1u) >> (32 - kPlaceBits)]; }
};

// The vibrato's cosines computed ahead in batches: the phases the coming frames will reach, as
// NextVibratoPhase gives them, and their cosines. A frame whose phase is not the next one
// ahead (a note-on, a changed rate) starts a new batch from its phase.
class VibratoCosines {
 public:
  // Batches are taken from and kept in `memo` (null: none) from now on. Main thread, at the
  // voice's construction.
  void ShareBatches(VibratoBatchMemo* memo) { memo_ = memo; }

  // The cosine of `phase`, which a frame has just reached under `motion`.
  float At(float phase, const PitchMotion& motion) {
    if (next_ >= kBatch || !(phases_[next_] == phase)) Fill(phase, motion);
    return cosines_[next_++];
  }

  // For a run of frames that reads the batch ahead instead of calling At frame by frame: the
  // entry At(phase, motion) would give, with, where this call fills a new batch, the entries
  // after it, which hold the phases NextVibratoPhase gives the following frames under `motion`
  // and their cosines. A batch found already filled is vouched for to its end when it was
  // filled under the same rate (the phases after one depend on nothing else); under another
  // rate (the knob moves between blocks) only its entry for `phase` is. Returns how many
  // entries from that one on `phases` and `cosines` point at (1 or more); none counts as taken
  // until Take.
  int BatchFrom(float phase, const PitchMotion& motion, const float*& phases, const float*& cosines) {
    int vouched = filledRate_ == motion.vibRadiansPerFrame ? kBatch - next_ : 1;
    if (next_ >= kBatch || !(phases_[next_] == phase)) {
      Fill(phase, motion);
      vouched = kBatch;
    }
    phases = phases_ + next_;
    cosines = cosines_ + next_;
    return vouched;
  }
  // Takes `n` entries from the next on, as n calls of At would.
  void Take(int n) { next_ += n; }

  // Frames Ahead serves at a time.
  static constexpr int kBatch = kVibratoBatchFrames;

  // The cosines of the `count` frames (1 to kBatch) that follow a frame at `phase` under
  // `motion`, the values At gives them one frame after another (a batch starts over a little
  // earlier, which changes no value); `last` receives the last of their phases. A batch filled
  // under another rate is filled again even where its next phase matches: two rates can give
  // the same sum at one phase and different ones a few frames on.
  const float* Ahead(float phase, const PitchMotion& motion, int count, float& last) {
    const float first = motion.NextVibratoPhase(phase);
    if (next_ + count > kBatch || !(phases_[next_] == first) || !(filledRate_ == motion.vibRadiansPerFrame)) {
      Fill(first, motion);
    }
    const float* cosines = cosines_ + next_;
    next_ += count;
    last = phases_[next_ - 1];
    return cosines;
  }

 private:

  void Fill(float phase, const PitchMotion& motion) {
    next_ = 0;
    filledRate_ = motion.vibRadiansPerFrame;
    VibratoBatchMemo::Batch* place = nullptr;
    if (memo_ != nullptr) {
      const std::uint32_t firstBits = std::bit_cast<std::uint32_t>(phase);
      const std::uint32_t rateBits = std::bit_cast<std::uint32_t>(motion.vibRadiansPerFrame);
      place = &memo_->PlaceFor(firstBits);
      if (place->kept && place->firstBits == firstBits && place->rateBits == rateBits) {
        std::memcpy(phases_, place->phases, sizeof phases_);
        std::memcpy(cosines_, place->cosines, sizeof cosines_);
        return;
      }
      place->kept = true;
      place->firstBits = firstBits;
      place->rateBits = rateBits;
    }
    for (int i = 0; i < kBatch; ++i) {
      phases_[i] = phase;
      phase = motion.NextVibratoPhase(phase);
    }
    FloatCosMany(phases_, cosines_, kBatch);
    if (place != nullptr) {
      std::memcpy(place->phases, phases_, sizeof phases_);
      std::memcpy(place->cosines, cosines_, sizeof cosines_);
    }
  }

  VibratoBatchMemo* memo_ = nullptr;
  float filledRate_ = 0.0f;  // the vibRadiansPerFrame the batch was filled under
  float phases_[kBatch] = {};
  float cosines_[kBatch] = {};
  int next_ = kBatch;
};

// A period limited to [lo, hi]; NaN gives hi.
inline float LimitPeriod(double period, float lo, float hi) {
  if (period >= lo && period <= hi) return static_cast<float>(period);
  return period < lo ? lo : hi;
}

}  // namespace zek
