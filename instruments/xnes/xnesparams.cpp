// Defaults and knob table of the xnes parameter block.
#include "instruments/xnes/xnesparams.h"

#include <algorithm>
#include <cstring>

namespace zek {
namespace {

const FloatField kFloatFields[] = {
    {"chanVolume", offsetof(XnesParams, chanVolume), 1, kXnesChannels},
    {"dutyBase", offsetof(XnesParams, dutyBase), 1, kXnesChannels},
    {"chanReserved", offsetof(XnesParams, chanReserved), 1, kXnesChannels},
    {"envTables", offsetof(XnesParams, envTables), kXnesEnvelopes, kXnesEnvPoints},
    {"envLoopEnd", offsetof(XnesParams, envLoopEnd), 1, kXnesEnvelopes},
    {"envLoopStart", offsetof(XnesParams, envLoopStart), 1, kXnesEnvelopes},
    {"envShownPos", offsetof(XnesParams, envShownPos), 1, kXnesEnvelopes},
    {"stepSpeed", offsetof(XnesParams, stepSpeed)},
    {"pitchDelay", offsetof(XnesParams, pitchDelay)},
    {"sweep", offsetof(XnesParams, sweep)},
    {"vibDepth", offsetof(XnesParams, vibDepth)},
    {"vibRate", offsetof(XnesParams, vibRate)},
    {"envSpeed", offsetof(XnesParams, envSpeed)},
    {"releaseSpeed", offsetof(XnesParams, releaseSpeed)},
    {"reservedKnob", offsetof(XnesParams, reservedKnob)},
    {"glide", offsetof(XnesParams, glide)},
};

}  // namespace

void SetXnesDefaults(XnesParams& block) {
  std::memset(&block, 0, sizeof block);
  for (XnesSequence& sequence : block.sequences) {
    std::fill(std::begin(sequence.steps), std::end(sequence.steps), kXnesRestStep);
    sequence.steps[0] = sequence.steps[1] = sequence.steps[2] = 0;
    sequence.lastStep = 2;
    sequence.shownStep = -1;
  }
  const float volumes[kXnesChannels] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < kXnesChannels; ++j) {
    block.chanVolume[j] = volumes[j];
    block.dutyBase[j] = 0.0f;
    block.chanReserved[j] = 0.5f;
  }
  for (int e = 0; e < kXnesEnvelopes; ++e) {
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

std::span<const FloatField> XnesFloatFields() { return kFloatFields; }

}  // namespace zek
