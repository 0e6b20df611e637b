// The baseline build of the vsmp sample reads: the scalar read frame by frame, the reference the
// AVX2 build must match.
#include "instruments/vsmp/vsmpkernels.h"

#include "base/blockkernels.h"

namespace zek {
namespace {

void LoopSpansBaseline(const float* from, const float* to, const float* data, std::int32_t n, const SampleLoop& loop,
                       std::int32_t frames, float* out) {
  for (std::int32_t i = 0; i < frames; ++i) out[i] = ReadLoopSpan(from[i], to[i], data, n, loop);
}

}  // namespace

const VsmpKernelSet kBaselineVsmpKernels = {LoopSpansBaseline};

const VsmpKernelSet& VsmpKernels() {
  return Avx2KernelsInUse() ? kAvx2VsmpKernels : kBaselineVsmpKernels;
}

}  // namespace zek
