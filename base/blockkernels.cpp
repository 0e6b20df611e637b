// Chooses the block kernel set at static initialisation. Code that runs before then (another
// static initialiser) gets the baseline set, which gives the same floats.
#include "base/blockkernels.h"

#include "base/cpufeatures.h"

namespace zek {

constinit std::atomic<const BlockKernelSet*> activeBlockKernels{&kBaselineBlockKernels};

const BlockKernelSet& ChosenBlockKernels() {
  return ProcessorHasAvx2() && !BaselineCpuForced() ? kAvx2BlockKernels : kBaselineBlockKernels;
}

namespace {

// This file also defines activeBlockKernels, so every program that uses a kernel links it and runs this.
const bool kChosenAtStart = (UseBlockKernels(ChosenBlockKernels()), true);

}  // namespace
}  // namespace zek
