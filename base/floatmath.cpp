// Chooses the float kernel set on the first call of any float function.
#include "base/floatmath.h"

#include "base/cpufeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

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

constexpr FloatKernelSet kChoosingKernels = {ChoosingCos, ChoosingSin, ChoosingExp, ChoosingPow, ChoosingCosMany};

}  // namespace

constinit std::atomic<const FloatKernelSet*> activeFloatKernels{&kChoosingKernels};

bool ProcessorHasFma() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kFma = 1u << 12;
  constexpr unsigned kOsXsave = 1u << 27;
  constexpr unsigned kAvx = 1u << 28;
  if ((ecx & (kFma | kOsXsave | kAvx)) != (kFma | kOsXsave | kAvx)) return false;
  // The operating system saves the SSE and AVX registers (XCR0 bits 1 and 2).
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  return (xcr0Low & 6u) == 6u;
#else
  return false;
#endif
}

}  // namespace zek
