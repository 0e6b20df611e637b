// The baseline build of the chip's wave reads: the scalar read frame by frame, the reference the
// AVX2 build must match.
#include "instruments/chip/chipkernels.h"

#include "base/blockkernels.h"
#include "instruments/common/cycleread.h"

namespace zek {
namespace {

void WindowSpansBaseline(const float* from, const float* to, const float* wave, const std::int32_t* windows,
                         std::int32_t frames, float* out) {
  for (std::int32_t i = 0; i < frames; ++i) {
    const std::int32_t n = windows[i];
    out[i] = ReadCycleSpan(from[i], to[i], wave + (kChipWaveEntries - n), n);
  }
}

}  // namespace

const ChipKernelSet kBaselineChipKernels = {WindowSpansBaseline};

const ChipKernelSet& ChipKernels() {
  return &BlockKernels() == &kAvx2BlockKernels ? kAvx2ChipKernels : kBaselineChipKernels;
}

}  // namespace zek
