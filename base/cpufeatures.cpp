// Processor feature detection through cpuid and xgetbv (GCC's <cpuid.h>, which MinGW-w64 has too).
#include "base/cpufeatures.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zek {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// cpuid leaf 1, ECX.
constexpr unsigned kFma = 1u << 12;
constexpr unsigned kOsXsave = 1u << 27;
constexpr unsigned kAvx = 1u << 28;

// True when leaf 1 reports AVX and every bit of `extra`, and the operating system saves the SSE
// and AVX registers (XCR0 bits 1 and 2).
bool AvxUsableWith(unsigned extra) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned wanted = kOsXsave | kAvx | extra;
  if ((ecx & wanted) != wanted) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  return (xcr0Low & 6u) == 6u;
}

}  // namespace
#endif

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  if (!AvxUsableWith(0)) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kAvx2 = 1u << 5;  // leaf 7, sub-leaf 0, EBX
  return (ebx & kAvx2) != 0;
#else
  return false;
#endif
}

bool ProcessorHasFma() {
#if defined(__x86_64__) || defined(__i386__)
  return AvxUsableWith(kFma);
#else
  return false;
#endif
}

bool BaselineCpuForced() {
  const char* value = std::getenv("ZEK_BASELINE_CPU");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace zek
