// The vsmp sample reads of a stretch of frames, in two builds: one for processors with AVX2
// (eight frames per vector), one for baseline x86-64. Each frame goes through the operations of
// ReadLoopSpan in its order in both, so both give the same floats. The set follows the block
// kernels' choice (base/blockkernels.h): AVX2 where they use AVX2.
//
// Any thread (tables of functions that touch only their arguments).
#pragma once

#include <cstdint>

#include "instruments/vsmp/vsmpspan.h"

namespace zek {

struct VsmpKernelSet {
  // out[i] = ReadLoopSpan(from[i], to[i], data, n, loop) for i < frames (n >= 1).
  void (*loopSpans)(const float* from, const float* to, const float* data, std::int32_t n, const SampleLoop& loop,
                    std::int32_t frames, float* out);
};

// Only for a processor with AVX2 (and the operating system's support for its registers).
extern const VsmpKernelSet kAvx2VsmpKernels;
extern const VsmpKernelSet kBaselineVsmpKernels;

// The set in use, the one that matches the block kernels'.
const VsmpKernelSet& VsmpKernels();

}  // namespace zek
