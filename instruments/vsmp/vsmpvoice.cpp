// The vsmp voice: note-on, release, slides and the per-frame render.
#include "instruments/vsmp/vsmpvoice.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "base/notetable.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/common/heldoutput.h"
#include "instruments/common/periodvectors.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/common/stepclock.h"
#include "instruments/vsmp/vsmpkernels.h"
#include "instruments/vsmp/vsmpspan.h"

namespace zek {
namespace {

// Frames a stretch of the render covers at most.
constexpr int kStretchFrames = kVsmpStretchFrames;

// What the knobs give the voice's clocks, pitch and envelope for a block.
struct VsmpBlockRules : ChipStyleBlockKnobs {
  const float* envTable = nullptr;
  float rootFrequency = 0.0f;  // Hz of the root note, against which chord notes are pitched
  float sampleLength = 0.0f;   // frames of the sample, as a float
  SampleLoop loop;
};

// Per frame of a stretch, what the pitch and state pass leaves the reads and the output.
struct VsmpStretchFrames {
  float envPositions[kStretchFrames];
  float envLevels[kStretchFrames];
  float periods[kStretchFrames];  // pitch period in use
  float positions[kStretchFrames];  // playback position after the frame (a pass that moves it)
  bool gates[kStretchFrames];
};

// A stretch of frames of the voice-wide clocks, the pitch (as the core's MovePitch moves it),
// the gate, the envelope and the playback position, for a voice whose position touches neither
// the gate nor the release (a loop that repeats or plays on): up to `limit` frames, ending with
// a frame that makes a rest pending, or before the frame in which the tail stops the voice
// (then `stopped` is set). The pitch and base periods move side by side in one
// SSE2 vector (part of every x86-64). `kReleased` is the voice's release state, which nothing in
// such a stretch changes. Returns the frames done.
//
// Runs of steady frames (no step, no glide, one side of the pitch delay, no stop by the tail)
// take their clocks in one go and their periods, envelope and position in a tight loop, where
// the position's steps and the envelope fill the time the chain of periods leaves; the other
// frames go one by one through the core's RunFrames.
template <bool kReleased>
int MoveStretch(ChipStyleCore<VsmpRules>& core, ChipStyleTone& tone, Tail& tail, bool& soundEnded,
                double& periodFactor, const VsmpBlockRules& r, int limit, VsmpStretchFrames& out, bool& stopped) {
  using Core = ChipStyleCore<VsmpRules>;
  const auto chordPeriod = [root = r.rootFrequency](std::int32_t chordNote) { return root / NoteFrequency[chordNote]; };
  // Local copies, so that the stores to `out` cannot be taken to change them.
  __m128 periods = _mm_setr_ps(tone.pitchPeriod, tone.basePeriod, 0.0f, 0.0f);
  float envPos = tone.envPos;
  bool gate = tone.gate;
  bool stopPending = tone.stopPending;
  float position = tone.position;
  std::int32_t step = tone.step;
  Tail tailFrames = tail;
  bool ended = soundEnded;
  const double glideFactor = core.glide.factor;
  const EnvelopeLoop envLoop = r.envLoop;
  const float holdSpeed = r.holdSpeed;
  const float releaseSpeed = r.releaseSpeed;
  const StepWalk walk = r.walk;
  const float sampleLength = r.sampleLength;
  const float loopEnd = r.loop.end;
  const float loopStart = r.loop.start;
  const bool repeats = r.loop.atEnd == LoopEnd::kRepeats;
  int count = 0;
  // One frame's position, (1 / period) / sampleLength (of the sample) on: a loop that repeats
  // goes back by its length, one that plays on lets it run.
  const auto movePosition = [&](float period) {
    position += (1.0f / period) / sampleLength;
    if (!(position < loopEnd) && repeats) {
      const float length = loopEnd - loopStart;
      position -= length;
      if (!(position < loopEnd)) position = loopStart + std::fmod(position - loopStart, length);
    }
    return position;
  };
  // One frame's envelope, as both kinds of frame move it.
  const auto moveEnvelope = [&]() {
    if constexpr (!kReleased) {
      envPos = envLoop.AdvanceHeld(envPos, holdSpeed);
    } else {
      envPos += releaseSpeed;
      if (envPos >= 1.0f) {
        envPos = 1.0f;
        gate = false;
        ended = true;
      }
    }
  };
  const auto anyFrame = [&](const ChipStyleFrame& frame, double factor) {
    if (tailFrames.Tick(ended)) {
      stopped = true;
      return FrameOutcome::kStoppedEarly;
    }
    if (frame.gliding) periods = ScaledPeriods(periods, glideFactor);
    if (frame.pitchMoves) periods = RarelyLimitedPeriods(periods, factor, VsmpRules::kPeriodMin, VsmpRules::kPeriodMax);
    if (frame.stepDue) {
      float pair[4];
      _mm_storeu_ps(pair, periods);
      bool sequenceStep = false;
      const StepGate taken = core.TakeStep(pair[0], pair[1], step, walk, chordPeriod, sequenceStep);
      Core::OpenOrRest(taken, gate, stopPending, position);
      // After drift and vibrato only the step can have left the range.
      if (frame.pitchMoves) pair[0] = LimitPeriod(pair[0], VsmpRules::kSafePeriodMin, VsmpRules::kSafePeriodMax);
      periods = _mm_setr_ps(pair[0], pair[1], 0.0f, 0.0f);
    }
    if (!frame.pitchMoves) periods = LimitedPeriods(periods, VsmpRules::kSafePeriodMin, VsmpRules::kSafePeriodMax);
    moveEnvelope();
    out.envPositions[count] = envPos;
    out.periods[count] = _mm_cvtss_f32(periods);
    out.positions[count] = movePosition(out.periods[count]);
    out.gates[count] = gate;
    ++count;
    return stopPending ? FrameOutcome::kLast : FrameOutcome::kGoOn;
  };
  // Only a step makes a rest pending, and the stretch ends with the frame that does: steady
  // frames never see one.
  while (count < limit && !stopped && !stopPending) {
    std::int32_t run = core.SteadyFrames(r.stepFrames, r.motion, limit - count);
    // Once the sound has ended the tail counts every frame: the run stops short of the frame
    // that would stop the voice. (A sound that ends within the run starts the count from 0, and
    // a run is shorter than the tail.)
    if (ended && run > kTailFrames - tailFrames.frames) run = kTailFrames - tailFrames.frames;
    if (run <= 0) {
      // Frames with a glide or a step: through the core one by one, up to the glide's end (a
      // step every frame: up to the stretch's end).
      int n = core.glide.framesLeft > 0 ? core.glide.framesLeft : 1;
      if (r.stepFrames <= 1 || n > limit - count) n = limit - count;
      core.RunFrames(n, r.stepFrames, r.motion, periodFactor, anyFrame);
      continue;
    }
    // Drift and vibrato keep the periods within their range by limits, which seldom act: the
    // run goes without them, watching the products, and goes again with them if one left the
    // range (or is NaN) on the way.
    const __m128d lowest = _mm_set1_pd(VsmpRules::kPeriodMin);
    const __m128d highest = _mm_set1_pd(VsmpRules::kPeriodMax);
    const __m128 start = periods;
    const float startPosition = position;
    __m128d outside = _mm_setzero_pd();
    bool moved = false;
    double factors[kStretchFrames];
    const int first = count;
    core.PassSteadyFrames(run, r.motion, periodFactor, [&](std::int32_t j, auto moves, double factor) {
      tailFrames.frames = ended ? tailFrames.frames + 1 : 0;  // as Tail::Tick, which stops nothing here
      if constexpr (decltype(moves)::value) {
        const __m128d product = _mm_mul_pd(_mm_cvtps_pd(periods), _mm_set1_pd(factor));
        outside = _mm_or_pd(outside, _mm_or_pd(_mm_cmpnge_pd(product, lowest), _mm_cmpnle_pd(product, highest)));
        periods = _mm_cvtpd_ps(product);
        factors[j] = factor;
        moved = true;
      } else {
        periods = LimitedPeriods(periods, VsmpRules::kSafePeriodMin, VsmpRules::kSafePeriodMax);
      }
      moveEnvelope();
      out.envPositions[first + j] = envPos;
      const float period = _mm_cvtss_f32(periods);
      out.periods[first + j] = period;
      out.positions[first + j] = movePosition(period);
      out.gates[first + j] = gate;
    });
    if (moved && _mm_movemask_pd(outside) != 0) {
      periods = start;
      position = startPosition;
      for (std::int32_t j = 0; j < run; ++j) {
        periods = ScaledLimitedPeriods(periods, factors[j], VsmpRules::kPeriodMin, VsmpRules::kPeriodMax);
        const float period = _mm_cvtss_f32(periods);
        out.periods[first + j] = period;
        out.positions[first + j] = movePosition(period);
      }
    }
    count += run;
  }
  float pair[4];
  _mm_storeu_ps(pair, periods);
  tone.pitchPeriod = pair[0];
  tone.basePeriod = pair[1];
  tone.envPos = envPos;
  tone.gate = gate;
  tone.stopPending = stopPending;
  tone.position = position;
  tone.step = step;
  tail = tailFrames;
  soundEnded = ended;
  return count;
}

// levels[k] = EnvelopeLevel(table, positions[k]) for k < count, the table indices four at a
// time in SSE2 lanes through EnvelopeIndex's operations (its rounding sum included).
void EnvelopeLevels(const float* table, const float* positions, int count, float* levels) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 points = _mm_set1_ps(170.0f);
  const __m128 shift = _mm_set1_ps(12582912.0f);  // as RoundEven
  const __m128i lastIndex = _mm_set1_epi32(kEnvelopePoints - 1);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128 pos = _mm_loadu_ps(positions + k);
    const __m128 below1 = _mm_cmplt_ps(pos, one);
    // Within the table only for 0 < pos < 1; any other position reads entry 0 (pos >= 1 and
    // NaN then give 0 below).
    const __m128i inside = _mm_castps_si128(_mm_and_ps(_mm_cmpgt_ps(pos, zero), below1));
    __m128i index = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(pos, points), shift), shift));
    const __m128i over = _mm_cmpgt_epi32(index, lastIndex);
    index = _mm_or_si128(_mm_and_si128(over, lastIndex), _mm_andnot_si128(over, index));
    index = _mm_and_si128(index, inside);
    std::int32_t at[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), index);
    const __m128 entries = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
    _mm_storeu_ps(levels + k, _mm_and_ps(below1, entries));
  }
  for (; k < count; ++k) levels[k] = EnvelopeLevel(table, positions[k]);
}

