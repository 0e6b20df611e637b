// The transcendental functions of the DSP, song and engine code, in one place. The float ones
// give the same float on every C library and processor (the Windows build's C library rounds
// differently from glibc's, and a one-bit difference in a vibrato or a table index grows over a
// song); they are glibc's own results on the processors the reference renders were made on.
// The double ones are the C library's: each call site says why its last bit cannot reach a
// sample.
//
// Any thread (pure functions; the kernel set is chosen on the first call, by whichever thread).
#pragma once

#include <atomic>
#include <cmath>

#include "base/cpufeatures.h"
#include "base/floatkernelset.h"

namespace zek {

// The kernel set in use: the FMA one where the processor has FMA (with the vector cosines where
// it also has AVX2), else the emulating one, which ZEK_BASELINE_CPU (base/cpufeatures.h) forces.
extern std::atomic<const FloatKernelSet*> activeFloatKernels;

// The set the processor and the environment allow.
const FloatKernelSet& ChosenFloatKernels();

inline const FloatKernelSet& FloatKernels() { return *activeFloatKernels.load(std::memory_order_relaxed); }

inline float FloatCos(float x) { return FloatKernels().cos(x); }
inline float FloatSin(float x) { return FloatKernels().sin(x); }
inline float FloatExp(float x) { return FloatKernels().exp(x); }
inline float FloatPow(float x, float y) { return FloatKernels().pow(x, y); }
// y[i] = FloatCos(x[i]) for i < count, in one call.
inline void FloatCosMany(const float* x, float* y, int count) { FloatKernels().cosMany(x, y, count); }
// out[i] = FloatPow(x[i], y) for i < count, in one call.
inline void FloatPowMany(const float* x, float y, float* out, int count) { FloatKernels().powMany(x, y, out, count); }
// y[i] = FloatExp(x[i]) for i < count, in one call.
inline void FloatExpMany(const float* x, float* y, int count) { FloatKernels().expMany(x, y, count); }
// IEEE square roots are correctly rounded on every library and processor.
inline float FloatSqrt(float x) { return std::sqrt(x); }

inline double DoubleLog(double x) { return std::log(x); }
inline double DoubleExp(double x) { return std::exp(x); }
inline double DoublePow(double x, double y) { return std::pow(x, y); }

}  // namespace zek
