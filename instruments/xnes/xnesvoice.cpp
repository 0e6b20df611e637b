// The xnes voice: note-on with legato glide and chords, and the per-sample render of its four
// channels (sequence steps, envelopes, sweep and vibrato, band-limited oscillators).
#include "instruments/xnes/xnesvoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "base/floatmath.h"
#include "base/notetable.h"
#include "base/random.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/outputframes.h"
#include "instruments/common/periodvectors.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/xnes/xneskernels.h"

namespace zek {

static_assert(kXnesRestStep == kRestStep, "the core reads xnes sequences with its rest value");

namespace {

constexpr int kTriangle = 2;
constexpr int kNoise = 3;
constexpr float kSampleRate = 44100.0f;
// Any period within the limits serves before the first step; a channel thus always has one,
// and the core never gives it its note's period at a note-on.
constexpr float kStartPeriodSamples = 100.0f;
// Knob values beyond this magnitude are corrupt; they act as this limit.
constexpr float kKnobLimit = 1000.0f;

// One triangle cycle in 32 steps, amplitude 2.
constexpr float kTriangleTable[kXnesTriangleEntries] = {
    0.0f,   -0.25f, -0.5f,  -0.75f, -1.0f,  -1.25f, -1.5f,  -1.75f,
    -2.0f,  -1.75f, -1.5f,  -1.25f, -1.0f,  -0.75f, -0.5f,  -0.25f,
    0.0f,   0.25f,  0.5f,   0.75f,  1.0f,   1.25f,  1.5f,   1.75f,
    2.0f,   1.75f,  1.5f,   1.25f,  1.0f,   0.75f,  0.5f,   0.25f};

float NotePeriod(int note) {
  const int index = std::clamp(note, 0, kNoteCount - 1);
  return LimitPeriod(static_cast<double>(kSampleRate / NoteFrequency[index]), XnesRules::kPeriodMin,
                     XnesRules::kPeriodMax);
}

// The channel that leads glides: the first one switched on (kXnesChannels when none is).
int LeadChannel(const XnesParams& p) {
  for (int j = 0; j < kXnesChannels; ++j) {
    if (p.chanVolume[j] > 0.0f) return j;
  }
  return kXnesChannels;
}

// Quantized mode: the three duties a pulse may take, chosen from its threshold.
float QuantizedThreshold(float threshold) {
  const float k = std::rint((threshold - 0.66f) * 6.0f);
  if (k == 1.0f) return 0.25f;
  if (k == 2.0f) return 0.125f;
  return 0.5f;
}

// Frames a channel renders in one go.
constexpr int kChunkFrames = 128;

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

// What the knobs give the voice-wide clocks and the pitch pass for a block.
struct XnesClocks {
  PitchMotion motion;
  std::int32_t stepFrames = 0;
  StepWalk walk[kXnesChannels];  // of each channel's sequence
};

// Per frame of a chunk, what the pitch pass leaves each switched-on channel.
struct XnesPitchFrames {
  float phaseSteps[kChunkFrames][kXnesChannels];  // 1 / the period: the phase this frame adds
  StepGate steps[kChunkFrames][kXnesChannels];  // what the frame's step does to the gate
};

// Per frame of a chunk, what one channel's state pass leaves its output pass.
struct XnesChannelFrames {
  float phases[kChunkFrames + 1];  // [i + 1]: phase after frame i; [0]: before the first
  float volPos[kChunkFrames];      // volume envelope position
  float threshold[kChunkFrames];   // pulses: the duty threshold in use, quantized in quantized mode
  std::int32_t table[kChunkFrames];  // noise: where in XnesNoiseTables the table in use starts
  bool heard[kChunkFrames];        // the channel is active
};

// The noise tables one chunk reads: the voice's table as the chunk found it, then one more for
// each cycle that starts in the chunk (at most one per frame).
using XnesNoiseTables = float[kChunkFrames + 1][kXnesNoiseEntries];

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

// The periods and steps of the switched-on channels (bit j of `heard` for channel j) over a
// chunk, as MovePitch moves them, with the voice-wide clocks (BeginFrame) frame by frame;
// `periodFactor` gathers the block's vibrato. Each period moves from its last one, a chain of
// dependent steps; the four channels' glide, drift and vibrato go side by side in vectors (SSE2,
// part of every x86-64), two channels to a chain (a switched-off channel's lane is worked out
// and dropped).
[[gnu::flatten]] void MoveChannelPitches(XnesVoice& v, const XnesChunk& c, const XnesClocks& clocks,
                                         double& periodFactor, unsigned heard, XnesPitchFrames& out,
                                         bool* stepShown) {
  const auto chordPeriod = [](std::int32_t chordNote) { return NotePeriod(chordNote); };
  float pitchStart[kXnesChannels];
  float baseStart[kXnesChannels];
  std::int32_t step[kXnesChannels];
  bool shown[kXnesChannels] = {};
  for (int j = 0; j < kXnesChannels; ++j) {
    pitchStart[j] = v.channels[j].period;
    baseStart[j] = v.channels[j].basePeriod;
    step[j] = v.channels[j].stepPos;
  }
  PeriodPairs pitch = PeriodPairs::Of(pitchStart);
  PeriodPairs base = PeriodPairs::Of(baseStart);
  // Local copies, so that the stores to `out` cannot be taken to change them.
  ChipStyleCore<XnesRules> core = v;
  double factor = periodFactor;
  const double glideFactor = core.glide.factor;
  std::fill_n(&out.steps[0][0], c.count * kXnesChannels, StepGate::kNone);
  const __m128 one = _mm_set1_ps(1.0f);
  for (int i = 0; i < c.count; ++i) {
    const ChipStyleFrame frame = core.BeginFrame(clocks.stepFrames, clocks.motion, factor);
    if (frame.gliding) {
      base.Scale(glideFactor);
      pitch.Scale(glideFactor);
    }
    if (frame.pitchMoves) {
      pitch.Scale(factor);
      base.Scale(factor);
    }
    if (frame.stepDue) {
      float pitches[kXnesChannels];
      float bases[kXnesChannels];
      _mm_storeu_ps(pitches, pitch.All());
      _mm_storeu_ps(bases, base.All());
      for (int j = 0; j < kXnesChannels; ++j) {
        if ((heard >> j & 1u) == 0) continue;
        out.steps[i][j] = core.TakeStep(pitches[j], bases[j], step[j], clocks.walk[j], chordPeriod, shown[j]);
      }
      pitch = PeriodPairs::Of(pitches);
    }
    _mm_storeu_ps(out.phaseSteps[i], _mm_div_ps(one, pitch.All()));
    core.EndFrame();
  }
  static_cast<ChipStyleCore<XnesRules>&>(v) = core;
  periodFactor = factor;
  float pitchEnd[kXnesChannels];
  float baseEnd[kXnesChannels];
  _mm_storeu_ps(pitchEnd, pitch.All());
  _mm_storeu_ps(baseEnd, base.All());
  for (int j = 0; j < kXnesChannels; ++j) {
    if ((heard >> j & 1u) == 0) continue;
    v.channels[j].period = pitchEnd[j];
    v.channels[j].basePeriod = baseEnd[j];
    v.channels[j].stepPos = step[j];
    if (shown[j]) stepShown[j] = true;
  }
}

// One switched-on channel's gate, envelopes and phase over a chunk, from the pitch pass's
// phase steps and steps, one frame per Frame call; adds 1 to `offChannels` for each frame in
// which its release has ended. `kReleased` is the channel's release state, which only a note-on
// or a release changes. The channel's state stays in members of this object, which lives in
// registers while its frame loop runs (Frame is inlined; the object's address never escapes).
template <int kChannel, bool kQuantized, bool kReleased>
class ChannelStateRun {
 public:
  static constexpr bool kPulse = kChannel < kTriangle;
  static constexpr int kDutyEnvelope = 4 + (kPulse ? kChannel : 0);

