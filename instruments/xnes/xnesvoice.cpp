// The xnes voice: note-on with legato glide and chords, and the per-sample render of its four
// channels (sequence steps, envelopes, sweep and vibrato, band-limited oscillators).
#include "instruments/xnes/xnesvoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/floatmath.h"
#include "base/notetable.h"
#include "base/random.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/outputframes.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/xnes/xneschannellanes.h"
#include "instruments/xnes/xneschannelstate.h"
#include "instruments/xnes/xneskernels.h"
#include "instruments/xnes/xnespitchpass.h"

namespace zek {

static_assert(kXnesRestStep == kRestStep, "the core reads xnes sequences with its rest value");

namespace {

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

// The channel that leads glides: the first one switched on (kXnesChannels when none is).
int LeadChannel(const XnesParams& p) {
  for (int j = 0; j < kXnesChannels; ++j) {
    if (p.chanVolume[j] > 0.0f) return j;
  }
  return kXnesChannels;
}


// One switched-on channel's state over a chunk on its own.
template <int kChannel, bool kQuantized, bool kReleased>
void RunChannelState(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch, XnesChannelFrames& out,
                     XnesNoiseTables& noise, std::int32_t* offChannels) {
  XnesChannelStateRun<kChannel, kQuantized, kReleased> run(v, c, out, noise);
  for (int i = 0; i < c.count; ++i) run.Frame(i, pitch, offChannels);
  run.Finish(c.count);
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
  if constexpr (kChannel < kXnesTriangle) {
    kernels.pulses(in.phases, in.phases + 1, in.threshold, c.count, out);
  } else if constexpr (kChannel == kXnesTriangle) {
    kernels.cycleSpans(in.phases, in.phases + 1, kTriangleTable, nullptr, kXnesTriangleEntries, c.count, out);
  } else {
    kernels.cycleSpans(in.phases, in.phases + 1, noise[0], in.table, kXnesNoiseEntries, c.count, out);
  }
  XnesLevelRule rule = XnesLevelRule::kPlain;
  if constexpr (kQuantized) rule = kChannel == kXnesTriangle ? XnesLevelRule::kHalf : XnesLevelRule::kSixteenths;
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

// The switched-on channels (bit j of `on` for channel j) over a chunk after the pitch pass: their
// states side by side, then each one's shares (-0 for a channel switched off).
template <bool kQuantized>
void RenderChannelsTogether(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch, const float* volume,
                            unsigned on, float (*shares)[kXnesChunkFrames], std::int32_t* offChannels) {
  XnesChannelFrames frames[kXnesChannels];
  XnesNoiseTables noise;
  RunXnesChannelLanes(v, c, pitch, frames, noise, offChannels, on, kQuantized);
  ChannelShares<0, kQuantized>(c, frames[0], noise, volume[0], shares[0]);
  ChannelShares<1, kQuantized>(c, frames[1], noise, volume[1], shares[1]);
  ChannelShares<kXnesTriangle, kQuantized>(c, frames[kXnesTriangle], noise, volume[kXnesTriangle], shares[kXnesTriangle]);
  ChannelShares<kXnesNoise, kQuantized>(c, frames[kXnesNoise], noise, volume[kXnesNoise], shares[kXnesNoise]);
}

// The voice's output of a chunk: out[i] += SafeSample(mix x velocity), the mix adding the
// channels' shares to 0 in channel order. Four frames at a time in SSE2 lanes (part of every
// x86-64), each doing its frame's scalar operations.
void MixShares(const float (*shares)[kXnesChunkFrames], float velocity, int count, float* out) {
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

// counts[i] = value for i < count, four frames per SSE2 store.
void FillCounts(std::int32_t* counts, int count, std::int32_t value) {
  const __m128i values = _mm_set1_epi32(value);
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + i), values);
  for (; i < count; ++i) counts[i] = value;
}

// Whether counts[i] == value for some i < count, four frames per SSE2 comparison.
bool AnyCount(const std::int32_t* counts, int count, std::int32_t value) {
  const __m128i values = _mm_set1_epi32(value);
  __m128i found = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)), values));
  }
  bool any = _mm_movemask_epi8(found) != 0;
  for (; i < count; ++i) any |= counts[i] == value;
  return any;
}

}  // namespace

