// The vsmp voice: note-on, release, slides and the per-frame render.
#include "instruments/vsmp/vsmpvoice.h"

#include <emmintrin.h>

#include <cmath>

#include "base/notetable.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/vsmp/vsmpkernels.h"
#include "instruments/vsmp/vsmpspan.h"

namespace zek {
namespace {

// steps[k] = (1 / periods[k]) / sampleLength for k < count: each frame's position step as a
// fraction of the sample, four frames per SSE2 division.
void PositionSteps(const float* periods, float sampleLength, int count, float* steps) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 length = _mm_set1_ps(sampleLength);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    _mm_storeu_ps(steps + k, _mm_div_ps(_mm_div_ps(one, _mm_loadu_ps(periods + k)), length));
  }
  for (; k < count; ++k) steps[k] = (1.0f / periods[k]) / sampleLength;
}

std::int32_t ValidNote(std::int32_t note) { return note < 0 ? 0 : (note >= kNoteCount ? kNoteCount - 1 : note); }

// The period that plays `note` against the root note: how many output frames one sample
// frame lasts.
float NotePeriod(const VsmpParams& p, std::int32_t note) {
  return NoteFrequency[ValidNote(p.rootNote)] / NoteFrequency[ValidNote(note)];
}

}  // namespace

VsmpVoice::VsmpVoice(VsmpParams* block, const VsmpSample* sample) : block_(*block), sample_(*sample) {
  params = block;
  idleWhileSilent = true;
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
  const float* data = sample_.data;
  const std::int32_t sampleFrames = sample_.frames;
  if (frames > 0 && (sampleFrames <= 0 || data == nullptr)) {
    sounding = false;
    return 1;
  }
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
  const auto sampleLength = static_cast<float>(sampleFrames);
  double periodFactor = motion.driftPerFrame;  // gathers this block's vibrato
  float* left = buffers.left;
  const VsmpKernelSet& reads = VsmpKernels();

  // Local copies of the voice's state, so that the stores to `left` cannot be taken to change
  // it: the frame loop keeps it in registers instead of reloading and storing it every frame.
  ChipStyleCore<VsmpRules> core = *this;
  ChipStyleTone t = *this;
  float value = lastValue;
  DeltaCrusher crush = crusher;
  Smoother smooth = smoother;
  Tail tailFrames = tail;
  bool soundEnded = ending;
  const float gain = velocity;
  bool stopped = false;

  // One frame of the clocks, pitch and envelope. Returns false when the voice stops before this
  // frame.
  auto advanceState = [&]() {
    const ChipStyleFrame frame = core.BeginFrame(stepFrames, motion, periodFactor);
    if (tailFrames.Tick(soundEnded)) return false;
    core.MovePitch(t.Tone(), frame, periodFactor, walk, chordPeriod);
    if (!t.released) {
      t.envPos = envLoop.AdvanceHeld(t.envPos, holdSpeed);
    } else {
      t.envPos += releaseSpeed;
      if (t.envPos >= 1.0f) {
        t.envPos = 1.0f;
        t.gate = false;
        soundEnded = true;
      }
    }
    core.EndFrame();
    return true;
  };
  // One frame of the position, `stepFraction` (of the sample) on; a loop that stops closes the
  // gate and releases the voice.
  auto movePosition = [&](float stepFraction) {
    t.position += stepFraction;
    if (!(t.position < loop.end)) {
      switch (loop.atEnd) {
        case LoopEnd::kRepeats: {
          const float length = loop.end - loop.start;
          t.position -= length;
          if (!(t.position < loop.end)) t.position = loop.start + std::fmod(t.position - loop.start, length);
          break;
        }
        case LoopEnd::kPlaysOn:
          break;
        case LoopEnd::kStops:
          t.position = loop.end;
          t.gate = false;
          t.released = true;
          break;
      }
    }
    t.prevFraction = t.fraction;
    t.fraction = t.position;
  };
  // One frame of everything but the sample read and the output. Returns false when the voice
  // stops before this frame.
  auto advance = [&]() {
    if (!advanceState()) return false;
    movePosition((1.0f / t.pitchPeriod) / sampleLength);
    return true;
  };
  // A rest step closes the gate at the sample's next zero crossing.
  auto closesAtCrossing = [&](float v) {
    if (t.stopPending && ((v < 0.0f && value > 0.0f) || (v > 0.0f && value < 0.0f))) {
      t.gate = false;
      t.stopPending = false;
      return true;
    }
    return false;
  };
  // The frame's output from its sample value, envelope level, gate and period.
  auto output = [&](float v, float e, bool open, float period) {
    float o = 0.0f;
    if (open && audible) {
      if (crushOn) {
        o = crush.Next(kCrushClock / period, [&] { return v * e * level; });
      } else {
        o = v * e * level;
      }
    }
    return smooth.Next(SafeSample(o), smoothOn) * gain;
  };

  // The frames run in stretches: first the state of each frame, then the sample reads, which
  // depend on nothing but the positions (several frames per vector where the processor has
  // AVX2, base/blockkernels.h), then the output. Only a
  // pending rest can close the gate by a read; a stretch ends with the frame that makes one
  // pending, and the frames while one is pending run one by one.
  constexpr int kStretchFrames = 128;
  float spanFrom[kStretchFrames];
  float spanTo[kStretchFrames];
  float envLevels[kStretchFrames];
  float periods[kStretchFrames];
  bool gates[kStretchFrames];
  float values[kStretchFrames];
  float steps[kStretchFrames];
  // Where the position never touches the gate or the release (a loop that repeats or plays
  // on), a stretch moves it in a pass of its own after the pitch, with the steps divided four
  // frames at a time.
  const bool positionApart = loop.atEnd != LoopEnd::kStops;
  int i = 0;
  while (i < frames && !stopped) {
    if (t.stopPending) {
      if (!advance()) {
        stopped = true;
        break;
      }
      const float e = EnvelopeLevel(p.envTable, t.envPos);
      const float v = ReadLoopSpan(t.prevFraction, t.fraction, data, sampleFrames, loop);
      closesAtCrossing(v);
      value = v;
      left[i] += output(v, e, t.gate, t.pitchPeriod);
      ++i;
      continue;
    }
    const int limit = frames - i < kStretchFrames ? frames - i : kStretchFrames;
    int count = 0;
    if (positionApart) {
      while (count < limit) {
        if (!advanceState()) {
          stopped = true;
          break;
        }
        envLevels[count] = EnvelopeLevel(p.envTable, t.envPos);
        periods[count] = t.pitchPeriod;
        gates[count] = t.gate;
        ++count;
        if (t.stopPending) break;
      }
      PositionSteps(periods, sampleLength, count, steps);
      for (int k = 0; k < count; ++k) {
        movePosition(steps[k]);
        spanFrom[k] = t.prevFraction;
        spanTo[k] = t.fraction;
      }
    } else {
      while (count < limit) {
        if (!advance()) {
          stopped = true;
          break;
        }
        spanFrom[count] = t.prevFraction;
        spanTo[count] = t.fraction;
        envLevels[count] = EnvelopeLevel(p.envTable, t.envPos);
        periods[count] = t.pitchPeriod;
        gates[count] = t.gate;
        ++count;
        if (t.stopPending) break;
      }
    }
    reads.loopSpans(spanFrom, spanTo, data, sampleFrames, loop, count, values);
    for (int k = 0; k < count; ++k) {
      const float v = values[k];
      bool open = gates[k];
      if (k == count - 1 && closesAtCrossing(v)) open = false;
      value = v;
      left[i + k] += output(v, envLevels[k], open, periods[k]);
    }
    i += count;
  }

  static_cast<ChipStyleCore<VsmpRules>&>(*this) = core;
  static_cast<ChipStyleTone&>(*this) = t;
  lastValue = value;
  crusher = crush;
  smoother = smooth;
  tail = tailFrames;
  ending = soundEnded;
  if (stopped) sounding = false;
  return 1;
}

}  // namespace zek
