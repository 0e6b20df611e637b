// The chip voice: note-on, release, slides and the render, a chunk of frames at a time in passes.
#include "instruments/chip/chipvoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/notetable.h"
#include "instruments/chip/chipkernels.h"
#include "instruments/chip/chippitchpass.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/heldoutput.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"

namespace zek {
namespace {

std::int32_t ValidNote(std::int32_t note) { return note < 0 ? 0 : (note >= kNoteCount ? kNoteCount - 1 : note); }

// Wave entries a cycle of this width plays: 170 at width 0, 2 at width 1. Widths outside 0..1
// (a negative baseWidth, odd width tables) play as the nearest of the two.
std::int32_t WindowLength(float width) {
  const std::int32_t length = kChipWindowMax - static_cast<std::int32_t>(RoundEven(170.0f * width));
  return length < kChipWindowMin ? kChipWindowMin : length;
}

}  // namespace

ChipVoice::ChipVoice(ChipParams* block) : block_(*block), ahead_(std::make_unique<ChipPitchAhead>()) {
  params = block;
  idleWhileSilent = true;
}

ChipVoice::~ChipVoice() = default;

void ChipVoice::NoteOn(int newNote, float newVelocity) {
  const ChipParams& p = block_;
  sounding = true;
  velocity = SafeVelocity(newVelocity);
  const float target = ChipNotePeriod(newNote);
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
  SlideFrom(basePeriod, ChipNotePeriod(newNote), frames);
}

namespace {

// Frames the voice renders in one go.
constexpr int kChunkFrames = kChipChunkFrames;

// What the knobs give the clocks, the pitch pass and the state pass for a block.
struct ChipBlockKnobs : ChipStyleBlockKnobs {
  EnvelopeLoop widthLoop;
  float widthFloor = 0.0f;    // baseWidth, 0 when not finite
  bool audible = false;       // level above 0: an open gate is heard
};

// Per frame of a chunk, what the state pass leaves the block kernels and the output.
struct ChipStateFrames {
  float phases[kChunkFrames + 1];   // [i + 1]: phase after frame i; [0]: before the first
  std::int32_t windows[kChunkFrames];
  float envPositions[kChunkFrames];
  bool gates[kChunkFrames];         // the gate is open and the level heard
};

// The tone's gate, envelopes, phase and window over `count` frames, from the pitch pass, and
// the width display of `p`. `kReleased` is the tone's release state, which only a note-on or a
// release changes. Returns the frame in which the release envelope reached its end, or -1.
template <bool kReleased>
int RunState(ChipVoice& v, ChipParams& p, const ChipBlockKnobs& k, const ChipPitchFrames& pitch, int count,
             ChipStateFrames& out) {
  // Local copies, so that the stores to `out` cannot be taken to change them.
  ChipStyleTone t = v;
  float width = v.widthPos;
  std::int32_t window = v.windowLength;
  float cycleWidth = -1.0f;  // the width of the latest cycle started here, -1 when none
  int endFrame = -1;
  out.phases[0] = t.fraction;
  for (int i = 0; i < count; ++i) {
    const StepGate step = pitch.steps[i];
    if (step != StepGate::kNone) ChipVoice::OpenOrRest(step, t.gate, t.stopPending, t.position);

    if constexpr (!kReleased) {
      t.envPos = k.envLoop.AdvanceHeld(t.envPos, k.holdSpeed);
      width = k.widthLoop.AdvanceHeld(width, k.holdSpeed);
    } else {
      t.envPos += k.releaseSpeed;
      if (t.envPos >= 1.0f) {
        t.envPos = 1.0f;
        t.gate = false;
        if (endFrame < 0) endFrame = i;
      }
      width += k.releaseSpeed;
      if (width >= 1.0f) width = 1.0f;
    }
    out.envPositions[i] = t.envPos;

    t.position += pitch.phaseSteps[i];
    if (t.position >= 1.0f) {
      if (t.stopPending) {
        t.gate = false;
        t.stopPending = false;
      }
      t.position -= 1.0f;
      if (t.position >= 1.0f) t.position -= std::floor(t.position);  // a period under one frame
      const float shape = p.widthTable[EnvelopeIndex(width)];
      cycleWidth = ClampOr(1.0f - (1.0f - shape) * (1.0f - k.widthFloor), 0.0f, 1.0f, 0.0f);
      window = WindowLength(cycleWidth);
    }
    out.phases[i + 1] = t.position;
    out.windows[i] = window;
    out.gates[i] = t.gate && k.audible;
  }
  if (count > 0) {
    t.prevFraction = out.phases[count - 1];
    t.fraction = out.phases[count];
  }
  static_cast<ChipStyleTone&>(v) = t;
  v.widthPos = width;
  v.windowLength = window;
  if (cycleWidth >= 0.0f) {
    p.widthShown = cycleWidth;
    p.cycleMark = 0;
  }
  return endFrame;
}

// The voice's output of a chunk: out[i] += (smoothed) SafeSample(value) x velocity, the value
// being 0 where the gate is closed, else the read (wave value x level x envelope level) or,
// with crush on, the crusher's level. The steps that do not carry state from frame to frame
// go four frames at a time in SSE2 lanes, each doing its frame's scalar operations. With crush
// or smoothing on, while the instrument renders its voices, a chunk waits for the next voice's
// (ChipHeldOutput).
void MixChunk(ChipVoice& v, const float* values, const float* envLevels, const bool* gates, const float* periods,
              float level, bool crushOn, bool smoothOn, int count, float* out) {
  float o[kChunkFrames];
  const __m128 levels = _mm_set1_ps(level);
  const __m128i zero = _mm_setzero_si128();
  int f = 0;
  for (; f + 4 <= count; f += 4) {
    const __m128 read = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(values + f), levels), _mm_loadu_ps(envLevels + f));
    if (crushOn) {
      _mm_storeu_ps(o + f, read);
      continue;
    }
    std::int32_t gateBytes;
    std::memcpy(&gateBytes, gates + f, sizeof gateBytes);
    const __m128i gateWords = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(gateBytes), zero), zero);
    const __m128 open = _mm_castsi128_ps(_mm_cmpgt_epi32(gateWords, zero));
    _mm_storeu_ps(o + f, SafeSamples(_mm_and_ps(open, read)));  // +0 where the gate is closed
  }
  for (; f < count; ++f) {
    const float read = values[f] * level * envLevels[f];
    o[f] = crushOn ? read : SafeSample(gates[f] ? read : 0.0f);
  }
  float clocks[kChunkFrames];
  if (crushOn) {
    const __m128 clock = _mm_set1_ps(kCrushClock);
    for (f = 0; f + 4 <= count; f += 4) _mm_storeu_ps(clocks + f, _mm_div_ps(clock, _mm_loadu_ps(periods + f)));
    for (; f < count; ++f) clocks[f] = kCrushClock / periods[f];
  }
  ChipHeldOutput* held = v.heldOutput();
  if (!crushOn && !smoothOn) {
    if (held != nullptr) FinishHeldOutput(*held);  // a chunk held before this one goes first
    AddShapedFrames(o, false, v.smoother, v.velocity, count, out);
    return;
  }
  ShapeOrHold(held, true, v, v.crusher, v.smoother, o, clocks, gates, crushOn, smoothOn, v.velocity, count, out);
}

