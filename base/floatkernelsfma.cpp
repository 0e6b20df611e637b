// The float kernels with the processor's fused multiply-add. The one instruction is written out
// where the kernels ask for it, so that no compiler option lets any other operation fuse; the
// program picks this set at run time only on processors that have it (base/floatmath.cpp).
#include "base/floatkernels.h"
#include "base/floatkernelset.h"

namespace zek {
namespace {

struct HardwareMulAdd {
  // a x b + c, rounded once: vfmadd231sd multiplies its last two operands and adds the first.
  double operator()(double a, double b, double c) const {
    double sum = c;
    asm("vfmadd231sd %2, %1, %0" : "+x"(sum) : "x"(a), "x"(b));
    return sum;
  }
};

float CosFma(float x) { return SinOrCos<HardwareMulAdd>(x, 1); }
float SinFma(float x) { return SinOrCos<HardwareMulAdd>(x, 0); }
float ExpFma(float x) { return Exp<HardwareMulAdd>(x); }
float PowFma(float x, float y) { return Pow<HardwareMulAdd>(x, y); }
void CosManyFma(const float* x, float* y, int count) {
  for (int i = 0; i < count; ++i) y[i] = SinOrCos<HardwareMulAdd>(x[i], 1);
}

void PowManyFma(const float* x, float y, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = Pow<HardwareMulAdd>(x[i], y);
}

void ExpManyFma(const float* x, float* y, int count) {
  for (int i = 0; i < count; ++i) y[i] = Exp<HardwareMulAdd>(x[i]);
}

}  // namespace

const FloatKernelSet kFmaFloatKernels = {CosFma, SinFma, ExpFma, PowFma, CosManyFma, PowManyFma, ExpManyFma};
const FloatKernelSet kFmaAvx2FloatKernels = {CosFma,         SinFma,         ExpFma,        PowFma,
                                             CosManyFmaAvx2, PowManyFmaAvx2, ExpManyFmaAvx2};

}  // namespace zek
