// The baseline build of the xnes block loops: the scalar rules frame by frame, the reference
// the AVX2 build must match.
#include "instruments/xnes/xneskernels.h"

#include <cmath>

#include "base/blockkernels.h"
#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/xnes/xnespulse.h"

namespace zek {
namespace {

void PulsesBaseline(const float* from, const float* to, const float* threshold, std::int32_t frames, float* out) {
  // Each frame's pulse sample between phases from[i] and to[i], at that frame's duty threshold.
  for (std::int32_t i = 0; i < frames; ++i) out[i] = XnesPulse(from[i], to[i], threshold[i]);
}

void CycleSpansBaseline(const float* from, const float* to, const float* tables, const std::int32_t* offsets,
                        std::int32_t n, std::int32_t frames, float* out) {
  for (std::int32_t i = 0; i < frames; ++i) {
    // With null offsets every frame reads the one table at tables; otherwise frame i's table
    // starts offsets[i] floats in.
    out[i] = ReadCycleSpan(from[i], to[i], offsets != nullptr ? tables + offsets[i] : tables, n);
  }
}

void SharesBaseline(float* waves, const float* envPos, const bool* heard, const float* envTable, float volume,
                    XnesLevelRule rule, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    // The envelope level is held within [-1000, 1000] before it scales the wave.
    const float level = ClampOr(EnvelopeLevel(envTable, envPos[i]), -1000.0f, 1000.0f, 0.0f);
    float share;
    switch (rule) {
      case XnesLevelRule::kPlain:
        share = waves[i] * volume * level;
        break;
      case XnesLevelRule::kSixteenths:
        // Volume times level is rounded to sixteenths, e.g. 0.5 × 0.7 × 16 = 5.6 → 6 → 0.375.
        share = waves[i] * (std::rint(level * volume * 16.0f) * 0.0625f);
        break;
      default:
        // Any other rule ignores volume and envelope and halves the wave.
        share = waves[i] * 0.5f;
        break;
    }
    // A frame whose channel is not heard writes -0.0 in place of its share.
    waves[i] = heard[i] ? share : -0.0f;
  }
}

}  // namespace

const XnesKernelSet kBaselineXnesKernels = {PulsesBaseline, CycleSpansBaseline, SharesBaseline};

const XnesKernelSet& XnesKernels() {
  // Both sets hold the same three loops in the same order, chosen at each call.
  return Avx2KernelsInUse() ? kAvx2XnesKernels : kBaselineXnesKernels;
}

}  // namespace zek