// The frames of a chunk of at most `limit` that voice `v` renders: the tail counts every frame
// once the sound has ended (or the level is exactly 0, `levelOff`), and a chunk that starts
// counting cannot reach the stop, which comes 501 frames later; fewer than `limit` when the
// voice stops in the frame after them, whose clocks run and from which on the block is not
// written.
int ChunkFrames(const ChipVoice& v, bool levelOff, int limit) {
  if (!(v.ending || levelOff)) return limit;
  const int beforeStop = v.tail.frames >= kTailFrames ? 0 : kTailFrames - v.tail.frames;
  return beforeStop < limit ? beforeStop : limit;
}

}  // namespace

int ChipVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  ChipParams& p = block_;
  // Everything the knobs decide, once per block.
  ChipBlockKnobs k;
  static_cast<ChipStyleBlockKnobs&>(k) = ChipStyleBlockKnobs::From(p);
  k.widthLoop = EnvelopeLoop::From(p.envLoopStart[1], p.envLoopEnd[1]);
  k.widthFloor = FiniteOr(p.baseWidth, 0.0f);
  const float level = FiniteOr(p.level, 0.0f);
  k.audible = level > 0.0f;
  const bool levelOff = p.level == 0.0f;  // exactly 0 also ends the voice after its tail
  const bool crushOn = p.crush != 0;
  const bool smoothOn = p.smooth != 0;
  double periodFactor = k.motion.driftPerFrame;  // gathers this block's vibrato
  float* left = buffers.left;
  float readShown = -1.0f;                       // the wave read position, when this block read it
  const ChipKernelSet& kernels = ChipKernels();
  bool stopped = false;
  bool stepTaken = false;

  // Each chunk runs in passes: the clocks and pitch of every frame, then the gate, envelope
  // positions, phase and window, then the wave reads and envelope levels, which depend on
  // nothing but those and so run as block kernels, then the output.
  ChipPitchFrames ownPitch;
  ChipStateFrames state;
  float envLevels[kChunkFrames];
  float values[kChunkFrames];
  ChipVoice* partner = partner_;
  partner_ = nullptr;
  for (int i = 0; i < frames && !stopped;) {
    const int limit = frames - i < kChunkFrames ? frames - i : kChunkFrames;
    const bool counting = ending || levelOff;
    const int count = ChunkFrames(*this, levelOff, limit);
    stopped = count < limit;
    const ChipPitchFrames* pitchFrames = &ownPitch;
    const ChipPitchOutput own = {&ownPitch, &periodFactor, &stepTaken};
    if (i == 0 && ahead_->ready) {
      // The voice before ran this chunk's pitch pass; it began from this block's drift factor.
      pitchFrames = &ahead_->frames;
      periodFactor = ahead_->periodFactor;
      stepTaken = stepTaken || ahead_->stepTaken;
      ahead_->ready = false;
    } else if (i == 0 && partner != nullptr && partner->sounding && !stopped &&
               ChunkFrames(*partner, levelOff, limit) == limit) {
      ChipPitchAhead& next = *partner->ahead_;
      next.periodFactor = k.motion.driftPerFrame;
      next.stepTaken = false;
      MovePitchesOfTwo(*this, *partner, k, count, own, {&next.frames, &next.periodFactor, &next.stepTaken});
      next.ready = true;
    } else {
      MovePitches(*this, k, count, stopped, own);
    }
    partner = nullptr;  // only the first chunks pair
    const ChipPitchFrames& pitch = *pitchFrames;
    const int endFrame =
        released ? RunState<true>(*this, p, k, pitch, count, state) : RunState<false>(*this, p, k, pitch, count, state);
    if (endFrame >= 0) ending = true;
    if (counting) {
      tail.frames += count + (stopped ? 1 : 0);
    } else if (endFrame >= 0) {
      tail.frames = count - 1 - endFrame;
    } else if (count > 0) {
      tail.frames = 0;
    }
    if (count == 0) break;

    // Every frame reads, also one whose gate is closed: its value goes unused.
    kernels.windowSpans(state.phases, state.phases + 1, p.waveTable, state.windows, count, values);
    kernels.envelopeLevels(state.envPositions, p.envTable, count, envLevels);
    MixChunk(*this, values, envLevels, state.gates, pitch.periods, level, crushOn, smoothOn, count, left + i);
    // The display shows where the last read of the block was.
    for (int last = count - 1; last >= 0; --last) {
      if (!state.gates[last]) continue;
      const auto n = static_cast<float>(state.windows[last]);
      readShown = (n * state.phases[last + 1] + 170.0f - n) * 0.005882353f;
      break;
    }
    i += count;
  }

  if (stopped) sounding = false;
  if (stepTaken) p.stepShown = step;
  // For an editor's display: the positions as this voice left them.
  p.envShown[0] = envPos;
  p.envShown[1] = widthPos;
  if (readShown >= 0.0f) p.envShown[2] = readShown;
  return 1;
}

}  // namespace zek
