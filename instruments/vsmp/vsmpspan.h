// Reading a vsmp sample over the span one output frame covers, and the sample loop as it is
// applied.
//
// Any thread (pure functions).
#pragma once

#include <cstdint>

namespace zek {

// What the position does when it reaches the loop end.
enum class LoopEnd {
  kStops,        // the sound ends there: the gate closes and the voice is released
  kRepeats,      // it goes back by the loop's length
  kPlaysOn,      // it goes back by nothing (a loop switched on with equal ends): the sample
                 // plays through, and past its last frame that frame is held
};

// The sample loop as playback applies it: both ends kept within the sample (0..1, the start
// not after the end). A loop end beyond 1 ends at the sample's end; a NaN end acts as 0 (the
// default), a NaN start as 0. A loop switched on whose stored ends are equal plays on; any other
// loop that is off or has no length once kept within the sample stops at its end.
struct SampleLoop {
  float start = 0.0f;  // fraction of the sample length
  float end = 0.0f;
  LoopEnd atEnd = LoopEnd::kStops;
  std::int32_t firstFrame = 0;  // round(start x n): where frames past the loop end map back to
  std::int32_t lastFrame = 0;   // min(round(end x n), n): the first frame that maps back

  // The loop for a sample of n frames.
  static SampleLoop From(float loopStart, float loopEnd, bool loopOn, std::int32_t n);
};

// The area-averaging read of the sample between positions f0 and f1 (fractions of the n
// frames): linear interpolation when the span is under one frame, else the mean of the frames
// it covers, weighted at both ends. f1 below f0 means the position wrapped from the loop end
// to the loop start; frames beyond the loop end then stand for frames after the loop start.
// A loop that plays on reads the last frame for any span that starts past the sample.
// Every index stays within 0..n-1 (n >= 1).
// Inline, so that the voice's frame loop runs it without a call.
inline float ReadLoopSpan(float f0, float f1, const float* data, std::int32_t n, const SampleLoop& loop) {
  const std::int32_t lastFrame = n - 1;
  auto limit = [lastFrame](std::int32_t k) { return k < 0 ? 0 : (k > lastFrame ? lastFrame : k); };
  if (f1 < f0) f1 += loop.end - loop.start;
  // The start of the span keeps its full precision; the end is rounded to float.
  const double x0 = static_cast<double>(f0) * n;
  const float x1 = f1 * static_cast<float>(n);
  // Positions are never negative; whole parts beyond the sample are limited below.
  // Past the sample the position only grows, so the span's frames would all be the held last
  // one: reading it at once keeps the read exact and short however far the position has run.
  if (loop.atEnd == LoopEnd::kPlaysOn && x0 >= n) return data[lastFrame];
  const std::int32_t i0 = x0 < n ? static_cast<std::int32_t>(x0) : n;
  const std::int32_t first0 = limit(i0);
  if (x1 - x0 < 1.0) {
    const double t = x0 - i0;
    const double a = data[first0];
    const double b = data[limit(i0 + 1)];
    return static_cast<float>(a + (b - a) * t);
  }
  const std::int32_t i1 = x1 < static_cast<float>(2 * n) ? static_cast<std::int32_t>(x1) : 2 * n;
  if (i1 == i0) return data[first0];
  // Frames at or beyond the loop end stand for frames after the loop start.
  const std::int32_t loopFirst = loop.firstFrame;
  const std::int32_t loopLast = loop.lastFrame;
  const std::int32_t loopLength = loopLast - loopFirst;
  auto wrapped = [&](std::int32_t k) { return loopFirst + (k - loopFirst) % loopLength; };
  auto frameAt = [&](std::int32_t k) {
    if (k >= loopLast && loopLength > 0) k = wrapped(k);
    return data[limit(k)];
  };
  const double w0 = 1.0 - (x0 - i0);
  const double w1 = static_cast<double>(x1) - i1;
  // The frames between the ends, summed in order: those before the loop end as they are, then
  // the wrapped ones, whose index steps through the loop without a division per frame.
  float sum = 0.0f;
  std::int32_t k = i0 + 1;
  const std::int32_t unwrappedEnd = loopLength > 0 && loopLast < i1 ? loopLast : i1;
  // Indices below the sample read its first frame, those past it its last.
  for (; k < 0 && k < unwrappedEnd; ++k) sum += data[0];
  for (const std::int32_t inside = unwrappedEnd < n ? unwrappedEnd : n; k < inside; ++k) sum += data[k];
  for (; k < unwrappedEnd; ++k) sum += data[lastFrame];
  if (k < i1) {
    std::int32_t m = wrapped(k);
    for (; k < i1; ++k) {
      sum += data[limit(m)];
      if (++m == loopLast) m = loopFirst;
    }
  }
  const double inner = i1 - i0 - 1;
  return static_cast<float>((w0 * data[first0] + w1 * frameAt(i1) + sum) / (w0 + w1 + inner));
}

}  // namespace zek
