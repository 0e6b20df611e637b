// The baseline build of the swave sample reads: the scalar read frame by frame, the reference
// the AVX2 build must match.
#include "instruments/swave/swavekernels.h"

#include "base/blockkernels.h"
#include "instruments/swave/swavespan.h"

namespace zek {
namespace {

void SpansBaseline(const float* from, const float* to, const float* data, std::int32_t n, std::int32_t frames,
                   float* out) {
  for (std::int32_t i = 0; i < frames; ++i) out[i] = ReadSpan(from[i], to[i], data, n);
}

}  // namespace

const SwaveKernelSet kBaselineSwaveKernels = {SpansBaseline};

const SwaveKernelSet& SwaveKernels() {
  return Avx2KernelsInUse() ? kAvx2SwaveKernels : kBaselineSwaveKernels;
}

}  // namespace zek
