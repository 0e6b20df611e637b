// The float kernels for any x86-64 processor: the fused multiply-add emulated exactly.
#include "base/exactfma.h"
#include "base/floatkernels.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

// Passed as the template argument of SinOrCos, Exp and Pow, so each multiply-add inside those
// kernels goes through FusedMultiplyAdd and is rounded once, as a hardware FMA would round it.
struct EmulatedMulAdd {
  double operator()(double a, double b, double c) const { return FusedMultiplyAdd(a, b, c); }
};

// The second argument picks the function: 1 gives cosine and 0 gives sine, matching CosPortable
// and SinPortable.
float CosPortable(float x) { return SinOrCos<EmulatedMulAdd>(x, 1); }
float SinPortable(float x) { return SinOrCos<EmulatedMulAdd>(x, 0); }
float ExpPortable(float x) { return Exp<EmulatedMulAdd>(x); }
float PowPortable(float x, float y) { return Pow<EmulatedMulAdd>(x, y); }
void CosManyPortable(const float* x, float* y, int count) {
  for (int i = 0; i < count; ++i) y[i] = SinOrCos<EmulatedMulAdd>(x[i], 1);
}

void PowManyPortable(const float* x, float y, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = Pow<EmulatedMulAdd>(x[i], y);
}

void ExpManyPortable(const float* x, float* y, int count) {
  for (int i = 0; i < count; ++i) y[i] = Exp<EmulatedMulAdd>(x[i]);
}

}  // namespace

// Positional aggregate initialization: the order must match FloatKernelSet's fields (cos, sin,
// exp, pow, cosMany, powMany, expMany), the same order kChoosingKernels uses.
const FloatKernelSet kPortableFloatKernels = {CosPortable,     SinPortable,     ExpPortable,   PowPortable,
                                              CosManyPortable, PowManyPortable, ExpManyPortable};

}  // namespace zek