// out[k] = kCrushClock / periods[k] for k < count: each frame's modulator clock, four frames per
// SSE2 division.
void CrushClocks(const float* periods, int count, float* out) {
  const __m128 clock = _mm_set1_ps(kCrushClock);
  int k = 0;
  for (; k + 4 <= count; k += 4) _mm_storeu_ps(out + k, _mm_div_ps(clock, _mm_loadu_ps(periods + k)));
  for (; k < count; ++k) out[k] = kCrushClock / periods[k];
}

// The targets of a stretch's crush or smoothing and where its frames are open (the gate open
// and `audible`): the read, values[k] x envLevels[k] x level; with crush off, SafeSample of it
// where open, else of 0, which the smoother follows.
void ShapedTargets(const float* values, const VsmpStretchFrames& f, bool audible, float level, bool crushOn,
                   int count, float* targets, bool* open) {
  if (audible) {
    std::copy_n(f.gates, count, open);
  } else {
    std::fill_n(open, count, false);
  }
  // Four frames at a time in SSE2 lanes, each doing its frame's scalar operations.
  const __m128 levels = _mm_set1_ps(level);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128 read = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(values + k), _mm_loadu_ps(f.envLevels + k)), levels);
    if (crushOn) {
      _mm_storeu_ps(targets + k, read);
      continue;
    }
    const __m128 isOpen = _mm_castsi128_ps(_mm_cmpgt_epi32(
        _mm_setr_epi32(open[k], open[k + 1], open[k + 2], open[k + 3]), _mm_setzero_si128()));
    _mm_storeu_ps(targets + k, SafeSamples(_mm_and_ps(isOpen, read)));  // +0 where closed
  }
  for (; k < count; ++k) {
    const float read = values[k] * f.envLevels[k] * level;
    targets[k] = crushOn ? read : SafeSample(open[k] ? read : 0.0f);
  }
}

