// The float kernels with the processor's fused multiply-add. This file alone is compiled with
// -mfma (and -ffp-contract=off, so that only the marked operations fuse); it includes nothing
// with external inline functions, so that no FMA code can be picked for another file.
#include "base/floatkernels.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

struct HardwareMulAdd {
  double operator()(double a, double b, double c) const { return __builtin_fma(a, b, c); }
};

float CosFma(float x) { return SinOrCos<HardwareMulAdd>(x, 1); }
float SinFma(float x) { return SinOrCos<HardwareMulAdd>(x, 0); }
float ExpFma(float x) { return Exp<HardwareMulAdd>(x); }
float PowFma(float x, float y) { return Pow<HardwareMulAdd>(x, y); }
void CosManyFma(const float* x, float* y, int count) {
  for (int i = 0; i < count; ++i) y[i] = SinOrCos<HardwareMulAdd>(x[i], 1);
}

}  // namespace

const FloatKernelSet kFmaFloatKernels = {CosFma, SinFma, ExpFma, PowFma, CosManyFma};

}  // namespace zek
