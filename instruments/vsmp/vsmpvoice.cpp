// The vsmp voice: note-on, release, slides and the per-frame render.
#include "instruments/vsmp/vsmpvoice.h"

#include <cmath>

#include "base/notetable.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/vsmp/vsmpspan.h"

namespace zek {
namespace {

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
  const bool glided = GlideToNote(p.monoMode != 0, p.glide, p.level > 0.0f, target, basePeriod);
  StartTone(Tone(), glided, target);
  RestartClocks(p.monoMode != 0, ValidNote(newNote));
  crusher.Restart();
  tail.frames = 0;
  ending = false;
}

void VsmpVoice::Release() {
  released = true;
  ReleaseClocks();
}

void VsmpVoice::SlideTo(int newNote, int frames) {
  if (!sounding || !(block_.level > 0.0f)) return;
  SlideFrom(basePeriod, NotePeriod(block_, newNote), frames);
}

// Flattened: the span read and the core's pitch step are inlined into the frame loop.
[[gnu::flatten]] int VsmpVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  const VsmpParams& p = block_;
  // Everything the knobs decide, once per block.
  const PitchMotion motion = PitchMotion::Derive(p.drift, p.vibDepth, p.vibRate, p.pitchDelay);
  const float holdSpeed = EnvelopeSpeed(p.envSpeed);
  const float releaseSpeed = EnvelopeSpeed(p.releaseSpeed);
  const EnvelopeLoop envLoop = EnvelopeLoop::From(p.envLoopStart[0], p.envLoopEnd[0]);
  const std::int32_t stepFrames = StepLengthFrames(p.stepSpeed);
  const StepWalk walk{p.steps, SequenceLength(p.lastStep), p.stepLoop != 0};
  const float level = FiniteOr(p.level, 0.0f);
  const bool audible = level > 0.0f;
  const bool crushOn = p.crush != 0;
  const bool smoothOn = p.smooth != 0;
  const SampleLoop loop = SampleLoop::From(p.sampleLoopStart, p.sampleLoopEnd, p.sampleLoop != 0, sample_.frames);
  const float rootFrequency = NoteFrequency[ValidNote(p.rootNote)];
  const auto chordPeriod = [rootFrequency](std::int32_t chordNote) { return rootFrequency / NoteFrequency[chordNote]; };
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
    const ChipStyleFrame frame = BeginFrame(stepFrames, motion, periodFactor);
    if (tail.Tick(ending)) {
      sounding = false;
      return 1;
    }
    MovePitch(Tone(), frame, periodFactor, walk, chordPeriod);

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

    if (stopPending && ((v < 0.0f && lastValue > 0.0f) || (v > 0.0f && lastValue < 0.0f))) {
      gate = false;
      stopPending = false;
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
    EndFrame();
  }
  return 1;
}

}  // namespace zek
