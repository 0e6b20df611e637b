// What the processor and the operating system let the program use beyond baseline x86-64, for
// the kernels chosen at run time.
//
// Any thread (reads processor registers and the environment only).
#pragma once

namespace zek {

// True when the processor has AVX2 and the operating system saves the AVX registers.
bool ProcessorHasAvx2();

// True when the processor has FMA and the operating system saves the AVX registers.
bool ProcessorHasFma();

// True when the environment asks for the baseline x86-64 kernels whatever the processor has
// (ZEK_BASELINE_CPU set to anything but "" or "0"), to compare them with the faster ones.
bool BaselineCpuForced();

}  // namespace zek
