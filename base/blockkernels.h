// The block loop kernels in use (base/blockkernelset.h): the AVX2 set where the processor has
// AVX2, else the baseline one. The choice is made while the program starts, before any audio
// thread runs; ZEK_BASELINE_CPU (base/cpufeatures.h) keeps the baseline set.
//
// BlockKernels: any thread. UseBlockKernels: only while nothing renders (tests compare the sets).
#pragma once

#include <atomic>

#include "base/blockkernelset.h"

namespace zek {

extern std::atomic<const BlockKernelSet*> activeBlockKernels;

inline const BlockKernelSet& BlockKernels() { return *activeBlockKernels.load(std::memory_order_relaxed); }

// The set the processor and the environment allow.
const BlockKernelSet& ChosenBlockKernels();

// True while the AVX2 set is in use. Other kernel tables (the voices') follow this choice, so
// that ZEK_BASELINE_CPU and the tests' UseBlockKernels switch every table at once.
inline bool Avx2KernelsInUse() { return &BlockKernels() == &kAvx2BlockKernels; }

inline void UseBlockKernels(const BlockKernelSet& set) { activeBlockKernels.store(&set, std::memory_order_relaxed); }

}  // namespace zek
