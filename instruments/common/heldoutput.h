// A voice's frames under crush or smoothing held back for the next voice's, so that the two
// voices' crusher and smoother chains run side by side (RunSideBySide), for the chip-style
// voices with those options (chip and vsmp). The outputs are still added in the voices' order.
//
// Threads: inside the mix, by the voices of the one instrument that owns the HeldOutput.
#pragma once

#include <emmintrin.h>

#include <algorithm>

#include "instruments/common/outputframes.h"
#include "instruments/common/outputstage.h"

namespace zek {

// Frames a voice holds back while its instrument renders its voices, until the next voice
// brings some. Owned by the instrument, which sets `collecting` around its voices' renders and
// then finishes what is still held. `Voice` is the voice type (with crusher, smoother and
// velocity), `kFrames` the most a voice holds.
template <typename Voice, int kFrames>
struct HeldOutput {
  bool collecting = false;  // the instrument is rendering its voices: frames may be held
  Voice* voice = nullptr;   // the voice whose frames are held; none when null
  float* out = nullptr;     // where their output goes
  int count = 0;            // frames
  bool crushOn = false;
  bool smoothOn = false;
  float values[kFrames];  // the frames' values before crush and smoothing
  float clocks[kFrames];  // the crusher's clock per frame
  bool open[kFrames];     // the frame's gate is open (and its level audible)
};

// out[k] += values[k] x gain for k < count, four frames at a time in SSE2 lanes: frames after
// their crush and smoothing. With smoothing off the smoother only keeps the last value.
inline void AddShapedFrames(const float* values, bool smoothOn, Smoother& smoother, float gain, int count,
                            float* out) {
  if (!smoothOn && count > 0) {
    smoother.pos = values[count - 1];
    smoother.vel = 0.0f;
  }
  const __m128 gains = _mm_set1_ps(gain);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    _mm_storeu_ps(out + k, _mm_add_ps(_mm_loadu_ps(out + k), _mm_mul_ps(_mm_loadu_ps(values + k), gains)));
  }
  for (; k < count; ++k) out[k] += values[k] * gain;
}

// Frames' crush and smoothing (at least one on) from their values, in place, then their add.
inline void FinishShapedFrames(DeltaCrusher& crusher, Smoother& smoother, float* values, const float* clocks,
                               const bool* open, bool crushOn, bool smoothOn, float gain, int count, float* out) {
  if (crushOn) {
    smoothOn ? CrushFrames<true>(crusher, smoother, clocks, open, count, values)
             : CrushFrames<false>(crusher, smoother, clocks, open, count, values);
  } else {
    SmoothFrames(smoother, values, count);
  }
  AddShapedFrames(values, smoothOn, smoother, gain, count, out);
}

// Runs and adds the held frames, if any, on their own.
template <typename Voice, int kFrames>
void FinishHeldOutput(HeldOutput<Voice, kFrames>& held) {
  if (held.voice == nullptr) return;
  Voice& v = *held.voice;
  held.voice = nullptr;
  FinishShapedFrames(v.crusher, v.smoother, held.values, held.clocks, held.open, held.crushOn, held.smoothOn,
                     v.velocity, held.count, held.out);
}

// A voice's frames under crush or smoothing (at least one on): `values` (overwritten), `clocks`
// and `open` as CrushRun takes them; `crusher` and `smoother` the voice's state (its own or
// copies it keeps while it renders), `gain` its velocity. Frames held by another voice under
// other options, or that cannot pair, are added first. Then, where `mayHold` (nothing of this
// voice takes its crusher or smoother before the instrument's voices are done) and the
// instrument is rendering its voices, the frames are held, or run beside the held ones, which
// are added first; otherwise they are run and added now.
template <typename Voice, int kFrames>
void ShapeOrHold(HeldOutput<Voice, kFrames>* held, bool mayHold, Voice& v, DeltaCrusher& crusher, Smoother& smoother,
                 float* values, const float* clocks, const bool* open, bool crushOn, bool smoothOn, float gain,
                 int count, float* out) {
  const bool pairs = held != nullptr && held->collecting && mayHold;
  if (held != nullptr && held->voice != nullptr &&
      (!pairs || held->voice == &v || held->crushOn != crushOn || held->smoothOn != smoothOn)) {
    FinishHeldOutput(*held);
  }
  if (!pairs) {
    FinishShapedFrames(crusher, smoother, values, clocks, open, crushOn, smoothOn, gain, count, out);
    return;
  }
  if (held->voice == nullptr) {
    held->voice = &v;
    held->out = out;
    held->count = count;
    held->crushOn = crushOn;
    held->smoothOn = smoothOn;
    std::copy_n(values, count, held->values);
    if (crushOn) std::copy_n(clocks, count, held->clocks);
    std::copy_n(open, count, held->open);
    return;
  }
  Voice& u = *held->voice;
  if (crushOn) {
    if (smoothOn) {
      CrushRun<true> a(u.crusher, u.smoother, held->clocks, held->open, held->values);
      CrushRun<true> b(crusher, smoother, clocks, open, values);
      RunSideBySide(a, held->count, b, count);
    } else {
      CrushRun<false> a(u.crusher, u.smoother, held->clocks, held->open, held->values);
      CrushRun<false> b(crusher, smoother, clocks, open, values);
      RunSideBySide(a, held->count, b, count);
    }
  } else {
    SmoothRun a(u.smoother, held->values);
    SmoothRun b(smoother, values);
    RunSideBySide(a, held->count, b, count);
  }
  AddShapedFrames(held->values, smoothOn, u.smoother, u.velocity, held->count, held->out);
  AddShapedFrames(values, smoothOn, smoother, gain, count, out);
  held->voice = nullptr;
}

}  // namespace zek
