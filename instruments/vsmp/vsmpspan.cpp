// The vsmp sample loop and span read.
#include "instruments/vsmp/vsmpspan.h"

#include <cmath>

#include "instruments/common/knobs.h"

namespace zek {

SampleLoop SampleLoop::From(float loopStart, float loopEnd, bool loopOn, std::int32_t n) {
  SampleLoop loop;
  loop.end = ClampOr(loopEnd, 0.0f, 1.0f, 0.0f);
  // The start is limited by the already limited end, so it never lies after it; with stored ends
  // 0.3 and 0.2 both become 0.2, and the loop stops.
  loop.start = ClampOr(loopStart, 0.0f, loop.end, 0.0f);
  if (loopOn && loop.end > loop.start) {
    loop.atEnd = LoopEnd::kRepeats;
  } else if (loopOn && loopStart == loopEnd) {
    loop.atEnd = LoopEnd::kPlaysOn;
  }
  const auto frames = static_cast<float>(n);
  // nearbyint rounds in the current mode, by default half to even: a start of 0.25 over 10 frames
  // gives 2.
  loop.firstFrame = static_cast<std::int32_t>(std::nearbyint(loop.start * frames));
  loop.lastFrame = static_cast<std::int32_t>(std::nearbyint(loop.end * frames));
  if (loop.lastFrame > n) loop.lastFrame = n;
  return loop;
}

}  // namespace zek
