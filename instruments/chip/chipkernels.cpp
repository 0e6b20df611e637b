// The baseline build of the chip's block loops: the scalar rules frame by frame, the reference the
// AVX2 build must match.
#include "instruments/chip/chipkernels.h"

#include "base/blockkernels.h"
#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"

namespace zek {
namespace {

void WindowSpansBaseline(const float* from, const float* to, const float* wave, const std::int32_t* windows,
                         std::int32_t frames, float* out) {
  for (std::int32_t i = 0; i < frames; ++i) {
    const std::int32_t n = windows[i];
    out[i] = ReadCycleSpan(from[i], to[i], wave + (kChipWaveEntries - n), n);
  }
}

void EnvelopeLevelsBaseline(const float* envPos, const float* envTable, std::int32_t frames, float* out) {
  for (std::int32_t i = 0; i < frames; ++i) out[i] = EnvelopeLevel(envTable, envPos[i]);
}

}  // namespace

const ChipKernelSet kBaselineChipKernels = {WindowSpansBaseline, EnvelopeLevelsBaseline};

const ChipKernelSet& ChipKernels() {
  return Avx2KernelsInUse() ? kAvx2ChipKernels : kBaselineChipKernels;
}

}  // namespace zek
