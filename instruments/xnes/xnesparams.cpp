// Defaults of the xnes parameter block.
#include "instruments/xnes/xnesparams.h"

#include <algorithm>
#include <cstring>

namespace zek {

void SetXnesDefaults(XnesParams& block) {
  // Zeroing the whole block first fixes the padding bytes too, so the stored byte image holds no
  // stray values.
  std::memset(&block, 0, sizeof block);
  for (XnesSequence& sequence : block.sequences) {
    // Every step rests (999 cuts the channel) except the first three, which play offset 0;
    // lastStep 2 loops over those three.
    std::fill(std::begin(sequence.steps), std::end(sequence.steps), kXnesRestStep);
    sequence.steps[0] = sequence.steps[1] = sequence.steps[2] = 0;
    sequence.lastStep = 2;
    sequence.shownStep = -1;
  }
  // Only pulse 1 starts heard, as a volume of exactly 0 switches a channel off.
  const float volumes[kXnesChannels] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < kXnesChannels; ++j) {
    block.chanVolume[j] = volumes[j];
    block.dutyBase[j] = 0.0f;
    block.chanReserved[j] = 0.5f;
  }
  for (int e = 0; e < kXnesEnvelopes; ++e) {
    // The four volume envelopes hold full level throughout; both duty envelopes stay at 0.
    std::fill(std::begin(block.envTables[e]), std::end(block.envTables[e]), e < 4 ? 1.0f : 0.0f);
    block.envLoopEnd[e] = 1.0f;
    block.envLoopStart[e] = 0.95f;
    block.envShownPos[e] = 0.0f;
  }
  block.stepSpeed = 0.8f;
  block.stepLoop = 1;
  block.quantize = 0;
  block.pitchDelay = 0.0f;
  block.sweep = 0.5f;
  block.vibDepth = 0.0f;
  block.vibRate = 0.35f;
  block.envSpeed = 1.0f;
  block.releaseSpeed = 1.0f;
  block.reservedKnob = 0.5f;
  block.monoMode = 0;
  block.glide = 0.0f;
  block.reservedWord = 0;
}

}  // namespace zek
