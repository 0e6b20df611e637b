// The chip voice: note-on, release, slides and the per-frame render.
#include "instruments/chip/chipvoice.h"

#include <cmath>

#include "base/notetable.h"
#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"

namespace zek {
namespace {

constexpr float kSampleRate = 44100.0f;
constexpr std::int32_t kWaveEntries = 256;

std::int32_t ValidNote(std::int32_t note) { return note < 0 ? 0 : (note >= kNoteCount ? kNoteCount - 1 : note); }

// Frames per cycle of a note.
float NotePeriod(std::int32_t note) { return kSampleRate / NoteFrequency[ValidNote(note)]; }

// Wave entries a cycle of this width plays: 170 at width 0, 2 at width 1. Widths outside 0..1
// (a negative baseWidth, odd width tables) play as the nearest of the two.
std::int32_t WindowLength(float width) {
  const std::int32_t length = kChipWindowMax - static_cast<std::int32_t>(RoundEven(170.0f * width));
  return length < kChipWindowMin ? kChipWindowMin : length;
}

}  // namespace

ChipVoice::ChipVoice(ChipParams* block) : block_(*block) { params = block; }

void ChipVoice::NoteOn(int newNote, float newVelocity) {
  const ChipParams& p = block_;
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  const float target = NotePeriod(newNote);
  const bool glided = GlideToNote(p.monoMode != 0, p.glide, p.level > 0.0f, target, basePeriod);
  if (StartTone(Tone(), glided, target)) widthPos = 0.0f;  // the width envelope goes with the amplitude's
  RestartClocks(p.monoMode != 0, ValidNote(newNote));
  crusher.Restart();
  tail.frames = 0;
  ending = false;
}

void ChipVoice::Release() {
  released = true;
  ReleaseClocks();
}

void ChipVoice::SlideTo(int newNote, int frames) {
  if (!sounding || !(block_.level > 0.0f)) return;
  SlideFrom(basePeriod, NotePeriod(newNote), frames);
}

// Flattened: the wave read and the core's pitch step are inlined into the frame loop.
[[gnu::flatten]] int ChipVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  ChipParams& p = block_;
  // Everything the knobs decide, once per block.
  const PitchMotion motion = PitchMotion::Derive(p.drift, p.vibDepth, p.vibRate, p.pitchDelay);
  const float holdSpeed = EnvelopeSpeed(p.envSpeed);
  const float releaseSpeed = EnvelopeSpeed(p.releaseSpeed);
  const EnvelopeLoop envLoop = EnvelopeLoop::From(p.envLoopStart[0], p.envLoopEnd[0]);
  const EnvelopeLoop widthLoop = EnvelopeLoop::From(p.envLoopStart[1], p.envLoopEnd[1]);
  const float widthFloor = FiniteOr(p.baseWidth, 0.0f);
  const std::int32_t stepFrames = StepLengthFrames(p.stepSpeed);
  const StepWalk walk{p.steps, SequenceLength(p.lastStep), p.stepLoop != 0};
  const auto chordPeriod = [](std::int32_t chordNote) { return NotePeriod(chordNote); };
  const float level = FiniteOr(p.level, 0.0f);
  const bool audible = level > 0.0f;
  const bool levelOff = p.level == 0.0f;  // exactly 0 also ends the voice after its tail
  const bool crushOn = p.crush != 0;
  const bool smoothOn = p.smooth != 0;
  double periodFactor = motion.driftPerFrame;  // gathers this block's vibrato
  float* left = buffers.left;
  float readShown = -1.0f;                     // the wave read position, when this block read it

  for (int i = 0; i < frames; ++i) {
    const ChipStyleFrame frame = BeginFrame(stepFrames, motion, periodFactor);
    if (tail.Tick(ending || levelOff)) {
      sounding = false;
      break;  // the rest of the block is not written
    }
    if (MovePitch(Tone(), frame, periodFactor, walk, chordPeriod)) p.stepShown = step;

    if (!released) {
      envPos = envLoop.AdvanceHeld(envPos, holdSpeed);
      widthPos = widthLoop.AdvanceHeld(widthPos, holdSpeed);
    } else {
      envPos += releaseSpeed;
      if (envPos >= 1.0f) {
        envPos = 1.0f;
        gate = false;
        ending = true;
      }
      widthPos += releaseSpeed;
      if (widthPos >= 1.0f) widthPos = 1.0f;
    }
    const float e = EnvelopeLevel(p.envTable, envPos);

    position += 1.0f / pitchPeriod;
    if (position >= 1.0f) {
      if (stopPending) {
        gate = false;
        stopPending = false;
      }
      position -= 1.0f;
      if (position >= 1.0f) position -= std::floor(position);  // a period under one frame
      const float shape = p.widthTable[EnvelopeIndex(widthPos)];
      const float width = ClampOr(1.0f - (1.0f - shape) * (1.0f - widthFloor), 0.0f, 1.0f, 0.0f);
      windowLength = WindowLength(width);
      p.widthShown = width;
      p.cycleMark = 0;
    }
    prevFraction = fraction;
    fraction = position;

    float o = 0.0f;
    if (gate && audible) {
      const float* window = p.waveTable + (kWaveEntries - windowLength);
      auto read = [&] { return ReadCycleSpan(prevFraction, fraction, window, windowLength) * level * e; };
      o = crushOn ? crusher.Next(kCrushClock / pitchPeriod, read) : read();
      readShown = (static_cast<float>(windowLength) * fraction + 170.0f - static_cast<float>(windowLength)) *
                  0.005882353f;
    }
    o = smoother.Next(SafeSample(o), smoothOn);
    left[i] += o * velocity;
    EndFrame();
  }
  // For an editor's display: the positions as this voice left them.
  p.envShown[0] = envPos;
  p.envShown[1] = widthPos;
  if (readShown >= 0.0f) p.envShown[2] = readShown;
  return 1;
}

}  // namespace zek
