// The xnes voice: note-on with legato glide and chords, and the per-sample render of its four
// channels (sequence steps, envelopes, sweep and vibrato, band-limited oscillators).
#include "instruments/xnes/xnesvoice.h"

#include <algorithm>
#include <cmath>

#include "base/floatmath.h"
#include "base/notetable.h"
#include "base/random.h"
#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/xnes/xnespulse.h"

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
  const ChipStyleFrame* frames = nullptr;  // per frame: the voice-wide clocks' decisions
  const double* factors = nullptr;         // per frame: the period factor
  int count = 0;                           // frames in the chunk
  float heldPerSample = 0.0f;              // envelope positions per sample while held
  float releasePerSample = 0.0f;           // and after the release
  float loopStart[kXnesEnvelopes] = {};
  float loopEnd[kXnesEnvelopes] = {};
  float dutyBase[2] = {};                  // of the two pulses
};

// One switched-on channel over a chunk: writes its share of each frame's mix to `out` (-0.0f
// where it adds nothing, which leaves any float sum as it is), adds 1 to `offChannels` for each
// frame in which its release has ended, and sets `stepShown` when it took a sequence step.
// Flattened: the wave reads and the core's pitch step are inlined into each kind's loop.
template <int kChannel, bool kQuantized>
[[gnu::flatten]] void RenderChannel(XnesVoice& v, const XnesChunk& c, const StepWalk& walk, float volume, float* out,
                   std::int32_t* offChannels, bool& stepShown) {
  constexpr bool kPulse = kChannel < kTriangle;
  constexpr int kDutyEnvelope = 4 + (kPulse ? kChannel : 0);
  const XnesParams& p = *c.p;
  const float* volumeTable = p.envTables[kChannel];
  const float* dutyTable = p.envTables[kDutyEnvelope];
  const float loopStart = c.loopStart[kChannel];
  const float loopEnd = c.loopEnd[kChannel];
  const float dutyLoopStart = c.loopStart[kDutyEnvelope];
  const float dutyLoopEnd = c.loopEnd[kDutyEnvelope];
  const float dutyBase = c.dutyBase[kPulse ? kChannel : 0];
  const float held = c.heldPerSample;
  const float release = c.releasePerSample;
  const auto chordPeriod = [](std::int32_t chordNote) { return NotePeriod(chordNote); };
  // Local copies, so that the stores to `out` cannot be taken to change them.
  XnesChannel ch = v.channels[kChannel];
  float noise[kXnesNoiseEntries];
  if constexpr (kChannel == kNoise) std::copy_n(v.noise, kXnesNoiseEntries, noise);

  for (int i = 0; i < c.count; ++i) {
    if (v.MovePitch(ch.Tone(), c.frames[i], c.factors[i], walk, chordPeriod)) stepShown = true;

    if (!ch.released) {
      ch.volPos += held;
      if (ch.volPos > loopEnd) ch.volPos -= loopEnd - loopStart;
      if constexpr (kPulse) {
        ch.dutyPos += held;
        if (ch.dutyPos > dutyLoopEnd) ch.dutyPos -= dutyLoopEnd - dutyLoopStart;
      }
    } else {
      ch.volPos += release;
      if (ch.volPos >= 1.0f) {
        ++offChannels[i];
        ch.volPos = 1.0f;
        ch.active = false;
      }
      if constexpr (kPulse) ch.dutyPos = std::min(ch.dutyPos + release, 1.0f);
    }
    const float level = ClampOr(EnvelopeLevel(volumeTable, ch.volPos), -kKnobLimit, kKnobLimit, 0.0f);

    ch.phase += 1.0f / ch.period;
    if (ch.phase >= 1.0f) {
      if (ch.stopAtWrap) {
        ch.stopAtWrap = false;
        ch.active = false;
      }
      ch.phase -= 1.0f;
      if constexpr (kPulse) {
        // The duty is taken over only at the start of a cycle.
        const float dutyEnvelope = dutyTable[EnvelopeIndex(ch.dutyPos)];
        const float duty = 1.0f - (1.0f - dutyEnvelope) * (1.0f - dutyBase);
        ch.dutyThreshold = (FloatSqrt(ClampOr(duty, 0.0f, 1.0f, 0.0f)) + 1.0f) / 2.0f;
      } else if constexpr (kChannel == kNoise) {
        const std::uint32_t bits = v.noiseSource.Next() >> 16;
        // Looked up rather than chosen by a branch on random bits, which would mispredict half the time.
        constexpr float kNoiseLevels[2] = {-1.0f, 1.0f};
        for (int k = 0; k < kXnesNoiseEntries; ++k) noise[k] = kNoiseLevels[bits >> k & 1u];
      }
    }
    ch.phasePrev = ch.phaseCur;
    ch.phaseCur = ch.phase;

    float share = -0.0f;
    if (ch.active && volume > 0.0f) {
      if constexpr (kQuantized && kChannel == kTriangle) {
        share = ReadCycleSpan(ch.phasePrev, ch.phaseCur, kTriangleTable, kXnesTriangleEntries) * 0.5f;
      } else if constexpr (kQuantized) {
        const float steps16 = std::rint(level * volume * 16.0f) * 0.0625f;
        if constexpr (kPulse) {
          share = XnesPulse(ch.phasePrev, ch.phaseCur, QuantizedThreshold(ch.dutyThreshold)) * steps16;
        } else {
          share = ReadCycleSpan(ch.phasePrev, ch.phaseCur, noise, kXnesNoiseEntries) * steps16;
        }
      } else {
        float wave;
        if constexpr (kPulse) {
          wave = XnesPulse(ch.phasePrev, ch.phaseCur, ch.dutyThreshold);
        } else if constexpr (kChannel == kTriangle) {
          wave = ReadCycleSpan(ch.phasePrev, ch.phaseCur, kTriangleTable, kXnesTriangleEntries);
        } else {
          wave = ReadCycleSpan(ch.phasePrev, ch.phaseCur, noise, kXnesNoiseEntries);
        }
        share = wave * volume * level;
      }
    }
    out[i] = share;
  }
  v.channels[kChannel] = ch;
  if constexpr (kChannel == kNoise) std::copy_n(noise, kXnesNoiseEntries, v.noise);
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
  const PitchMotion motion = PitchMotion::Derive(p.sweep, p.vibDepth, p.vibRate, p.pitchDelay);
  XnesChunk chunk;
  chunk.p = &p;
  chunk.heldPerSample = EnvelopeSpeed(FiniteOr(p.envSpeed, 1.0f));
  chunk.releasePerSample = EnvelopeSpeed(FiniteOr(p.releaseSpeed, 1.0f));
  const std::int32_t stepSamples = StepLengthFrames(FiniteOr(p.stepSpeed, 0.8f));
  const bool loopSteps = p.stepLoop != 0;
  const bool quantized = p.quantize != 0;
  float volume[kXnesChannels];
  StepWalk walk[kXnesChannels];
  int switchedOff = 0;
  for (int j = 0; j < kXnesChannels; ++j) {
    volume[j] = ClampOr(p.chanVolume[j], -kKnobLimit, kKnobLimit, 0.0f);  // NaN: switched off
    walk[j] = {p.sequences[j].steps, SequenceLength(p.sequences[j].lastStep), loopSteps};
    if (volume[j] == 0.0f) ++switchedOff;
  }
  for (int e = 0; e < kXnesEnvelopes; ++e) {
    chunk.loopEnd[e] = ClampOr(p.envLoopEnd[e], -kKnobLimit, kKnobLimit, 1.0f);
    chunk.loopStart[e] = ClampOr(p.envLoopStart[e], -kKnobLimit, kKnobLimit, 0.95f);
  }
  chunk.dutyBase[0] = ClampOr(p.dutyBase[0], -kKnobLimit, kKnobLimit, 0.0f);
  chunk.dutyBase[1] = ClampOr(p.dutyBase[1], -kKnobLimit, kKnobLimit, 0.0f);
  bool stepShown[kXnesChannels] = {};
  double periodFactor = motion.driftPerFrame;  // sweep, plus the vibrato added sample by sample

  // The channels share nothing but the voice-wide clocks and the mix, so each channel runs a
  // chunk on its own with its kind's code, and the mix adds the channels' shares frame by frame
  // in channel order as a single pass would.
  ChipStyleFrame frameClocks[kChunkFrames];
  double frameFactors[kChunkFrames];
  float shares[kXnesChannels][kChunkFrames];
  std::int32_t offChannels[kChunkFrames];
  chunk.frames = frameClocks;
  chunk.factors = frameFactors;
  float* left = buffers.left;
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(frames - done, kChunkFrames);
    chunk.count = count;
    BeginFrames(stepSamples, motion, periodFactor, count, frameClocks, frameFactors);
    std::fill_n(offChannels, count, switchedOff);
    for (int j = 0; j < kXnesChannels; ++j) {
      float* out = shares[j];
      if (volume[j] == 0.0f) {  // switched off: phase, envelopes and sequence stand still
        std::fill_n(out, count, -0.0f);
        continue;
      }
      bool shown = false;
      switch (j) {
        case 0:
          quantized ? RenderChannel<0, true>(*this, chunk, walk[0], volume[0], out, offChannels, shown)
                    : RenderChannel<0, false>(*this, chunk, walk[0], volume[0], out, offChannels, shown);
          break;
        case 1:
          quantized ? RenderChannel<1, true>(*this, chunk, walk[1], volume[1], out, offChannels, shown)
                    : RenderChannel<1, false>(*this, chunk, walk[1], volume[1], out, offChannels, shown);
          break;
        case kTriangle:
          quantized ? RenderChannel<kTriangle, true>(*this, chunk, walk[j], volume[j], out, offChannels, shown)
                    : RenderChannel<kTriangle, false>(*this, chunk, walk[j], volume[j], out, offChannels, shown);
          break;
        default:
          quantized ? RenderChannel<kNoise, true>(*this, chunk, walk[j], volume[j], out, offChannels, shown)
                    : RenderChannel<kNoise, false>(*this, chunk, walk[j], volume[j], out, offChannels, shown);
          break;
      }
      if (shown) stepShown[j] = true;
    }
    for (int i = 0; i < count; ++i) {
      float mix = 0.0f;
      for (int j = 0; j < kXnesChannels; ++j) mix += shares[j][i];
      if (offChannels[i] == kXnesChannels) sounding = false;  // this sample is still mixed
      left[done + i] += SafeSample(mix * velocity);
    }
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
