// Flush-to-zero for the rendering thread: denormal floats in decaying filters and tails would
// otherwise cost hundreds of cycles each. The device callback and the offline render both set
// it, so both produce the same samples.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zek {

class ScopedFlushToZero {
 public:
#if defined(__SSE__) || defined(__x86_64__)
  ScopedFlushToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ | DAZ
  ~ScopedFlushToZero() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#else
  ScopedFlushToZero() = default;
#endif
 public:
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;
};

}  // namespace zek
