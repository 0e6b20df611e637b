// The protobass voice: per-sample synthesis over the shared tables.
#include "instruments/protobass/protobassvoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "base/floatmath.h"
#include "base/notetable.h"
#include "instruments/protobass/protobassstretch.h"

namespace zek {
namespace {

constexpr float kTableStepsPerHz = 0.09287982f;  // 4096 table steps per cycle / 44100 Hz
constexpr std::int32_t kLastTableIndex = kProtobassTableSize - 1;
constexpr std::int32_t kNoCycleYet = kProtobassTableSize;  // lastIndex that makes the next sample start a cycle
constexpr std::int32_t kAttackSamples = 300;
constexpr std::int32_t kReleaseSamples = 3000;
constexpr std::int32_t kRestartFadeSamples = 500;
constexpr std::int32_t kCountLimit = std::numeric_limits<std::int32_t>::max();

// Knobs and velocities are nominally 0..1; beyond +-16 the sound is long meaningless and
// floats would start to overflow. NaN counts as 0.
float Sane(float value) {
  if (value != value) return 0.0f;
  return std::clamp(value, -16.0f, 16.0f);
}

int ValidNote(int note) { return std::clamp(note, 0, kNoteCount - 1); }

// A phase pushed outside 0..4096 (only a broken frequency can do that) is brought back inside.
float WrapPhase(float phase) {
  const float size = static_cast<float>(kProtobassTableSize);
  if (!std::isfinite(phase)) return 0.0f;
  phase = std::fmod(phase, size);
  if (phase < 0.0f) phase += size;
  return phase < size ? phase : 0.0f;
}

// A float phase of 0 or more and below 4096 to the nearest whole step (ties to even, under the
// rounding mode the program never changes): what std::lrint gives for it, without a call.
inline std::int32_t RoundPhase(float phase) { return _mm_cvtss_si32(_mm_set_ss(phase)); }

// The time constant of the ring's decay in samples for the resonance of a cycle.
float RingDecaySamples(float resonance) {
  const float r2 = resonance * resonance;
  return 400.0f * (r2 * r2) + 0.0001f;
}

}  // namespace

ProtobassVoice::ProtobassVoice(ProtobassParams* block, const ProtobassTables* tables, ProtobassBends& bends)
    : knobs_(block), tables_(tables), bends_(bends) {
  params = block;
}

void ProtobassVoice::NoteOn(int newNote, float newVelocity) {
  noteFreq = static_cast<std::int32_t>(std::lrint(NoteFrequency[ValidNote(newNote)]));
  startPending = true;
  slideRatio = 1.0;
  slideSteps = 0;
  velocity = Sane(newVelocity);
  sounding = true;
}

void ProtobassVoice::Release() { releasePending = true; }

void ProtobassVoice::SlideTo(int newNote, int frames) {
  if (!sounding) return;
  const float target = NoteFrequency[ValidNote(newNote)];
  if (frames <= 0 || freqInt <= 0 || !(target > 0.0f)) {
    // No time to glide: the pitch jumps to the target at the next sample.
    freq = target;
    freqInt = static_cast<std::int32_t>(std::lrint(target));
    slideSteps = 0;
    slideRatio = 1.0;
    return;
  }
  frames = std::min(frames, kCountLimit - 1);
  freq = static_cast<float>(freqInt);
  slideSteps = frames + 1;
  // The C library's double logarithm, as in the chip-style glide (instruments/common/glide.h):
  // a last-bit difference between libraries reaches a frequency only in the rare frame whose
  // quotient lies within 2^-52 of a float rounding boundary.
  const double logRatio = DoubleLog(static_cast<double>(freqInt) / static_cast<double>(target));
  slideRatio = 1.0 + logRatio / frames;
  // The first-order step lands close to the target for slides of useful length. Over a frame or
  // two and a wide interval it overshoots far, or even turns the frequency negative; then the
  // exact geometric step, which ends on the target, takes its place.
  const double steps = static_cast<double>(slideSteps);
  const bool usable = slideRatio > 0.0 && std::fabs(logRatio - steps * DoubleLog(slideRatio)) <= DoubleLog(2.0) / 12.0;
  if (!usable) slideRatio = DoubleExp(logRatio / steps);
}

int ProtobassVoice::Render(AudioBlock& buffers, int frames) {
  const float cutoff = Sane(knobs_->cutoff);
  const float resonance = Sane(knobs_->resonance);
  const float envMod = Sane(knobs_->envMod);
  const float envDecay = Sane(knobs_->envDecay);
  const float envCurve = Sane(knobs_->envCurve);
  const float cutoffRest = 512.0f * (cutoff * cutoff);
  const float envRaise = 200.0f * envMod;

  if (!sounding) {
    cutoffBase = cutoffRest;
    cutoffNow = cutoffBase + envRaise;
    resSmooth = resCycle = resonance;
    return 0;
  }

  const float envDecaySquared = envDecay * envDecay;
  const float envExponent = 0.5f + 3.0f * (envCurve * envCurve);
  const float* t0 = tables_->t0;
  const float* t1 = tables_->t1;
  const float* t2 = tables_->t2;
  const float* t3 = tables_->t3;
  const float* t4 = tables_->t4;
  const float* ringFadeTable = tables_->ringFade;
  float* out = buffers.left;

  // The voice's state in locals for the whole call, so that it stays in registers: the stores
  // into the frame terms and the output cannot be taken to change it.
  bool startNow = startPending;
  bool releaseNow = releasePending;
  startPending = releasePending = false;
  std::int32_t slideLeft = slideSteps;
  const double slideDivisor = slideRatio;
  float hz = freq;
  std::int32_t hzInt = freqInt;
  std::int32_t levelNow = level;
  std::int32_t releaseAt = releaseCount;
  std::int32_t restartAt = retrigCount;
  std::int32_t noteAge = noteSamples;
  std::int32_t cycleAge = cycleSamples;
  std::int32_t previousIndex = lastIndex;
  float phaseNow = phase;
  float ring = ringPhase;
  float resonanceSmooth = resSmooth;
  float resonanceCycle = resCycle;
  float shape = shapeSmooth;
  float base = cutoffBase;
  float cutoffValue = cutoffNow;
  float ringDecaySamples = RingDecaySamples(resonanceCycle);
  float bodyScale = 1.0f - 0.8f * resonanceCycle;
  const auto startNote = [&] {
    hzInt = noteFreq;
    hz = static_cast<float>(noteFreq);
    levelNow = 1;
    releaseAt = 0;
    restartAt = 0;
    noteAge = 0;
    previousIndex = kNoCycleYet;
  };

  // The frames go in stretches: first the voice's course over the stretch (pitch, cycle, ring
  // phase, cutoff, shape and envelopes, none of which depends on the output), then what each
  // frame needs beyond it four frames at a time, the ring's cosines and decays in one batch
  // each, and each frame's sample, again four at a time.
  FrameTerms terms;
  bool stopped = false;
  for (int start = 0; start < frames && !stopped; start += kStretchFrames) {
    const int stretch = std::min(kStretchFrames, frames - start);
    // Most stretches run with no slide, no note or release pending, the attack over and no
    // release or restart fade: their course skips those steps. With a phase step below half a
    // cycle, the phase stays inside the cycle with one wrap at most, and no count can reach its
    // limit within the stretch.
    const float phaseStep = hz * kTableStepsPerHz;
    const bool steady = slideLeft == 0 && !startNow && !releaseNow && levelNow >= kAttackSamples && releaseAt == 0 &&
                        restartAt == 0 && phaseStep >= 0.0f && phaseStep < 2048.0f && phaseNow >= 0.0f &&
                        phaseNow < 4096.0f && cycleAge < kCountLimit - kStretchFrames &&
                        noteAge < kCountLimit - kStretchFrames;

    // The cutoff envelope's powers, which feed the next frame's cutoff, in one batch ahead of the
    // frames: each frame's note age as it will be unless a note starts over in the stretch. A
    // frame whose age turns out otherwise takes its own power.
    std::int32_t agedSamples[kStretchFrames];
    alignas(16) float envs[kStretchFrames];
    alignas(16) float bends[kStretchFrames];
    bool bendsAhead = false;
    // The envelope only grows with age: once at 1 it stays there.
    const std::int32_t firstAge = noteAge < kCountLimit ? noteAge + 1 : noteAge;
    // bends[j] for the envelope levels envs[j] of note ages firstAge + j. Ages near the count's
    // limit, where they stop running on, lie far past those the bends keep, which then only
    // work them out.
    static_assert(kCountLimit - kStretchFrames > ProtobassBends::kAges);
    const auto powers = [&](int count) { bends_.Fill(firstAge, envDecaySquared, envExponent, envs, count, bends); };
    if (!(std::min(1.0f, envDecaySquared * static_cast<float>(firstAge) * 0.001f) >= 1.0f)) {
      if (steady) {
        // No note starts over and no age reaches its limit: four ages at a time, and powers for
        // whole vectors (the last few beyond the stretch unused).
        EnvelopeLevels(firstAge, envDecaySquared, stretch, envs);
        powers((stretch + 3) & ~3);
      } else {
        std::int32_t samples = noteAge;
        for (int j = 0; j < stretch; ++j) {
          if (samples < kCountLimit) ++samples;
          agedSamples[j] = samples;
          envs[j] = std::min(1.0f, envDecaySquared * static_cast<float>(samples) * 0.001f);
        }
        powers(stretch);
      }
      bendsAhead = true;
    }
    bool releasing = false;
    bool restarting = false;

    // Once the cutoff base has settled where its smoothing step no longer moves it, a steady
    // stretch's cutoff values follow from the envelope's powers alone (all 1 once it has ended):
    // it plans them and what the course takes from them four frames at a time, each lane doing
    // one frame's operations. Once the envelope has ended and the value has taken its last step
    // too, the value stays: the course takes what follows from it once (settled).
    const bool planned =
        steady && std::bit_cast<std::uint32_t>(base + (cutoffRest - base) * 0.001f) == std::bit_cast<std::uint32_t>(base);
    const bool settled =
        planned && !bendsAhead && std::bit_cast<std::uint32_t>(base + envRaise - envRaise) == std::bit_cast<std::uint32_t>(cutoffValue);
    CutoffTerms cutoffTerms;
    if (planned && !settled) {
      PlanCutoffs(cutoffValue, base + envRaise, envRaise, bendsAhead ? envs : nullptr, bends, stretch, terms.cutoff,
                  cutoffTerms);
    }

    int n = 0;
    const auto course = [&](auto eventsTag, auto envelopeEndedTag, auto plannedTag, auto settledTag) {
      constexpr bool kEvents = decltype(eventsTag)::value;
      constexpr bool kEnvelopeEnded = decltype(envelopeEndedTag)::value;
      constexpr bool kPlanned = decltype(plannedTag)::value;
      constexpr bool kSettled = decltype(settledTag)::value;
      const float* const blendFrom[3] = {t4, t3, t2};
      const float* const blendTo[3] = {t3, t2, t1};
      // Settled: the one cutoff value's terms, as each frame would compute them. Planned: the
      // blend's tables by its case.
      const float settledValue = cutoffValue;
      const float settledStep = (settledValue + 6.0f) * kRingRadPerCutoff;
      const float settledStart = (settledValue + 6.0f) * kRingDelayRad;
      const float* settledFrom = t4;
      const float* settledTo = t3;
      float settledWeight = settledValue * 0.006666667f;
      if constexpr (kSettled) {
        if (!(settledWeight < 1.0f)) {
          if (settledWeight - 1.0f < 1.0f) {
            settledFrom = t3;
            settledTo = t2;
            settledWeight = settledWeight - 1.0f;
          } else {
            settledFrom = t2;
            settledTo = t1;
            settledWeight = settledWeight - 2.0f;
          }
        }
      }
      for (; n < stretch; ++n) {
        if constexpr (kEvents) {
          if (slideLeft > 0) {
            --slideLeft;
            hz = static_cast<float>(hz / slideDivisor);
            hzInt = static_cast<std::int32_t>(std::lrint(hz));
          }
          if (releaseNow) releaseAt = 1;
          if (startNow) {
            if (levelNow > 0) {
              restartAt = 1;  // the old sound fades first
            } else {
              startNote();  // the phase runs on
            }
          }
          startNow = releaseNow = false;
          if (levelNow <= 0) {
            stopped = true;
            break;
          }
          if (noteAge < kCountLimit) ++noteAge;
        }

        if constexpr (kEvents) {
          phaseNow += hz * kTableStepsPerHz;
          if (phaseNow >= 4096.0f) phaseNow -= 4096.0f;
          if (!(phaseNow >= 0.0f && phaseNow < 4096.0f)) phaseNow = WrapPhase(phaseNow);
        } else {
          phaseNow += phaseStep;
          if (phaseNow >= 4096.0f) phaseNow -= 4096.0f;
        }
        const std::int32_t index = RoundPhase(phaseNow);  // 0..4096
        if constexpr (kEvents) {
          if (cycleAge < kCountLimit) ++cycleAge;
        } else {
          ++cycleAge;
        }

        const float s = kSettled ? settledValue : kPlanned ? terms.cutoff[n] : cutoffValue;
        if (index < previousIndex) {  // a new cycle: the ring restarts, the resonance is taken over
          cycleAge = 0;
          if constexpr (kSettled) {
            ring = settledStart;
          } else if constexpr (kPlanned) {
            ring = cutoffTerms.ringStart[n];
          } else {
            ring = (s + 6.0f) * kRingDelayRad;
          }
          resonanceSmooth += (resonance - resonanceSmooth) * 0.2f;
          resonanceCycle = resonanceSmooth;
          ringDecaySamples = RingDecaySamples(resonanceCycle);
          bodyScale = 1.0f - 0.8f * resonanceCycle;
        }
        previousIndex = index;
        const std::int32_t k = std::min(index, kLastTableIndex);

        if constexpr (kSettled) {
          ring += settledStep;
        } else if constexpr (kPlanned) {
          ring += cutoffTerms.ringStep[n];
        } else {
          ring += (s + 6.0f) * kRingRadPerCutoff;
        }
        terms.ringPhase[n] = ring;
        terms.ringFade[n] = index > kProtobassFadeStart ? ringFadeTable[index - kProtobassFadeStart - 1] : 1.0f;
        if constexpr (!kPlanned) terms.cutoff[n] = s;
        terms.ringT0[n] = t0[k];
        terms.cycleSamples[n] = cycleAge;
        terms.ringDecaySamples[n] = ringDecaySamples;

        // Cutoff 0..150 blends T4 to T3, 150..300 T3 to T2, beyond that T2 toward T1 and past it.
        float blend;
        if constexpr (kSettled) {
          blend = settledFrom[k] + (settledTo[k] - settledFrom[k]) * settledWeight;
        } else if constexpr (kPlanned) {
          const std::int32_t blendCase = cutoffTerms.blendCase[n];
          const float from = blendFrom[blendCase][k];
          blend = from + (blendTo[blendCase][k] - from) * cutoffTerms.blendWeight[n];
        } else {
          const float u = s * 0.006666667f;
          if (u < 1.0f) {
            blend = t4[k] + (t3[k] - t4[k]) * u;
          } else if (u - 1.0f < 1.0f) {
            blend = t3[k] + (t2[k] - t3[k]) * (u - 1.0f);
          } else {
            blend = t2[k] + (t1[k] - t2[k]) * (u - 2.0f);
          }
        }
        shape += (blend - shape) * 0.1f;
        terms.body[n] = bodyScale * shape;

        if constexpr (kEvents) {
          terms.attackStep[n] = levelNow < kAttackSamples ? static_cast<float>(levelNow) : 0.0f;
          if (levelNow < kAttackSamples) ++levelNow;
          terms.releasePower[n] = 0.0f;
          if (releaseAt > 0) {
            terms.releasePower[n] = -0.001f * static_cast<float>(releaseAt);
            releasing = true;
            if (++releaseAt > kReleaseSamples) levelNow = 0;  // silent from the next sample
          }
          terms.restartPower[n] = 0.0f;
          if (restartAt > 0) {
            terms.restartPower[n] = -0.005f * static_cast<float>(restartAt);
            restarting = true;
            if (++restartAt > kRestartFadeSamples) {
              startNote();
              phaseNow = 0.0f;
            }
          }
        }

        if constexpr (!kPlanned && !kSettled) {  // otherwise the base does not move, the values are known
          base += (cutoffRest - base) * 0.001f;
          if constexpr (kEnvelopeEnded) {
            cutoffValue = base + envRaise - envRaise;  // the power is 1, and envRaise x 1 exact
          } else if constexpr (!kEvents) {
            // The note's age is the one the powers were computed for.
            const float bend = envs[n] >= 1.0f ? 1.0f : bends[n];
            cutoffValue = base + envRaise - envRaise * bend;
          } else {
            const float env = std::min(1.0f, envDecaySquared * static_cast<float>(noteAge) * 0.001f);
            const float bend = env >= 1.0f                              ? 1.0f
                               : bendsAhead && noteAge == agedSamples[n] ? bends[n]
                                                                         : FloatPow(env, envExponent);
            cutoffValue = base + envRaise - envRaise * bend;
          }
        }
      }
      if constexpr (!kEvents) noteAge += n;  // below its limit
      if constexpr (kPlanned) cutoffValue = terms.cutoff[n];
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (!steady) {
      course(Yes{}, No{}, No{}, No{});
    } else if (settled) {
      course(No{}, Yes{}, No{}, Yes{});
    } else if (planned) {
      course(No{}, No{}, Yes{}, No{});
    } else if (!bendsAhead) {
      course(No{}, Yes{}, No{}, No{});
    } else {
      course(No{}, No{}, No{}, No{});
    }

    alignas(16) float ringGain[kStretchFrames];
    alignas(16) float ringDecayPower[kStretchFrames];
    RingTerms(terms, n, ringGain, ringDecayPower);

    // The cosines of the phases that have not reached zero yet go unused.
    alignas(16) float ringCos[kStretchFrames];
    FloatCosMany(terms.ringPhase, ringCos, n);
    alignas(16) float ringDecay[kStretchFrames];
    FloatExpMany(ringDecayPower, ringDecay, n);
    // e^0 is exactly 1: the frames without a release or restart fade keep their samples. A
    // steady stretch leaves the factors out: times one changes no float, not even a NaN.
    alignas(16) float release[kStretchFrames];
    alignas(16) float restartFade[kStretchFrames];
    if (releasing) {
      FloatExpMany(terms.releasePower, release, n);
    } else if (!steady) {
      std::fill_n(release, n, 1.0f);
    }
    if (restarting) {
      FloatExpMany(terms.restartPower, restartFade, n);
    } else if (!steady) {
      std::fill_n(restartFade, n, 1.0f);
    }

    AddSamples(terms, ringGain, ringCos, ringDecay, velocity, steady ? nullptr : release, restartFade, n, out + start);
  }

  slideSteps = slideLeft;
  freq = hz;
  freqInt = hzInt;
  level = levelNow;
  releaseCount = releaseAt;
  retrigCount = restartAt;
  noteSamples = noteAge;
  cycleSamples = cycleAge;
  lastIndex = previousIndex;
  phase = phaseNow;
  ringPhase = ring;
  resSmooth = resonanceSmooth;
  resCycle = resonanceCycle;
  shapeSmooth = shape;
  cutoffBase = base;
  cutoffNow = cutoffValue;
  if (stopped) sounding = false;
  return 1;
}

}  // namespace zek