XnesVoice::XnesVoice(XnesParams* block) : block_(block), ahead_(std::make_unique<XnesPitchAhead>()) {
  params = block;
  idleWhileSilent = true;
  for (XnesChannel& channel : channels) channel.period = kStartPeriodSamples;
  for (float& entry : noise) entry = static_cast<float>(rand() % 17) * 0.125f - 1.0f;
  // Two draws of 15 bits each; a zero state would stay zero.
  const auto seed = static_cast<std::uint32_t>(rand()) << 15 | static_cast<std::uint32_t>(rand());
  noiseSource.state = seed != 0 ? seed : 1u;
}

XnesVoice::~XnesVoice() = default;

void XnesVoice::NoteOn(int newNote, float newVelocity) {
  const XnesParams& p = *block_;
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  const int playedNote = std::clamp(newNote, 0, kNoteCount - 1);
  const float notePeriod = XnesNotePeriod(playedNote);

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
  SlideFrom(channels[lead].basePeriod, XnesNotePeriod(newNote), frames);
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
  XnesPitchFrames ownPitch;
  float shares[kXnesChannels][kXnesChunkFrames];
  std::int32_t offChannels[kXnesChunkFrames];
  float* left = buffers.left;
  XnesVoice* partner = partner_;
  partner_ = nullptr;
  for (int done = 0; done < frames; done += kXnesChunkFrames) {
    const int count = std::min(frames - done, kXnesChunkFrames);
    chunk.count = count;
    const XnesPitchFrames* pitchFrames = &ownPitch;
    const XnesPitchOutput own = {&ownPitch, &periodFactor, stepShown};
    if (done == 0 && ahead_->ready) {
      // The voice before ran this chunk's pitch pass; it began from this block's drift factor.
      pitchFrames = &ahead_->frames;
      periodFactor = ahead_->periodFactor;
      for (int j = 0; j < kXnesChannels; ++j) stepShown[j] = stepShown[j] || ahead_->stepShown[j];
      ahead_->ready = false;
    } else if (partner != nullptr && partner->sounding) {
      XnesPitchAhead& next = *partner->ahead_;
      next.periodFactor = clocks.motion.driftPerFrame;
      std::fill_n(next.stepShown, kXnesChannels, false);
      MoveChannelPitchesOfTwo(*this, *partner, chunk, clocks, heard, own,
                              {&next.frames, &next.periodFactor, next.stepShown});
      next.ready = true;
    } else {
      MoveChannelPitches(*this, chunk, clocks, heard, own);
    }
    partner = nullptr;  // only the first chunks pair
    const XnesPitchFrames& pitch = *pitchFrames;
    FillCounts(offChannels, count, switchedOff);
    // A lone channel runs faster on its own than in a lane.
    if (std::popcount(heard) >= 2 && SameReleaseState(channels)) {
      quantized ? RenderChannelsTogether<true>(*this, chunk, pitch, volume, heard, shares, offChannels)
                : RenderChannelsTogether<false>(*this, chunk, pitch, volume, heard, shares, offChannels);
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
          case kXnesTriangle:
            quantized ? RenderChannel<kXnesTriangle, true>(*this, chunk, pitch, volume[j], out, offChannels)
                      : RenderChannel<kXnesTriangle, false>(*this, chunk, pitch, volume[j], out, offChannels);
            break;
          default:
            quantized ? RenderChannel<kXnesNoise, true>(*this, chunk, pitch, volume[j], out, offChannels)
                      : RenderChannel<kXnesNoise, false>(*this, chunk, pitch, volume[j], out, offChannels);
            break;
        }
      }
    }
    // Every channel off in some frame: that frame is still mixed.
    if (AnyCount(offChannels, count, kXnesChannels)) sounding = false;
    MixShares(shares, velocity, count, left + done);
  }

  // Display fields: the last voice to render wins.
  for (int j = 0; j < kXnesChannels; ++j) {
    if (volume[j] == 0.0f) continue;
    p.envShownPos[j] = channels[j].volPos;
    if (j < kXnesTriangle) p.envShownPos[4 + j] = channels[j].dutyPos;
    if (stepShown[j]) p.sequences[j].shownStep = channels[j].stepPos;
  }
  return 1;
}

}  // namespace zek
