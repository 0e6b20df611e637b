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

}  // namespace

XnesVoice::XnesVoice(XnesParams* block) : block_(block) {
  params = block;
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
  const float heldPerSample = EnvelopeSpeed(FiniteOr(p.envSpeed, 1.0f));
  const float releasePerSample = EnvelopeSpeed(FiniteOr(p.releaseSpeed, 1.0f));
  const std::int32_t stepSamples = StepLengthFrames(FiniteOr(p.stepSpeed, 0.8f));
  const bool loopSteps = p.stepLoop != 0;
  const bool quantized = p.quantize != 0;
  const auto chordPeriod = [](std::int32_t chordNote) { return NotePeriod(chordNote); };
  float volume[kXnesChannels];
  StepWalk walk[kXnesChannels];
  for (int j = 0; j < kXnesChannels; ++j) {
    volume[j] = ClampOr(p.chanVolume[j], -kKnobLimit, kKnobLimit, 0.0f);  // NaN: switched off
    walk[j] = {p.sequences[j].steps, SequenceLength(p.sequences[j].lastStep), loopSteps};
  }
  float loopStart[kXnesEnvelopes];
  float loopEnd[kXnesEnvelopes];
  for (int e = 0; e < kXnesEnvelopes; ++e) {
    loopEnd[e] = ClampOr(p.envLoopEnd[e], -kKnobLimit, kKnobLimit, 1.0f);
    loopStart[e] = ClampOr(p.envLoopStart[e], -kKnobLimit, kKnobLimit, 0.95f);
  }
  const float dutyBase[2] = {ClampOr(p.dutyBase[0], -kKnobLimit, kKnobLimit, 0.0f),
                             ClampOr(p.dutyBase[1], -kKnobLimit, kKnobLimit, 0.0f)};
  bool stepShown[kXnesChannels] = {};
  double periodFactor = motion.driftPerFrame;  // sweep, plus the vibrato added sample by sample

  float* left = buffers.left;
  for (int i = 0; i < frames; ++i) {
    const ChipStyleFrame frame = BeginFrame(stepSamples, motion, periodFactor);

    int off = 0;
    float mix = 0.0f;
    for (int j = 0; j < kXnesChannels; ++j) {
      if (volume[j] == 0.0f) {  // switched off: phase, envelopes and sequence stand still
        ++off;
        continue;
      }
      XnesChannel& ch = channels[j];
      const bool pulse = j < kTriangle;
      if (MovePitch(ch.Tone(), frame, periodFactor, walk[j], chordPeriod)) stepShown[j] = true;

      if (!ch.released) {
        ch.volPos += heldPerSample;
        if (ch.volPos > loopEnd[j]) ch.volPos -= loopEnd[j] - loopStart[j];
        if (pulse) {
          ch.dutyPos += heldPerSample;
          if (ch.dutyPos > loopEnd[4 + j]) ch.dutyPos -= loopEnd[4 + j] - loopStart[4 + j];
        }
      } else {
        ch.volPos += releasePerSample;
        if (ch.volPos >= 1.0f) {
          ++off;
          ch.volPos = 1.0f;
          ch.active = false;
        }
        if (pulse) ch.dutyPos = std::min(ch.dutyPos + releasePerSample, 1.0f);
      }
      const float level = ClampOr(EnvelopeLevel(p.envTables[j], ch.volPos), -kKnobLimit, kKnobLimit, 0.0f);

      ch.phase += 1.0f / ch.period;
      if (ch.phase >= 1.0f) {
        if (ch.stopAtWrap) {
          ch.stopAtWrap = false;
          ch.active = false;
        }
        ch.phase -= 1.0f;
        if (pulse) {
          // The duty is taken over only at the start of a cycle.
          const float dutyEnvelope = p.envTables[4 + j][EnvelopeIndex(ch.dutyPos)];
          const float duty = 1.0f - (1.0f - dutyEnvelope) * (1.0f - dutyBase[j]);
          ch.dutyThreshold = (FloatSqrt(ClampOr(duty, 0.0f, 1.0f, 0.0f)) + 1.0f) / 2.0f;
        } else if (j == kNoise) {
          const std::uint32_t bits = noiseSource.Next() >> 16;
          for (int k = 0; k < kXnesNoiseEntries; ++k) noise[k] = (bits >> k & 1u) != 0 ? 1.0f : -1.0f;
        }
      }
      ch.phasePrev = ch.phaseCur;
      ch.phaseCur = ch.phase;

      if (!ch.active || !(volume[j] > 0.0f)) continue;
      if (quantized) {
        if (j == kTriangle) {
          mix += ReadCycleSpan(ch.phasePrev, ch.phaseCur, kTriangleTable, kXnesTriangleEntries) * 0.5f;
          continue;
        }
        const float steps16 = std::rint(level * volume[j] * 16.0f) * 0.0625f;
        mix += (pulse ? XnesPulse(ch.phasePrev, ch.phaseCur, QuantizedThreshold(ch.dutyThreshold))
                      : ReadCycleSpan(ch.phasePrev, ch.phaseCur, noise, kXnesNoiseEntries)) *
               steps16;
      } else {
        const float wave = pulse ? XnesPulse(ch.phasePrev, ch.phaseCur, ch.dutyThreshold)
                           : j == kTriangle
                               ? ReadCycleSpan(ch.phasePrev, ch.phaseCur, kTriangleTable, kXnesTriangleEntries)
                               : ReadCycleSpan(ch.phasePrev, ch.phaseCur, noise, kXnesNoiseEntries);
        mix += wave * volume[j] * level;
      }
    }
    if (off == kXnesChannels) sounding = false;  // this sample is still mixed
    left[i] += SafeSample(mix * velocity);
    EndFrame();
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
