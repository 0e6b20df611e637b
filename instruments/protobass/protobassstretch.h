// The protobass voice's passes over a stretch of frames, four frames to a vector: what its
// course keeps of each frame, the cutoff values planned ahead, the ring's terms, and the samples.
// Each lane does one frame's operations in the order the frame-by-frame rules give them, so each
// float is the one those rules compute.
//
// Any thread (pure functions on the caller's arrays); included by the voice alone.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace zek {

// Frames whose ring cosines and decays are computed in one batch each.
constexpr int kStretchFrames = 64;

constexpr float kRingRadPerCutoff = 0.003058104f;  // ring speed per unit of (cutoff value + 6)
constexpr float kRingDelayRad = -0.04587156f;      // 15 samples' worth: the ring starts 15 samples in

// What the course of a stretch (the voice's recurrences, frame by frame) keeps of each frame for
// the passes over the whole stretch that follow:
//   y = velocity x (0.35 - (body + ringGain x e^ringDecayPower x ring)),
//   ring = (1 - cos ringPhase) x ringFade, ringGain = t0 + 0.8 open^3, open = 1 - cutoff / 512,
//   ringDecayPower = -max(cycleSamples - 10, 0) / ringDecaySamples,
// then the attack's step / 300, the release's and the restart fade's factors.
struct alignas(16) FrameTerms {
  float ringPhase[kStretchFrames];
  float ringFade[kStretchFrames];        // 1 before the cycle's fade-out steps
  float body[kStretchFrames];            // (1 - 0.8 resonance) x smoothed shape
  float cutoff[kStretchFrames + 4];      // the cutoff value the frame's waveform used; planned:
                                         // also the one after the last frame, and vectors' tails
  float ringT0[kStretchFrames];          // t0 at the frame's table step
  std::int32_t cycleSamples[kStretchFrames];
  float ringDecaySamples[kStretchFrames];
  float attackStep[kStretchFrames];      // 1..299 during the attack, else 0
  float releasePower[kStretchFrames];    // the release's factor is e to this (0 when not releasing)
  float restartPower[kStretchFrames];    // the restart fade's factor is e to this (0 when none)
};

// Frame by frame what the cutoff value of a frame gives the course (s the cutoff value):
// the ring's step (s + 6) x rate, its start (s + 6) x delay, and the shape blend, of t4 to t3
// (case 0), t3 to t2 (1) or t2 toward t1 (2) with the weight u, u - 1 or u - 2, u = s / 150.
struct alignas(16) CutoffTerms {
  float ringStep[kStretchFrames];
  float ringStart[kStretchFrames];
  float blendWeight[kStretchFrames];
  std::int32_t blendCase[kStretchFrames];
};

namespace protobassstretch {
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
}  // namespace protobassstretch

// envs[j] = min(1, envDecaySquared x (firstAge + j) x 0.001) for j < count rounded up to whole
// vectors (the envelope's level at each note age); no age may pass 2^31 - 1.
inline void EnvelopeLevels(std::int32_t firstAge, float envDecaySquared, int count, float* envs) {
  const __m128 decay = _mm_set1_ps(envDecaySquared);
  const __m128 perMille = _mm_set1_ps(0.001f);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i ages = _mm_add_epi32(_mm_set1_epi32(firstAge), _mm_setr_epi32(0, 1, 2, 3));
  for (int j = 0; j < count; j += 4) {
    const __m128 samples = _mm_cvtepi32_ps(_mm_add_epi32(ages, _mm_set1_epi32(j)));
    // min(1, env) as std::min(1.0f, env) takes it: env where env < 1, else 1.
    _mm_store_ps(envs + j, _mm_min_ps(_mm_mul_ps(_mm_mul_ps(decay, samples), perMille), one));
  }
}

// The cutoff values of `count` frames over a settled base: cutoff[0] = `before` (the value the
// first frame uses), cutoff[j + 1] = raised - envRaise x bend_j, bend_j = 1 where envs[j] >= 1 or
// where `envs` is null (the envelope has ended), else bends[j]; `raised` is base + envRaise.
// Then the terms of cutoff[j] for j < count. The arrays hold whole vectors.
inline void PlanCutoffs(float before, float raised, float envRaise, const float* envs, const float* bends, int count,
                        float* cutoff, CutoffTerms& out) {
  using protobassstretch::Select;
  const __m128 raisedValue = _mm_set1_ps(raised);
  const __m128 raise = _mm_set1_ps(envRaise);
  const __m128 one = _mm_set1_ps(1.0f);
  cutoff[0] = before;
  for (int j = 0; j < count; j += 4) {
    __m128 bend = one;
    if (envs != nullptr) bend = Select(_mm_cmpge_ps(_mm_load_ps(envs + j), one), one, _mm_load_ps(bends + j));
    _mm_storeu_ps(cutoff + j + 1, _mm_sub_ps(raisedValue, _mm_mul_ps(raise, bend)));
  }
  const __m128 six = _mm_set1_ps(6.0f);
  const __m128 rate = _mm_set1_ps(kRingRadPerCutoff);
  const __m128 delay = _mm_set1_ps(kRingDelayRad);
  const __m128 perBlend = _mm_set1_ps(0.006666667f);
  const __m128 two = _mm_set1_ps(2.0f);
  for (int j = 0; j < count; j += 4) {
    const __m128 value = _mm_load_ps(cutoff + j);
    const __m128 offset = _mm_add_ps(value, six);
    _mm_store_ps(out.ringStep + j, _mm_mul_ps(offset, rate));
    _mm_store_ps(out.ringStart + j, _mm_mul_ps(offset, delay));
    const __m128 u = _mm_mul_ps(value, perBlend);
    const __m128 below1 = _mm_cmplt_ps(u, one);
    const __m128 less1 = _mm_sub_ps(u, one);
    const __m128 below2 = _mm_cmplt_ps(less1, one);
    _mm_store_ps(out.blendWeight + j, Select(below1, u, Select(below2, less1, _mm_sub_ps(u, two))));
    // Case 0, 1 or 2: 2 less one for each test that holds (a true test is -1); u below 1 puts
    // u - 1 below 0.
    const __m128i tests = _mm_add_epi32(_mm_castps_si128(below1), _mm_castps_si128(below2));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.blendCase + j), _mm_add_epi32(_mm_set1_epi32(2), tests));
  }
}

