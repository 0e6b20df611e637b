// Defaults of the vsmp parameter block.
#include "instruments/vsmp/vsmpparams.h"

#include <algorithm>
#include <cstring>

namespace zek {

VsmpParams DefaultVsmpParams() {
  VsmpParams p;
  std::memset(&p, 0, sizeof p);
  std::fill_n(p.steps, 32, 999);
  p.steps[0] = p.steps[1] = p.steps[2] = 0;
  p.lastStep = 2;
  p.reserved132 = -1;
  p.level = 1.0f;
  // Full level for the first 32 points, then a straight fall to 0 at point 170.
  for (int i = 0; i < 256; ++i) {
    if (i < 32) {
      p.envTable[i] = 1.0f;
    } else if (i <= 170) {
      p.envTable[i] = 1.0f - static_cast<float>(i - 32) * 0.007246377f;
    }
  }
  p.envLoopEnd[0] = p.envLoopEnd[1] = 0.1f;
  p.stepSpeed = 0.75f;
  p.stepLoop = 1;
  p.drift = 0.5f;
  p.vibRate = 0.35f;
  p.envSpeed = 1.0f;
  p.releaseSpeed = 1.0f;
  p.reserved2244 = 0.5f;
  p.reserved2260 = 7;
  p.rootNote = 36;
  p.reserved2280 = 0.2857143f;
  return p;
}

}  // namespace zek
