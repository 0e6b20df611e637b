// The band-limited pulse of the xnes pulse channels: the mean of a pulse wave over the phase
// interval one sample covered, so that edges inside a sample land as fractional values.
//
// Any thread (pure function).
#pragma once

namespace zek {

// The wave is -1 for phases below `threshold` and +1 from it on; `from` and `to` are the phases
// after the previous and after this sample (0 <= phase < 1; `to` below `from` means the cycle
// wrapped in between). The cases follow the original rule term by term, including its shortcut
// of taking a wrapped interval whose ends both lie on one side of the threshold as that side.
inline float XnesPulse(float from, float to, float threshold) {
  if (from < threshold && to < threshold) return -1.0f;
  if (from > threshold && to > threshold) return 1.0f;
  bool wrapped = false;
  if (to < from) {
    if (threshold > from) return 2.0f * (1.0f - threshold) / (1.0f - from + to) - 1.0f;
    to += 1.0f;
    threshold = 1.0f;
    wrapped = true;
  }
  const float low = threshold > from ? threshold - from : 0.0f;
  const float high = to > threshold ? to - threshold : 0.0f;
  const float span = low + high;
  // Only an empty interval sitting on the threshold leaves nothing to weigh.
  if (!(span > 0.0f)) return 1.0f;
  return 2.0f * (wrapped ? low : high) / span - 1.0f;
}

}  // namespace zek
