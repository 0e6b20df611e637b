// The kernel sets a test runs its cases on: the baseline set everywhere, the AVX2 set where the
// processor has AVX2.
#pragma once

#include <vector>

#include "base/cpufeatures.h"

namespace zek::test {

template <typename Set>
struct KernelSetCase {
  const char* name;
  const Set* set;
};

template <typename Set>
std::vector<KernelSetCase<Set>> BaselineAndAvx2(const Set& baseline, const Set& avx2) {
  std::vector<KernelSetCase<Set>> sets = {{"baseline", &baseline}};
  if (ProcessorHasAvx2()) sets.push_back({"avx2", &avx2});
  return sets;
}

}  // namespace zek::test
