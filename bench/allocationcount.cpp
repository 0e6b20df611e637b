// The benchmark executable's global allocation functions: malloc and free as usual, plus a
// count of the calls made by a thread inside an AllocationScope.
#include "allocationcount.h"

#include "support/replacedallocation.h"

namespace {

// Per thread, so that a scope sees its own thread's calls only.
thread_local int countingDepth = 0;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;

}  // namespace

void zek::test::OnAllocate(std::size_t) {
  if (countingDepth > 0) ++allocationCount;
}

void zek::test::OnFree() noexcept {
  if (countingDepth > 0) ++freeCount;
}

namespace zek::bench {

AllocationScope::AllocationScope()
    : allocationsBefore_(allocationCount), freesBefore_(freeCount) {
  ++countingDepth;
}

AllocationScope::~AllocationScope() { --countingDepth; }

long AllocationScope::allocations() const { return allocationCount - allocationsBefore_; }
long AllocationScope::frees() const { return freeCount - freesBefore_; }

}  // namespace zek::bench
