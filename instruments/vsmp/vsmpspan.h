// Reading a vsmp sample over the span one output frame covers, and the sample loop as it is
// applied.
//
// Any thread (pure functions).
#pragma once

#include <cstdint>

namespace zek {

// The sample loop as playback applies it: both ends kept within the sample (0..1, the start
// not after the end). A loop end beyond 1 ends at the sample's end; a NaN end acts as 0 (the
// default), a NaN start as 0. A loop with no length does not loop: the sound ends at its end.
struct SampleLoop {
  float start = 0.0f;  // fraction of the sample length
  float end = 0.0f;
  bool loops = false;
  std::int32_t firstFrame = 0;  // round(start x n): where frames past the loop end map back to
  std::int32_t lastFrame = 0;   // min(round(end x n), n): the first frame that maps back

  // The loop for a sample of n frames.
  static SampleLoop From(float loopStart, float loopEnd, bool loopOn, std::int32_t n);
};

// The area-averaging read of the sample between positions f0 and f1 (fractions of the n
// frames): linear interpolation when the span is under one frame, else the mean of the frames
// it covers, weighted at both ends. f1 below f0 means the position wrapped from the loop end
// to the loop start; frames beyond the loop end then stand for frames after the loop start.
// Every index stays within 0..n-1 (n >= 1).
float ReadLoopSpan(float f0, float f1, const float* data, std::int32_t n, const SampleLoop& loop);

}  // namespace zek