  ChannelStateRun(XnesVoice& v, const XnesChunk& c, XnesChannelFrames& out, XnesNoiseTables& noise)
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
    if constexpr (kChannel == kNoise) std::copy_n(v.noise, kXnesNoiseEntries, noise[0]);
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
      if constexpr (kPulse) {
        // The duty is taken over only at the start of a cycle.
        const float dutyEnvelope = dutyTable_[EnvelopeIndex(ch_.dutyPos)];
        const float duty = 1.0f - (1.0f - dutyEnvelope) * (1.0f - dutyBase_);
        ch_.dutyThreshold = (FloatSqrt(ClampOr(duty, 0.0f, 1.0f, 0.0f)) + 1.0f) / 2.0f;
        threshold_ = kQuantized ? QuantizedThreshold(ch_.dutyThreshold) : ch_.dutyThreshold;
      } else if constexpr (kChannel == kNoise) {
        const std::uint32_t bits = v_.noiseSource.Next() >> 16;
        // Looked up rather than chosen by a branch on random bits, which would mispredict half the time.
        constexpr float kNoiseLevels[2] = {-1.0f, 1.0f};
        ++table_;
        for (int k = 0; k < kXnesNoiseEntries; ++k) noise_[table_][k] = kNoiseLevels[bits >> k & 1u];
      }
    }
    out_.phases[i + 1] = ch_.phase;
    out_.volPos[i] = ch_.volPos;
    out_.heard[i] = ch_.active;
    if constexpr (kPulse) out_.threshold[i] = threshold_;
    if constexpr (kChannel == kNoise) out_.table[i] = table_ * kXnesNoiseEntries;
  }

