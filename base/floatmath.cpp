// Chooses the float kernel set on the first call of any float function.
#include "base/floatmath.h"

#include "base/cpufeatures.h"

namespace zek {

const FloatKernelSet& ChosenFloatKernels() {
  if (BaselineCpuForced() || !ProcessorHasFma()) return kPortableFloatKernels;
  return ProcessorHasAvx2() ? kFmaAvx2FloatKernels : kFmaFloatKernels;
}

namespace {

// The set in place before the choice: each function makes it, then runs the chosen one. Two
// threads racing here store the same pointer.
float ChoosingCos(float x) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  return FloatCos(x);
}
float ChoosingSin(float x) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  return FloatSin(x);
}
float ChoosingExp(float x) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  return FloatExp(x);
}
float ChoosingPow(float x, float y) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  return FloatPow(x, y);
}

void ChoosingCosMany(const float* x, float* y, int count) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  FloatCosMany(x, y, count);
}

void ChoosingPowMany(const float* x, float y, float* out, int count) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  FloatPowMany(x, y, out, count);
}

void ChoosingExpMany(const float* x, float* y, int count) {
  activeFloatKernels.store(&ChosenFloatKernels(), std::memory_order_relaxed);
  FloatExpMany(x, y, count);
}

constexpr FloatKernelSet kChoosingKernels = {ChoosingCos,     ChoosingSin,     ChoosingExp,    ChoosingPow,
                                             ChoosingCosMany, ChoosingPowMany, ChoosingExpMany};

}  // namespace

constinit std::atomic<const FloatKernelSet*> activeFloatKernels{&kChoosingKernels};

}  // namespace zek
