// Defaults of the chip parameter block.
#include "instruments/chip/chipparams.h"

#include <algorithm>
#include <cstring>

namespace zek {

ChipParams DefaultChipParams() {
  ChipParams p;
  std::memset(&p, 0, sizeof p);
  std::fill_n(p.steps, 32, 999);
  p.steps[0] = p.steps[1] = p.steps[2] = 0;
  p.lastStep = 2;
  p.stepShown = -1;
  p.level = 1.0f;
  p.reserved144 = 0.5f;
  std::fill_n(p.envTable, 256, 1.0f);
  // A pulse-like cycle: high, a short gap, a short high, then low.
  for (int i = 0; i < 256; ++i) {
    if (i <= 230) {
      p.waveTable[i] = 1.0f;
    } else if (i <= 240) {
      p.waveTable[i] = 0.0f;
    } else if (i <= 245) {
      p.waveTable[i] = 1.0f;
    } else {
      p.waveTable[i] = -1.0f;
    }
  }
  std::fill_n(p.envLoopEnd, 3, 1.0f);
  std::fill_n(p.envLoopStart, 3, 0.95f);
  p.stepSpeed = 0.75f;
  p.stepLoop = 1;
  p.drift = 0.5f;
  p.vibRate = 0.35f;
  p.envSpeed = 1.0f;
  p.releaseSpeed = 1.0f;
  p.reserved3296 = 0.5f;
  p.reserved3312 = 7;
  return p;
}

}  // namespace zek