  // After the chunk's `count` frames: the channel's state back into the voice.
  void Finish(int count) {
    if (count > 0) {
      ch_.phasePrev = out_.phases[count - 1];
      ch_.phaseCur = out_.phases[count];
    }
    v_.channels[kChannel] = ch_;
    if constexpr (kChannel == kNoise) std::copy_n(noise_[table_], kXnesNoiseEntries, v_.noise);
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

// One switched-on channel's state over a chunk on its own.
template <int kChannel, bool kQuantized, bool kReleased>
void RunChannelState(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch, XnesChannelFrames& out,
                     XnesNoiseTables& noise, std::int32_t* offChannels) {
  ChannelStateRun<kChannel, kQuantized, kReleased> run(v, c, out, noise);
  for (int i = 0; i < c.count; ++i) run.Frame(i, pitch, offChannels);
  run.Finish(c.count);
}

// All four channels' states over a chunk in one frame loop: four independent chains of
// dependent steps side by side, which the processor overlaps, where four loops would each wait
// on their own chain. The channels share nothing in their states, so each comes out as its own
// loop would leave it.
template <bool kQuantized, bool kReleased>
void RunAllChannelStates(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch,
                         XnesChannelFrames (&out)[kXnesChannels], XnesNoiseTables& noise, std::int32_t* offChannels) {
  ChannelStateRun<0, kQuantized, kReleased> pulse0(v, c, out[0], noise);
  ChannelStateRun<1, kQuantized, kReleased> pulse1(v, c, out[1], noise);
  ChannelStateRun<kTriangle, kQuantized, kReleased> triangle(v, c, out[kTriangle], noise);
  ChannelStateRun<kNoise, kQuantized, kReleased> noiseChannel(v, c, out[kNoise], noise);
  for (int i = 0; i < c.count; ++i) {
    pulse0.Frame(i, pitch, offChannels);
    pulse1.Frame(i, pitch, offChannels);
    triangle.Frame(i, pitch, offChannels);
    noiseChannel.Frame(i, pitch, offChannels);
  }
  pulse0.Finish(c.count);
  pulse1.Finish(c.count);
  triangle.Finish(c.count);
  noiseChannel.Finish(c.count);
}

// One switched-on channel's share of each frame's mix over a chunk, from its state pass: -0.0f
// where it adds nothing, which leaves any float sum as it is.
template <int kChannel, bool kQuantized>
void ChannelShares(const XnesChunk& c, const XnesChannelFrames& in, const XnesNoiseTables& noise, float volume,
                   float* out) {
  if (!(volume > 0.0f)) {
    std::fill_n(out, c.count, -0.0f);
    return;
  }
  const XnesKernelSet& kernels = XnesKernels();
  if constexpr (kChannel < kTriangle) {
    kernels.pulses(in.phases, in.phases + 1, in.threshold, c.count, out);
  } else if constexpr (kChannel == kTriangle) {
    kernels.cycleSpans(in.phases, in.phases + 1, kTriangleTable, nullptr, kXnesTriangleEntries, c.count, out);
  } else {
    kernels.cycleSpans(in.phases, in.phases + 1, noise[0], in.table, kXnesNoiseEntries, c.count, out);
  }
  XnesLevelRule rule = XnesLevelRule::kPlain;
  if constexpr (kQuantized) rule = kChannel == kTriangle ? XnesLevelRule::kHalf : XnesLevelRule::kSixteenths;
  kernels.shares(out, in.volPos, in.heard, c.p->envTables[kChannel], volume, rule, c.count);
}

// One switched-on channel over a chunk after the pitch pass: its state, then its shares.
template <int kChannel, bool kQuantized>
void RenderChannel(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch, float volume, float* out,
                   std::int32_t* offChannels) {
  XnesChannelFrames frames;
  XnesNoiseTables noise;
  if (v.channels[kChannel].released) {
    RunChannelState<kChannel, kQuantized, true>(v, c, pitch, frames, noise, offChannels);
  } else {
    RunChannelState<kChannel, kQuantized, false>(v, c, pitch, frames, noise, offChannels);
  }
  ChannelShares<kChannel, kQuantized>(c, frames, noise, volume, out);
}

// Whether the channels are all released or all held (as a note-on and a release leave them).
bool SameReleaseState(const XnesChannel (&channels)[kXnesChannels]) {
  for (const XnesChannel& channel : channels) {
    if (channel.released != channels[0].released) return false;
  }
  return true;
}

// All four channels over a chunk after the pitch pass: their states in one loop, then each
// one's shares.
template <bool kQuantized>
void RenderAllChannels(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch, const float* volume,
                       float (*shares)[kChunkFrames], std::int32_t* offChannels) {
  XnesChannelFrames frames[kXnesChannels];
  XnesNoiseTables noise;
  if (v.channels[0].released) {
    RunAllChannelStates<kQuantized, true>(v, c, pitch, frames, noise, offChannels);
  } else {
    RunAllChannelStates<kQuantized, false>(v, c, pitch, frames, noise, offChannels);
  }
  ChannelShares<0, kQuantized>(c, frames[0], noise, volume[0], shares[0]);
  ChannelShares<1, kQuantized>(c, frames[1], noise, volume[1], shares[1]);
  ChannelShares<kTriangle, kQuantized>(c, frames[kTriangle], noise, volume[kTriangle], shares[kTriangle]);
  ChannelShares<kNoise, kQuantized>(c, frames[kNoise], noise, volume[kNoise], shares[kNoise]);
}

// The voice's output of a chunk: out[i] += SafeSample(mix x velocity), the mix adding the
// channels' shares to 0 in channel order. Four frames at a time in SSE2 lanes (part of every
// x86-64), each doing its frame's scalar operations.
void MixShares(const float (*shares)[kChunkFrames], float velocity, int count, float* out) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 gain = _mm_set1_ps(velocity);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128 mix = zero;
    for (int j = 0; j < kXnesChannels; ++j) mix = _mm_add_ps(mix, _mm_loadu_ps(shares[j] + i));
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), SafeSamples(_mm_mul_ps(mix, gain))));
  }
  for (; i < count; ++i) {
    float mix = 0.0f;
    for (int j = 0; j < kXnesChannels; ++j) mix += shares[j][i];
    out[i] += SafeSample(mix * velocity);
  }
}

}  // namespace