// out[k] += SafeSample(o) x gain for k < count, o = values[k] x envLevels[k] x level where
// gates[k] and `audible` (else 0): the output of frames without crush or smoothing, four frames at a time in
// SSE2 lanes, each doing its frame's scalar operations; SafeSample's cases become masks.
// Returns the last frame's SafeSample(o), which the smoother keeps.
float AddPlainOutput(const float* values, const VsmpStretchFrames& f, bool audible, float level, float gain,
                     int count, float* out) {
  const __m128 audibleMask = _mm_castsi128_ps(_mm_set1_epi32(audible ? -1 : 0));
  const __m128 levels = _mm_set1_ps(level);
  const __m128 gains = _mm_set1_ps(gain);
  float last = 0.0f;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128 open = _mm_and_ps(audibleMask, _mm_castsi128_ps(_mm_cmpgt_epi32(
        _mm_setr_epi32(f.gates[k], f.gates[k + 1], f.gates[k + 2], f.gates[k + 3]), _mm_setzero_si128())));
    const __m128 o = _mm_and_ps(open, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(values + k), _mm_loadu_ps(f.envLevels + k)), levels));
    const __m128 safe = SafeSamples(o);
    _mm_storeu_ps(out + k, _mm_add_ps(_mm_loadu_ps(out + k), _mm_mul_ps(safe, gains)));
    last = _mm_cvtss_f32(_mm_shuffle_ps(safe, safe, _MM_SHUFFLE(3, 3, 3, 3)));
  }
  for (; k < count; ++k) {
    const float o = f.gates[k] && audible ? values[k] * f.envLevels[k] * level : 0.0f;
    last = SafeSample(o);
    out[k] += last * gain;
  }
  return last;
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
  VsmpBlockRules rules;
  static_cast<ChipStyleBlockKnobs&>(rules) = ChipStyleBlockKnobs::From(p);
  rules.envTable = p.envTable;
  rules.rootFrequency = NoteFrequency[ValidNote(p.rootNote)];
  rules.sampleLength = static_cast<float>(sampleFrames);
  rules.loop = SampleLoop::From(p.sampleLoopStart, p.sampleLoopEnd, p.sampleLoop != 0, sample_.frames);
  const PitchMotion& motion = rules.motion;
  const float level = FiniteOr(p.level, 0.0f);
  const bool audible = level > 0.0f;
  const bool crushOn = p.crush != 0;
  const bool smoothOn = p.smooth != 0;
  const SampleLoop& loop = rules.loop;
  const float rootFrequency = rules.rootFrequency;
  const auto chordPeriod = [rootFrequency](std::int32_t chordNote) { return rootFrequency / NoteFrequency[chordNote]; };
  const auto sampleLength = static_cast<float>(sampleFrames);
  double periodFactor = motion.driftPerFrame;  // gathers this block's vibrato
  float* left = buffers.left;
  const VsmpKernelSet& reads = VsmpKernels();

  // Another voice's stretch held back goes into the output before anything of this voice's,
  // except where the two pair; this voice's own, should one be held, before its state is taken.
  auto settleHeld = [this] {
    if (held_ != nullptr && held_->voice != nullptr) FinishHeldOutput(*held_);
  };
  if (held_ != nullptr && held_->voice == this) settleHeld();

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
    const ChipStyleFrame frame = core.BeginFrame(rules.stepFrames, motion, periodFactor);
    if (tailFrames.Tick(soundEnded)) return false;
    core.MovePitch(t.Tone(), frame, periodFactor, rules.walk, chordPeriod);
    if (!t.released) {
      t.envPos = rules.envLoop.AdvanceHeld(t.envPos, rules.holdSpeed);
    } else {
      t.envPos += rules.releaseSpeed;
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
  // The frame's output from its sample value, envelope level, gate and modulator clock (the
  // clock only with crush on).
  auto output = [&](float v, float e, bool open, float clock) {
    float o = 0.0f;
    if (open && audible) {
      if (crushOn) {
        o = crush.Next(clock, [&] { return v * e * level; });
      } else {
        o = v * e * level;
      }
    }
    return smooth.Next(SafeSample(o), smoothOn) * gain;
  };

  // The frames run in stretches: first the state of each frame, then the sample reads, which
  // depend on nothing but the positions (several frames per vector where the processor has
  // AVX2, base/blockkernels.h), then the output. Only a pending rest can close the gate by a
  // read; a stretch ends with the frame that makes one pending, and the frames while one is
  // pending run one by one.
  VsmpStretchFrames f;
  float spanFrom[kStretchFrames];
  float spanTo[kStretchFrames];
  float values[kStretchFrames];
  float clocks[kStretchFrames];
  float targets[kStretchFrames];
  bool open[kStretchFrames];
  // Where the position never touches the gate or the release (a loop that repeats or plays
  // on), the stretch pass moves it along with the pitch and the envelope.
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
      settleHeld();
      left[i] += output(v, e, t.gate, kCrushClock / t.pitchPeriod);
      ++i;
      continue;
    }
    const int limit = frames - i < kStretchFrames ? frames - i : kStretchFrames;
    int count = 0;
    if (positionApart) {
      ChipStyleTone& tone = t;
      count = t.released
                  ? MoveStretch<true>(core, tone, tailFrames, soundEnded, periodFactor, rules, limit, f, stopped)
                  : MoveStretch<false>(core, tone, tailFrames, soundEnded, periodFactor, rules, limit, f, stopped);
      EnvelopeLevels(p.envTable, f.envPositions, count, f.envLevels);
      if (count > 0) {
        spanFrom[0] = t.fraction;
        std::copy_n(f.positions, count - 1, spanFrom + 1);
        std::copy_n(f.positions, count, spanTo);
        t.prevFraction = spanFrom[count - 1];
        t.fraction = spanTo[count - 1];
      }
    } else {
      while (count < limit) {
        if (!advance()) {
          stopped = true;
          break;
        }
        spanFrom[count] = t.prevFraction;
        spanTo[count] = t.fraction;
        f.envLevels[count] = EnvelopeLevel(p.envTable, t.envPos);
        f.periods[count] = t.pitchPeriod;
        f.gates[count] = t.gate;
        ++count;
        if (t.stopPending) break;
      }
    }
    if (count == 0) continue;
    reads.loopSpans(spanFrom, spanTo, data, sampleFrames, loop, count, values);
    // The last frame's read may close the gate; its check compares with the frame before.
    value = count > 1 ? values[count - 2] : value;
    if (closesAtCrossing(values[count - 1])) f.gates[count - 1] = false;
    value = values[count - 1];
    if (!crushOn && !smoothOn) {
      settleHeld();
      smooth.pos = AddPlainOutput(values, f, audible, level, gain, count, left + i);
      smooth.vel = 0.0f;
    } else {
      if (crushOn) CrushClocks(f.periods, count, clocks);
      ShapedTargets(values, f, audible, level, crushOn, count, targets, open);
      // Only the block's last stretch may be held or pair with the one held: after it, nothing
      // of this render takes the crusher or the smoother.
      ShapeOrHold(held_, i + count == frames, *this, crush, smooth, targets, clocks, open, crushOn, smoothOn, gain,
                  count, left + i);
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
