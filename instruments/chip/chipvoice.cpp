// The chip voice: note-on, release, slides and the per-frame render.
#include "instruments/chip/chipvoice.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "base/notetable.h"
#include "instruments/chip/chipkernels.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"

namespace zek {
namespace {

constexpr float kSampleRate = 44100.0f;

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

ChipVoice::ChipVoice(ChipParams* block) : block_(*block) {
  params = block;
  idleWhileSilent = true;
}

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

// Flattened: the core's pitch step is inlined into the frame loop.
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
  const ChipKernelSet& kernels = ChipKernels();

  // Local copies of the voice's state, so that the stores to `left` and to the block's display
  // fields cannot be taken to change it: the frame loop keeps it in registers instead of
  // reloading and storing it every frame.
  ChipStyleCore<ChipRules> core = *this;
  ChipStyleTone t = *this;
  float width = widthPos;
  std::int32_t window = windowLength;
  DeltaCrusher crush = crusher;
  Smoother smooth = smoother;
  Tail tailFrames = tail;
  bool soundEnded = ending;
  const float gain = velocity;
  bool stopped = false;
  bool stepTaken = false;
  bool cycleStarted = false;
  float cycleWidth = 0.0f;  // the width of the latest cycle started in this block

  // The frames run in stretches: first the state of each frame (clocks, pitch, envelope
  // positions, phase and window), then the wave reads and envelope levels, which depend on
  // nothing but those and so run as block kernels, then the output.
  constexpr int kStretchFrames = 128;
  float spanFrom[kStretchFrames];
  float spanTo[kStretchFrames];
  std::int32_t windows[kStretchFrames];
  float envPositions[kStretchFrames];
  float envLevels[kStretchFrames];
  float periods[kStretchFrames];
  bool gates[kStretchFrames];
  float values[kStretchFrames];
  for (int i = 0; i < frames && !stopped;) {
    const int limit = frames - i < kStretchFrames ? frames - i : kStretchFrames;
    int count = 0;
    for (; count < limit; ++count) {
      const ChipStyleFrame frame = core.BeginFrame(stepFrames, motion, periodFactor);
      if (tailFrames.Tick(soundEnded || levelOff)) {
        stopped = true;
        break;  // the rest of the block is not written
      }
      if (core.MovePitch(t.Tone(), frame, periodFactor, walk, chordPeriod)) stepTaken = true;

      if (!t.released) {
        t.envPos = envLoop.AdvanceHeld(t.envPos, holdSpeed);
        width = widthLoop.AdvanceHeld(width, holdSpeed);
      } else {
        t.envPos += releaseSpeed;
        if (t.envPos >= 1.0f) {
          t.envPos = 1.0f;
          t.gate = false;
          soundEnded = true;
        }
        width += releaseSpeed;
        if (width >= 1.0f) width = 1.0f;
      }
      envPositions[count] = t.envPos;

      t.position += 1.0f / t.pitchPeriod;
      if (t.position >= 1.0f) {
        if (t.stopPending) {
          t.gate = false;
          t.stopPending = false;
        }
        t.position -= 1.0f;
        if (t.position >= 1.0f) t.position -= std::floor(t.position);  // a period under one frame
        const float shape = p.widthTable[EnvelopeIndex(width)];
        cycleWidth = ClampOr(1.0f - (1.0f - shape) * (1.0f - widthFloor), 0.0f, 1.0f, 0.0f);
        window = WindowLength(cycleWidth);
        cycleStarted = true;
      }
      t.prevFraction = t.fraction;
      t.fraction = t.position;
      spanFrom[count] = t.prevFraction;
      spanTo[count] = t.fraction;
      windows[count] = window;
      periods[count] = t.pitchPeriod;
      gates[count] = t.gate && audible;
      core.EndFrame();
    }
    // Every frame reads, also one whose gate is closed: its value goes unused.
    kernels.windowSpans(spanFrom, spanTo, p.waveTable, windows, count, values);
    kernels.envelopeLevels(envPositions, p.envTable, count, envLevels);
    int k = 0;
    if (!crushOn && !smoothOn && count > 0) {
      // Four frames at a time; the smoother, off, only keeps the last output.
      const __m128 levels = _mm_set1_ps(level);
      const __m128 gains = _mm_set1_ps(gain);
      const __m128 lowest = _mm_set1_ps(-kVoiceSampleLimit);
      const __m128 highest = _mm_set1_ps(kVoiceSampleLimit);
      for (; k + 4 <= count; k += 4) {
        std::int32_t gateBytes;
        std::memcpy(&gateBytes, gates + k, sizeof gateBytes);
        const __m128i zero = _mm_setzero_si128();
        const __m128i gateWords = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(gateBytes), zero), zero);
        const __m128 open = _mm_castsi128_ps(_mm_cmpgt_epi32(gateWords, zero));
        const __m128 read = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(values + k), levels), _mm_loadu_ps(envLevels + k));
        __m128 o = _mm_and_ps(open, read);  // +0 where the gate is closed
        // SafeSample: limits kept (max and min return their second operand for NaN), NaN to 0.
        o = _mm_and_ps(_mm_cmpord_ps(o, o), _mm_min_ps(_mm_max_ps(o, lowest), highest));
        float* out = left + i + k;
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(o, gains)));
        smooth.pos = _mm_cvtss_f32(_mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      smooth.vel = 0.0f;
    }
    for (; k < count; ++k) {
      float o = 0.0f;
      if (gates[k]) {
        const float e = envLevels[k];
        auto read = [&] { return values[k] * level * e; };
        o = crushOn ? crush.Next(kCrushClock / periods[k], read) : read();
      }
      o = smooth.Next(SafeSample(o), smoothOn);
      left[i + k] += o * gain;
    }
    // The display shows where the last read of the block was.
    for (int last = count - 1; last >= 0; --last) {
      if (!gates[last]) continue;
      const auto n = static_cast<float>(windows[last]);
      readShown = (n * spanTo[last] + 170.0f - n) * 0.005882353f;
      break;
    }
    i += count;
  }

  static_cast<ChipStyleCore<ChipRules>&>(*this) = core;
  static_cast<ChipStyleTone&>(*this) = t;
  widthPos = width;
  windowLength = window;
  crusher = crush;
  smoother = smooth;
  tail = tailFrames;
  ending = soundEnded;
  if (stopped) sounding = false;
  if (stepTaken) p.stepShown = t.step;
  if (cycleStarted) {
    p.widthShown = cycleWidth;
    p.cycleMark = 0;
  }
  // For an editor's display: the positions as this voice left them.
  p.envShown[0] = t.envPos;
  p.envShown[1] = width;
  if (readShown >= 0.0f) p.envShown[2] = readShown;
  return 1;
}

}  // namespace zek
