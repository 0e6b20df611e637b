// The step clock and step index of the chip-style sequencers (chip, vsmp, xnes): a fixed step
// length in frames, a sequence of up to 32 transpositions or a collected chord walked through
// at that rate, looping or stopping on its last entry.
//
// Any thread (plain data and pure functions); each voice owns its own.
#pragma once

#include <cstdint>
#include <climits>

#include "instruments/common/knobs.h"

namespace zek {

constexpr std::int32_t kSequenceSteps = 32;
// A note-on sets the clock this far ahead so that the first rendered frame takes a step.
constexpr std::int32_t kStepClockStart = 100000;

// Frames per step for the step-rate knob: round((0.9 - 0.65 x stepSpeed)^3 x 22050).
// 0.75 gives 1548, 0.8 gives 1210. A length of 0 or less steps every frame.
inline std::int32_t StepLengthFrames(float stepSpeed) {
  const double base = 0.9 - 0.65 * static_cast<double>(FiniteOr(stepSpeed, 0.75f));
  return RoundClamped(base * base * base * 22050.0, -1, 1 << 30);
}

// Counts frames since the last step.
struct StepClock {
  std::int32_t framesSinceStep = 0;

  void Restart() { framesSinceStep = kStepClockStart; }
  // One frame; true when a step is due (and the count starts again).
  bool Tick(std::int32_t stepFrames) {
    if (framesSinceStep < INT32_MAX) ++framesSinceStep;  // a note held for 13 hours stays put
    if (framesSinceStep < stepFrames) return false;
    framesSinceStep = 0;
    return true;
  }
};

// Entries of a sequence whose last step index is lastStep, kept to 1..32 whatever the file says.
inline std::int32_t SequenceLength(std::int32_t lastStep) {
  if (lastStep < 0) return 1;
  if (lastStep >= kSequenceSteps) return kSequenceSteps;
  return lastStep + 1;
}

// The index after `step` in a walk of `count` entries (count >= 1): past the end it starts
// over when looping, else it stays on the last entry. Always 0..count-1, also when the walk
// switches between a chord and a sequence of another length.
inline std::int32_t NextStepIndex(std::int32_t step, std::int32_t count, bool loop) {
  if (step < 0) return 0;
  ++step;
  if (step >= count) step = loop ? 0 : count - 1;
  return step;
}

}  // namespace zek