XnesVoice::XnesVoice(XnesParams* block) : block_(block) {
  params = block;
  idleWhileSilent = true;
  for (XnesChannel& channel : channels) channel.period = kStartPeriodSamples;
  for (float& entry : noise) entry = static_cast<float>(rand() % 17) * 0.125f - 1.0f;
  // Two draws of 15 bits each; a zero state would stay zero.
  const auto seed = static_cast<std::uint32_t>(rand()) << 15 | static_cast<std::uint32_t>(rand());
  noiseSource.state = seed != 0 ? seed : 1u;
}

void XnesVoice::NoteOn(int newNote, float newVelocity) {
  const XnesParams& p = *block_;
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  const int playedNote = std::clamp(newNote, 0, kNoteCount - 1);
  const float notePeriod = NotePeriod(playedNote);

  // Glides follow the lead channel; with every channel off nothing glides.
  const int lead = LeadChannel(p);
  const bool hasLead = lead < kXnesChannels;
  const bool glided = GlideToNote(p.monoMode != 0, p.glide, hasLead, notePeriod,
                                  hasLead ? channels[lead].basePeriod : 0.0f);
  for (XnesChannel& channel : channels) {
    if (StartTone(channel.Tone(), glided, notePeriod)) channel.dutyPos = 0.0f;
  }
  RestartClocks(p.monoMode != 0, playedNote);
}

void XnesVoice::Release() {
  for (XnesChannel& channel : channels) channel.released = true;
  ReleaseClocks();
}

void XnesVoice::SlideTo(int newNote, int frames) {
  if (!sounding) return;
  const int lead = LeadChannel(*block_);
  if (lead >= kXnesChannels || !(channels[lead].basePeriod > 0.0f)) return;
  SlideFrom(channels[lead].basePeriod, NotePeriod(newNote), frames);
}

int XnesVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  XnesParams& p = *block_;

  // Knob-derived values, once per block. A NaN knob acts as its default.
  XnesClocks clocks;
  clocks.motion = PitchMotion::Derive(p.sweep, p.vibDepth, p.vibRate, p.pitchDelay);
  clocks.stepFrames = StepLengthFrames(FiniteOr(p.stepSpeed, 0.8f));
  XnesChunk chunk;
  chunk.p = &p;
  chunk.heldPerSample = EnvelopeSpeed(FiniteOr(p.envSpeed, 1.0f));
  chunk.releasePerSample = EnvelopeSpeed(FiniteOr(p.releaseSpeed, 1.0f));
  const bool loopSteps = p.stepLoop != 0;
  const bool quantized = p.quantize != 0;
  float volume[kXnesChannels];
  int switchedOff = 0;
  for (int j = 0; j < kXnesChannels; ++j) {
    volume[j] = ClampOr(p.chanVolume[j], -kKnobLimit, kKnobLimit, 0.0f);  // NaN: switched off
    clocks.walk[j] = {p.sequences[j].steps, SequenceLength(p.sequences[j].lastStep), loopSteps};
    if (volume[j] == 0.0f) ++switchedOff;
  }
  for (int e = 0; e < kXnesEnvelopes; ++e) {
    chunk.loopEnd[e] = ClampOr(p.envLoopEnd[e], -kKnobLimit, kKnobLimit, 1.0f);
    chunk.loopStart[e] = ClampOr(p.envLoopStart[e], -kKnobLimit, kKnobLimit, 0.95f);
  }
  chunk.dutyBase[0] = ClampOr(p.dutyBase[0], -kKnobLimit, kKnobLimit, 0.0f);
  chunk.dutyBase[1] = ClampOr(p.dutyBase[1], -kKnobLimit, kKnobLimit, 0.0f);
  bool stepShown[kXnesChannels] = {};
  double periodFactor = clocks.motion.driftPerFrame;  // sweep, plus the vibrato added sample by sample
  unsigned heard = 0;  // bit j: channel j is switched on
  for (int j = 0; j < kXnesChannels; ++j) {
    if (volume[j] != 0.0f) heard |= 1u << j;
  }

  // The channels share nothing but the voice-wide clocks, the pitch pass and the mix, so each
  // channel runs a chunk on its own with its kind's code, and the mix adds the channels' shares
  // frame by frame in channel order as a single pass would.
  XnesPitchFrames pitch;
  float shares[kXnesChannels][kChunkFrames];
  std::int32_t offChannels[kChunkFrames];
  float* left = buffers.left;
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(frames - done, kChunkFrames);
    chunk.count = count;
    MoveChannelPitches(*this, chunk, clocks, periodFactor, heard, pitch, stepShown);
    std::fill_n(offChannels, count, switchedOff);
    if (heard == (1u << kXnesChannels) - 1 && SameReleaseState(channels)) {
      quantized ? RenderAllChannels<true>(*this, chunk, pitch, volume, shares, offChannels)
                : RenderAllChannels<false>(*this, chunk, pitch, volume, shares, offChannels);
    } else {
      for (int j = 0; j < kXnesChannels; ++j) {
        float* out = shares[j];
        if (volume[j] == 0.0f) {  // switched off: phase, envelopes and sequence stand still
          std::fill_n(out, count, -0.0f);
          continue;
        }
        switch (j) {
          case 0:
            quantized ? RenderChannel<0, true>(*this, chunk, pitch, volume[0], out, offChannels)
                      : RenderChannel<0, false>(*this, chunk, pitch, volume[0], out, offChannels);
            break;
          case 1:
            quantized ? RenderChannel<1, true>(*this, chunk, pitch, volume[1], out, offChannels)
                      : RenderChannel<1, false>(*this, chunk, pitch, volume[1], out, offChannels);
            break;
          case kTriangle:
            quantized ? RenderChannel<kTriangle, true>(*this, chunk, pitch, volume[j], out, offChannels)
                      : RenderChannel<kTriangle, false>(*this, chunk, pitch, volume[j], out, offChannels);
            break;
          default:
            quantized ? RenderChannel<kNoise, true>(*this, chunk, pitch, volume[j], out, offChannels)
                      : RenderChannel<kNoise, false>(*this, chunk, pitch, volume[j], out, offChannels);
            break;
        }
      }
    }
    bool allOff = false;  // in some frame; that frame is still mixed
    for (int i = 0; i < count; ++i) allOff |= offChannels[i] == kXnesChannels;
    if (allOff) sounding = false;
    MixShares(shares, velocity, count, left + done);
  }

  // Display fields: the last voice to render wins.
  for (int j = 0; j < kXnesChannels; ++j) {
    if (volume[j] == 0.0f) continue;
    p.envShownPos[j] = channels[j].volPos;
    if (j < kTriangle) p.envShownPos[4 + j] = channels[j].dutyPos;
    if (stepShown[j]) p.sequences[j].shownStep = channels[j].stepPos;
  }
  return 1;
}

}  // namespace zek
