// The builds of the float function kernels (base/floatkernels.h): one for processors with a
// fused multiply-add instruction, the same with vector batches for processors
// that also have AVX2, and one that emulates the fused multiply-add; all give the same floats.
//
// Any thread (tables of pure functions).
#pragma once

namespace zek {

struct FloatKernelSet {
  float (*cos)(float);
  float (*sin)(float);
  float (*exp)(float);
  float (*pow)(float, float);
  // cos of x[0..count-1] into y: the same floats as cos one by one, without a call per value.
  void (*cosMany)(const float* x, float* y, int count);
  // pow(x[i], y) into out for i < count: the same floats as pow one by one.
  void (*powMany)(const float* x, float y, float* out, int count);
  // exp of x[0..count-1] into y: the same floats as exp one by one.
  void (*expMany)(const float* x, float* y, int count);
};

// Only for a processor with FMA (and the operating system's support for its registers).
extern const FloatKernelSet kFmaFloatKernels;
// Only for a processor with FMA and AVX2: kFmaFloatKernels with four cosines, powers or
// exponentials per vector.
extern const FloatKernelSet kFmaAvx2FloatKernels;
extern const FloatKernelSet kPortableFloatKernels;

// The cosMany, powMany and expMany of kFmaAvx2FloatKernels (base/floatkernelsavx2.cpp, the file built
// for AVX2).
void CosManyFmaAvx2(const float* x, float* y, int count);
void PowManyFmaAvx2(const float* x, float y, float* out, int count);
void ExpManyFmaAvx2(const float* x, float* y, int count);

}  // namespace zek
