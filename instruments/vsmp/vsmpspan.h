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
float ReadLoopSpan(float f0, float f1, const float* data, std::int32_t n, const SampleLoop& loop);

}  // namespace zek
