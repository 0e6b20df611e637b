// The protobass voice: per-sample synthesis over the shared tables.
#include "instruments/protobass/protobassvoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/floatmath.h"
#include "base/notetable.h"

namespace zek {
namespace {

constexpr float kTableStepsPerHz = 0.09287982f;  // 4096 table steps per cycle / 44100 Hz
constexpr std::int32_t kLastTableIndex = kProtobassTableSize - 1;
constexpr std::int32_t kNoCycleYet = kProtobassTableSize;  // lastIndex that makes the next sample start a cycle
constexpr std::int32_t kAttackSamples = 300;
constexpr std::int32_t kReleaseSamples = 3000;
constexpr std::int32_t kRestartFadeSamples = 500;
constexpr float kRingRadPerCutoff = 0.003058104f;  // ring speed per unit of (cutoff value + 6)
constexpr float kRingDelayRad = -0.04587156f;      // 15 samples' worth: the ring starts 15 samples in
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

// Frames whose ring cosines and decays are computed in one batch each.
constexpr int kStretchFrames = 64;

// What the sample of each frame of a stretch needs beyond the ring's cosine and decay:
//   y = velocity x (0.35 - (body + ringGain x e^ringDecayPower x ring)),
//   ring = (1 - cos ringPhase) x ringFade,
// then the attack's step / 300, the release's and the restart fade's factors.
struct FrameTerms {
  float ringPhase[kStretchFrames];
  float ringFade[kStretchFrames];    // 1 before the cycle's fade-out steps
  float body[kStretchFrames];        // (1 - 0.8 resonance) x smoothed shape
  float ringGain[kStretchFrames];    // t0 + 0.8 open^3, to be multiplied by the ring's decay
  float ringDecayPower[kStretchFrames];  // the decay is e to this power
  float attackStep[kStretchFrames];  // 1..299 during the attack, else 0
  float release[kStretchFrames];     // 1 when not releasing
  float restartFade[kStretchFrames]; // 1 when not fading for a restart
};

// The time constant of the ring's decay in samples for the resonance of a cycle.
float RingDecaySamples(float resonance) {
  const float r2 = resonance * resonance;
  return 400.0f * (r2 * r2) + 0.0001f;
}

}  // namespace

ProtobassVoice::ProtobassVoice(ProtobassParams* block, const ProtobassTables* tables)
    : knobs_(block), tables_(tables) {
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

void ProtobassVoice::StartNote() {
  freqInt = noteFreq;
  freq = static_cast<float>(noteFreq);
  level = 1;
  releaseCount = 0;
  retrigCount = 0;
  noteSamples = 0;
  lastIndex = kNoCycleYet;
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
  const float* ringFade = tables_->ringFade;
  float* out = buffers.left;
  float ringDecaySamples = RingDecaySamples(resCycle);
  // The frames go in stretches: first the voice's course over the stretch (pitch, cycle, ring
  // phase, cutoff and envelopes, none of which depends on the output), then the ring's cosines
  // and decays in one batch each, then each frame's sample from what the first pass kept of it.
  FrameTerms terms;
  bool stopped = false;
  for (int start = 0; start < frames && !stopped; start += kStretchFrames) {
    const int stretch = std::min(kStretchFrames, frames - start);
    // The cutoff envelope's powers, which feed the next frame's cutoff, in one batch ahead of the
    // frames: each frame's note age as it will be unless a note starts over in the stretch. A
    // frame whose age turns out otherwise takes its own power.
    std::int32_t agedSamples[kStretchFrames];
    float envs[kStretchFrames];
    float bends[kStretchFrames];
    bool bendsAhead = false;
    {
      std::int32_t samples = noteSamples;
      for (int j = 0; j < stretch; ++j) {
        if (samples < kCountLimit) ++samples;
        agedSamples[j] = samples;
        envs[j] = std::min(1.0f, envDecaySquared * static_cast<float>(samples) * 0.001f);
      }
      // The envelope only grows with age: once at 1 it stays there.
      if (!(envs[0] >= 1.0f)) {
        FloatPowMany(envs, envExponent, bends, stretch);
        bendsAhead = true;
      }
    }
    int n = 0;
    for (; n < stretch; ++n) {
      if (slideSteps > 0) {
        --slideSteps;
        freq = static_cast<float>(freq / slideRatio);
        freqInt = static_cast<std::int32_t>(std::lrint(freq));
      }
      if (releasePending) releaseCount = 1;
      if (startPending) {
        if (level > 0) {
          retrigCount = 1;  // the old sound fades first
        } else {
          StartNote();  // the phase runs on
        }
      }
      startPending = releasePending = false;
      if (level <= 0) {
        sounding = false;
        stopped = true;
        break;
      }

      if (noteSamples < kCountLimit) ++noteSamples;
      phase += freq * kTableStepsPerHz;
      if (phase >= 4096.0f) phase -= 4096.0f;
      if (!(phase >= 0.0f && phase < 4096.0f)) phase = WrapPhase(phase);
      const std::int32_t index = static_cast<std::int32_t>(std::lrint(phase));  // 0..4096
      if (cycleSamples < kCountLimit) ++cycleSamples;

      const float s = cutoffNow;
      if (index < lastIndex) {  // a new cycle: the ring restarts, the resonance is taken over
        cycleSamples = 0;
        ringPhase = (s + 6.0f) * kRingDelayRad;
        resSmooth += (resonance - resSmooth) * 0.2f;
        resCycle = resSmooth;
        ringDecaySamples = RingDecaySamples(resCycle);
      }
      lastIndex = index;
      const std::int32_t k = std::min(index, kLastTableIndex);

      ringPhase += (s + 6.0f) * kRingRadPerCutoff;
      terms.ringPhase[n] = ringPhase;
      terms.ringFade[n] = index > kProtobassFadeStart ? ringFade[index - kProtobassFadeStart - 1] : 1.0f;

      // Cutoff 0..150 blends T4 to T3, 150..300 T3 to T2, beyond that T2 toward T1 and past it.
      const float u = s * 0.006666667f;
      float shape;
      if (u < 1.0f) {
        shape = t4[k] + (t3[k] - t4[k]) * u;
      } else if (u - 1.0f < 1.0f) {
        shape = t3[k] + (t2[k] - t3[k]) * (u - 1.0f);
      } else {
        shape = t2[k] + (t1[k] - t2[k]) * (u - 2.0f);
      }
      shapeSmooth += (shape - shapeSmooth) * 0.1f;

      const float d = resCycle;
      const float ringAge = static_cast<float>(std::max(cycleSamples - 10, 0));
      terms.ringDecayPower[n] = -ringAge / ringDecaySamples;
      const float open = 1.0f - s * (1.0f / 512.0f);
      terms.body[n] = (1.0f - 0.8f * d) * shapeSmooth;
      terms.ringGain[n] = t0[k] + 0.8f * (open * open * open);

      terms.attackStep[n] = level < kAttackSamples ? static_cast<float>(level) : 0.0f;
      if (level < kAttackSamples) ++level;
      terms.release[n] = 1.0f;
      if (releaseCount > 0) {
        terms.release[n] = FloatExp(-0.001f * static_cast<float>(releaseCount));
        if (++releaseCount > kReleaseSamples) level = 0;  // silent from the next sample
      }
      terms.restartFade[n] = 1.0f;
      if (retrigCount > 0) {
        terms.restartFade[n] = FloatExp(-0.005f * static_cast<float>(retrigCount));
        if (++retrigCount > kRestartFadeSamples) {
          StartNote();
          phase = 0.0f;
        }
      }

      cutoffBase += (cutoffRest - cutoffBase) * 0.001f;
      const float env = std::min(1.0f, envDecaySquared * static_cast<float>(noteSamples) * 0.001f);
      const float bend = env >= 1.0f                                ? 1.0f
                         : bendsAhead && noteSamples == agedSamples[n] ? bends[n]
                                                                       : FloatPow(env, envExponent);
      cutoffNow = cutoffBase + envRaise - envRaise * bend;
    }

    // The cosines of the phases that have not reached zero yet go unused.
    float ringCos[kStretchFrames];
    FloatCosMany(terms.ringPhase, ringCos, n);
    float ringDecay[kStretchFrames];
    FloatExpMany(terms.ringDecayPower, ringDecay, n);
    float* stretchOut = out + start;
    for (int j = 0; j < n; ++j) {
      // Times one where the ring does not fade, and where no release or restart fade runs:
      // exact, so each sample is what the one-frame-at-a-time order gave.
      const float ring = (terms.ringPhase[j] >= 0.0f ? 1.0f - ringCos[j] : 0.0f) * terms.ringFade[j];
      const float ringGain = terms.ringGain[j] * ringDecay[j];
      float y = velocity * (0.35f - (terms.body[j] + ringGain * ring));
      if (terms.attackStep[j] > 0.0f) y = y * terms.attackStep[j] / 300.0f;
      y = y * terms.release[j];
      y = y * terms.restartFade[j];
      stretchOut[j] += y;
    }
  }
  return 1;
}

}  // namespace zek
