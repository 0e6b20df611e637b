// The state pass of one xnes channel over a chunk of frames: gate, envelopes, phase, duty and
// noise redraw, frame by frame, leaving per frame what the channel's output pass reads; and the
// chunk types that the voice's passes hand one another.
//
// Threads: inside the mix, as the voice's render.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/floatmath.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/xnes/xnesvoice.h"

namespace zek {

// The channels after the two pulses.
inline constexpr int kXnesTriangle = 2;
inline constexpr int kXnesNoise = 3;

// Frames a channel renders in one go.
inline constexpr int kXnesChunkFrames = 128;

// Quantized mode: the three duties a pulse may take, chosen from its threshold.
inline float QuantizedThreshold(float threshold) {
  const float k = std::rint((threshold - 0.66f) * 6.0f);
  if (k == 1.0f) return 0.25f;
  if (k == 2.0f) return 0.125f;
  return 0.5f;
}

// What the knobs and the voice-wide clocks give every channel for one chunk of frames.
struct XnesChunk {
  const XnesParams* p = nullptr;
  int count = 0;                           // frames in the chunk
  float heldPerSample = 0.0f;              // envelope positions per sample while held
  float releasePerSample = 0.0f;           // and after the release
  float loopStart[kXnesEnvelopes] = {};
  float loopEnd[kXnesEnvelopes] = {};
  float dutyBase[2] = {};                  // of the two pulses
};


// Per frame of a chunk, what the pitch pass leaves each switched-on channel.
struct XnesPitchFrames {
  float phaseSteps[kXnesChunkFrames][kXnesChannels];  // 1 / the period: the phase this frame adds
  StepGate steps[kXnesChunkFrames][kXnesChannels];  // what the frame's step does to the gate
};

// Per frame of a chunk, what one channel's state pass leaves its output pass.
struct XnesChannelFrames {
  float phases[kXnesChunkFrames + 1];  // [i + 1]: phase after frame i; [0]: before the first
  float volPos[kXnesChunkFrames];      // volume envelope position
  float threshold[kXnesChunkFrames];   // pulses: the duty threshold in use, quantized in quantized mode
  std::int32_t table[kXnesChunkFrames];  // noise: where in XnesNoiseTables the table in use starts
  bool heard[kXnesChunkFrames];        // the channel is active
};

// The noise tables one chunk reads: the voice's table as the chunk found it, then one more for
// each cycle that starts in the chunk (at most one per frame).
using XnesNoiseTables = float[kXnesChunkFrames + 1][kXnesNoiseEntries];

// out[from, to) = value for a 4-byte value, four at a time (the runs between a channel's
// cycle starts are tens of frames long).
template <typename T>
[[gnu::always_inline]] inline void FillWords(T* out, int from, int to, T value) {
  static_assert(sizeof(T) == 4);
  const __m128i words = _mm_set1_epi32(std::bit_cast<std::int32_t>(value));
  int i = from;
  for (; i + 4 <= to; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
  for (; i < to; ++i) out[i] = value;
}

// One switched-on channel's gate, envelopes and phase over a chunk, from the pitch pass's
// phase steps and steps, one frame per Frame call; adds 1 to `offChannels` for each frame in
// which its release has ended. `kReleased` is the channel's release state, which only a note-on
// or a release changes. The channel's state stays in members of this object, which lives in
// registers while its frame loop runs (Frame is inlined; the object's address never escapes).
template <int kChannel, bool kQuantized, bool kReleased>
class XnesChannelStateRun {
 public:
  static constexpr bool kPulse = kChannel < kXnesTriangle;
  static constexpr int kDutyEnvelope = 4 + (kPulse ? kChannel : 0);

  XnesChannelStateRun(XnesVoice& v, const XnesChunk& c, XnesChannelFrames& out, XnesNoiseTables& noise)
      : v_(v),
        out_(out),
        noise_(noise),
        dutyTable_(c.p->envTables[kDutyEnvelope]),
        loopStart_(c.loopStart[kChannel]),
        loopEnd_(c.loopEnd[kChannel]),
        dutyLoopStart_(c.loopStart[kDutyEnvelope]),
        dutyLoopEnd_(c.loopEnd[kDutyEnvelope]),
        dutyBase_(c.dutyBase[kPulse ? kChannel : 0]),
        held_(c.heldPerSample),
        release_(c.releasePerSample),
        ch_(v.channels[kChannel]) {
    threshold_ = kQuantized ? QuantizedThreshold(ch_.dutyThreshold) : ch_.dutyThreshold;
    if constexpr (kChannel == kXnesNoise) std::copy_n(v.noise, kXnesNoiseEntries, noise[0]);
    out.phases[0] = ch_.phaseCur;
  }

  [[gnu::always_inline]] void Frame(int i, const XnesPitchFrames& pitch, std::int32_t* offChannels) {
    const StepGate step = pitch.steps[i][kChannel];
    if (step != StepGate::kNone) XnesVoice::OpenOrRest(step, ch_.active, ch_.stopAtWrap, ch_.phase);

    if constexpr (!kReleased) {
      ch_.volPos += held_;
      if (ch_.volPos > loopEnd_) ch_.volPos -= loopEnd_ - loopStart_;
      if constexpr (kPulse) {
        ch_.dutyPos += held_;
        if (ch_.dutyPos > dutyLoopEnd_) ch_.dutyPos -= dutyLoopEnd_ - dutyLoopStart_;
      }
    } else {
      ch_.volPos += release_;
      if (ch_.volPos >= 1.0f) {
        ++offChannels[i];
        ch_.volPos = 1.0f;
        ch_.active = false;
      }
      if constexpr (kPulse) ch_.dutyPos = std::min(ch_.dutyPos + release_, 1.0f);
    }

    ch_.phase += pitch.phaseSteps[i][kChannel];
    if (ch_.phase >= 1.0f) {
      if (ch_.stopAtWrap) {
        ch_.stopAtWrap = false;
        ch_.active = false;
      }
      ch_.phase -= 1.0f;
      CycleStarts();
    }
    out_.phases[i + 1] = ch_.phase;
    out_.volPos[i] = ch_.volPos;
    Steady(i, i + 1);
  }

  // What a new cycle brings beyond the phase's wrap: a pulse takes over its duty, the noise
  // draws a new table.
  void CycleStarts() {
    if constexpr (kPulse) {
      // The duty is taken over only at the start of a cycle.
      const float dutyEnvelope = dutyTable_[EnvelopeIndex(ch_.dutyPos)];
      const float duty = 1.0f - (1.0f - dutyEnvelope) * (1.0f - dutyBase_);
      ch_.dutyThreshold = (FloatSqrt(ClampOr(duty, 0.0f, 1.0f, 0.0f)) + 1.0f) / 2.0f;
      threshold_ = kQuantized ? QuantizedThreshold(ch_.dutyThreshold) : ch_.dutyThreshold;
    } else if constexpr (kChannel == kXnesNoise) {
      const std::uint32_t bits = v_.noiseSource.Next() >> 16;
      // Looked up rather than chosen by a branch on random bits, which would mispredict half the time.
      constexpr float kNoiseLevels[2] = {-1.0f, 1.0f};
      ++table_;
      for (int k = 0; k < kXnesNoiseEntries; ++k) noise_[table_][k] = kNoiseLevels[bits >> k & 1u];
    }
  }

  // Frames [from, to)'s outputs that change only at a step, a cycle start or the release's end:
  // whether the channel is heard, the pulse's threshold, the noise table.
  void Steady(int from, int to) {
    std::fill(out_.heard + from, out_.heard + to, ch_.active);
    if constexpr (kPulse) FillWords(out_.threshold, from, to, threshold_);
    if constexpr (kChannel == kXnesNoise) FillWords(out_.table, from, to, table_ * kXnesNoiseEntries);
  }

  XnesChannel& channel() { return ch_; }
  float loopStart() const { return loopStart_; }
  float loopEnd() const { return loopEnd_; }
  float dutyLoopStart() const { return dutyLoopStart_; }
  float dutyLoopEnd() const { return dutyLoopEnd_; }

  // After the chunk's `count` frames: the channel's state back into the voice.
  void Finish(int count) {
    if (count > 0) {
      ch_.phasePrev = out_.phases[count - 1];
      ch_.phaseCur = out_.phases[count];
    }
    v_.channels[kChannel] = ch_;
    if constexpr (kChannel == kXnesNoise) std::copy_n(noise_[table_], kXnesNoiseEntries, v_.noise);
  }

 private:
  XnesVoice& v_;
  XnesChannelFrames& out_;
  XnesNoiseTables& noise_;
  const float* dutyTable_;
  const float loopStart_;
  const float loopEnd_;
  const float dutyLoopStart_;
  const float dutyLoopEnd_;
  const float dutyBase_;
  const float held_;
  const float release_;
  XnesChannel ch_;  // a copy, so that the stores to `out_` cannot be taken to change it
  float threshold_ = 0.0f;
  std::int32_t table_ = 0;
};

}  // namespace zek
