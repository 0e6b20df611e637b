// The two builds of the float function kernels (base/floatkernels.h): one for processors with
// a fused multiply-add instruction, one that emulates it; both give the same floats.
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
};

// Only for a processor with FMA (and the operating system's support for its registers).
extern const FloatKernelSet kFmaFloatKernels;
extern const FloatKernelSet kPortableFloatKernels;

}  // namespace zek
