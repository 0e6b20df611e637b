// The vsmp voice: note-on, release, slides and the per-frame render.
#include "instruments/vsmp/vsmpvoice.h"

#include <climits>
#include <cmath>

#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/semitones.h"
#include "base/notetable.h"
#include "instruments/vsmp/vsmpspan.h"

namespace zek {
namespace {

// Drift and vibrato keep the periods here once the pitch delay has passed.
constexpr float kPeriodMin = 0.01f;
constexpr float kPeriodMax = 100.0f;
// Always, so that a frame reads at most 256 sample frames and nothing divides by 0: beyond
// what any note, step or chord reaches except eight octaves above the root.
constexpr float kSafePeriodMin = 1.0f / 256.0f;
constexpr float kSafePeriodMax = 4096.0f;

std::int32_t ValidNote(std::int32_t note) { return note < 0 ? 0 : (note >= kNoteCount ? kNoteCount - 1 : note); }

// The period that plays `note` against the root note: how many output frames one sample
// frame lasts.
float NotePeriod(const VsmpParams& p, std::int32_t note) {
  return NoteFrequency[ValidNote(p.rootNote)] / NoteFrequency[ValidNote(note)];
}

}  // namespace

VsmpVoice::VsmpVoice(VsmpParams* block, const VsmpSample* sample) : block_(*block), sample_(*sample) {
  params = block;
}

void VsmpVoice::NoteOn(int newNote, float newVelocity) {
  const VsmpParams& p = block_;
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  const float target = NotePeriod(p, newNote);
  bool glided = false;
  if (p.monoMode != 0 && p.glide > kGlideThreshold && !fresh && p.level > 0.0f) {
    glided = glide.Start(target, basePeriod, GlideFrames(p.glide));
  }
  if (!glided) {
    glide.Stop();
    basePeriod = target;
  }
  // A legato glide note keeps the sample position, the envelope and the steps running; a voice
  // taken over while still held keeps its sample position but restarts envelope and steps.
  if (!glided || released) {
    if (released) position = fraction = prevFraction = 0.0f;
    envPos = 0.0f;
    released = false;
    step = -1;
  }
  stopAtZero = false;
  vibPhase = 0.0f;
  crusher.Restart();
  tail.frames = 0;
  noteFrames = 0;
  ending = false;
  stepClock.Restart();
  if (p.monoMode != 0) chord.Add(ValidNote(newNote));
  fresh = false;
  // A first note whose first step is a rest advances at its own pitch until a step sets one.
  if (!(pitchPeriod > 0.0f)) pitchPeriod = basePeriod;
}

void VsmpVoice::Release() {
  released = true;
  fresh = true;
  chord.Clear();
}

void VsmpVoice::SlideTo(int newNote, int frames) {
  if (!sounding || !(block_.level > 0.0f)) return;
  glide.Start(NotePeriod(block_, newNote), basePeriod, frames);
}

int VsmpVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  const VsmpParams& p = block_;
  // Everything the knobs decide, once per block.
  const PitchMotion motion = PitchMotion::Derive(p.drift, p.vibDepth, p.vibRate, p.pitchDelay);
  const float holdSpeed = EnvelopeSpeed(p.envSpeed);
  const float releaseSpeed = EnvelopeSpeed(p.releaseSpeed);
  const EnvelopeLoop envLoop = EnvelopeLoop::From(p.envLoopStart[0], p.envLoopEnd[0]);
  const std::int32_t stepFrames = StepLengthFrames(p.stepSpeed);
  const std::int32_t sequenceLength = SequenceLength(p.lastStep);
  const bool stepLoop = p.stepLoop != 0;
  const float level = FiniteOr(p.level, 0.0f);
  const bool audible = level > 0.0f;
  const bool crushOn = p.crush != 0;
  const bool smoothOn = p.smooth != 0;
  const SampleLoop loop = SampleLoop::From(p.sampleLoopStart, p.sampleLoopEnd, p.sampleLoop != 0, sample_.frames);
  const float rootFrequency = NoteFrequency[ValidNote(p.rootNote)];
  const float* data = sample_.data;
  const std::int32_t sampleFrames = sample_.frames;
  const auto sampleLength = static_cast<float>(sampleFrames);
  double periodFactor = motion.driftPerFrame;  // gathers this block's vibrato
  float* left = buffers.left;

  for (int i = 0; i < frames; ++i) {
    if (sampleFrames <= 0 || data == nullptr) {
      sounding = false;
      return 1;
    }
    const bool stepDue = stepClock.Tick(stepFrames);
    const bool gliding = glide.Tick();
    chord.Tick();
    if (tail.Tick(ending)) {
      sounding = false;
      return 1;
    }
    if (gliding) {
      basePeriod = static_cast<float>(basePeriod * glide.factor);
      pitchPeriod = static_cast<float>(pitchPeriod * glide.factor);
    }
    if (noteFrames >= motion.delayFrames) {
      periodFactor = motion.AddVibrato(periodFactor, vibPhase);
      basePeriod = LimitPeriod(basePeriod * periodFactor, kPeriodMin, kPeriodMax);
      pitchPeriod = LimitPeriod(pitchPeriod * periodFactor, kPeriodMin, kPeriodMax);
    }
    if (stepDue) {
      if (chord.count > 1) {
        step = NextStepIndex(step, chord.count, stepLoop);
        gate = true;
        pitchPeriod = rootFrequency / NoteFrequency[chord.notes[step]];
      } else {
        step = NextStepIndex(step, sequenceLength, stepLoop);
        const std::int32_t k = p.steps[step];
        if (k == kRestStep) {
          if (gate) stopAtZero = true;
        } else {
          gate = true;
          pitchPeriod = SemitonePeriodRatio(k) * basePeriod;
        }
      }
    }
    basePeriod = LimitPeriod(basePeriod, kSafePeriodMin, kSafePeriodMax);
    pitchPeriod = LimitPeriod(pitchPeriod, kSafePeriodMin, kSafePeriodMax);

    if (!released) {
      envPos = envLoop.AdvanceHeld(envPos, holdSpeed);
    } else {
      envPos += releaseSpeed;
      if (envPos >= 1.0f) {
        envPos = 1.0f;
        gate = false;
        ending = true;
      }
    }
    const float e = EnvelopeLevel(p.envTable, envPos);

    position += (1.0f / pitchPeriod) / sampleLength;
    if (!(position < loop.end)) {
      switch (loop.atEnd) {
        case LoopEnd::kRepeats: {
          const float length = loop.end - loop.start;
          position -= length;
          if (!(position < loop.end)) position = loop.start + std::fmod(position - loop.start, length);
          break;
        }
        case LoopEnd::kPlaysOn:
          break;
        case LoopEnd::kStops:
          position = loop.end;
          gate = false;
          released = true;
          break;
      }
    }
    prevFraction = fraction;
    fraction = position;
    const float v = ReadLoopSpan(prevFraction, fraction, data, sampleFrames, loop);

    if (stopAtZero && ((v < 0.0f && lastValue > 0.0f) || (v > 0.0f && lastValue < 0.0f))) {
      gate = false;
      stopAtZero = false;
    }
    lastValue = v;

    float o = 0.0f;
    if (gate && audible) {
      if (crushOn) {
        o = crusher.Next(kCrushClock / pitchPeriod, [&] { return v * e * level; });
      } else {
        o = v * e * level;
      }
    }
    o = smoother.Next(SafeSample(o), smoothOn);
    left[i] += o * velocity;
    if (noteFrames < INT_MAX) ++noteFrames;
  }
  return 1;
}

}  // namespace zek