// The ring's gain and the power of its decay for frames j < count; the frames past the last
// whole vector one at a time.
inline void RingTerms(const FrameTerms& terms, int count, float* ringGain, float* ringDecayPower) {
  int j = 0;
  const __m128i ten = _mm_set1_epi32(10);
  const __m128 minus = _mm_set1_ps(-0.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 perCutoff = _mm_set1_ps(1.0f / 512.0f);
  const __m128 ringShare = _mm_set1_ps(0.8f);
  for (; j + 4 <= count; j += 4) {
    const __m128i sinceTen = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(terms.cycleSamples + j)), ten);
    const __m128i ringAge = _mm_and_si128(sinceTen, _mm_cmpgt_epi32(sinceTen, _mm_setzero_si128()));
    const __m128 power = _mm_div_ps(_mm_xor_ps(_mm_cvtepi32_ps(ringAge), minus), _mm_load_ps(terms.ringDecaySamples + j));
    _mm_store_ps(ringDecayPower + j, power);
    const __m128 open = _mm_sub_ps(one, _mm_mul_ps(_mm_load_ps(terms.cutoff + j), perCutoff));
    const __m128 cube = _mm_mul_ps(_mm_mul_ps(open, open), open);
    _mm_store_ps(ringGain + j, _mm_add_ps(_mm_load_ps(terms.ringT0 + j), _mm_mul_ps(ringShare, cube)));
  }
  for (; j < count; ++j) {
    const float ringAge = static_cast<float>(std::max(terms.cycleSamples[j] - 10, 0));
    ringDecayPower[j] = -ringAge / terms.ringDecaySamples[j];
    const float open = 1.0f - terms.cutoff[j] * (1.0f / 512.0f);
    ringGain[j] = terms.ringT0[j] + 0.8f * (open * open * open);
  }
}

// Adds the samples of frames j < count to out. The cosines of the ring phases that have not
// reached zero yet go unused. Times one where the ring does not fade, and where no release or
// restart fade runs: exact, so each sample is what the one-frame-at-a-time order gave. A null
// `release` leaves out the attack and both fades (a steady stretch: times one changes no float,
// not even a NaN).
inline void AddSamples(const FrameTerms& terms, const float* ringGain, const float* ringCos, const float* ringDecay,
                       float velocity, const float* release, const float* restartFade, int count, float* out) {
  using protobassstretch::Select;
  int j = 0;
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 center = _mm_set1_ps(0.35f);
  const __m128 attackSteps = _mm_set1_ps(300.0f);
  const __m128 gain = _mm_set1_ps(velocity);
  for (; j + 4 <= count; j += 4) {
    const __m128 started = _mm_cmpge_ps(_mm_load_ps(terms.ringPhase + j), zero);
    const __m128 rung = _mm_and_ps(started, _mm_sub_ps(one, _mm_load_ps(ringCos + j)));
    const __m128 ringNow = _mm_mul_ps(rung, _mm_load_ps(terms.ringFade + j));
    const __m128 ringGainNow = _mm_mul_ps(_mm_load_ps(ringGain + j), _mm_load_ps(ringDecay + j));
    const __m128 wave = _mm_add_ps(_mm_load_ps(terms.body + j), _mm_mul_ps(ringGainNow, ringNow));
    __m128 y = _mm_mul_ps(gain, _mm_sub_ps(center, wave));
    if (release != nullptr) {
      const __m128 step = _mm_load_ps(terms.attackStep + j);
      y = Select(_mm_cmpgt_ps(step, zero), _mm_div_ps(_mm_mul_ps(y, step), attackSteps), y);
      y = _mm_mul_ps(y, _mm_load_ps(release + j));
      y = _mm_mul_ps(y, _mm_load_ps(restartFade + j));
    }
    _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), y));
  }
  for (; j < count; ++j) {
    const float ringNow = (terms.ringPhase[j] >= 0.0f ? 1.0f - ringCos[j] : 0.0f) * terms.ringFade[j];
    const float ringGainNow = ringGain[j] * ringDecay[j];
    float y = velocity * (0.35f - (terms.body[j] + ringGainNow * ringNow));
    if (release != nullptr) {
      if (terms.attackStep[j] > 0.0f) y = y * terms.attackStep[j] / 300.0f;
      y = y * release[j];
      y = y * restartFade[j];
    }
    out[j] += y;
  }
}

}  // namespace zek
