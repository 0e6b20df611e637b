// Counts the allocations and frees that one thread makes while it renders, so that a benchmark
// can confirm that a song plays without touching the heap. The global allocation functions of
// the benchmark executable are replaced for that (allocationcount.cpp); a thread that counts
// nothing pays one thread-local test per allocation.
//
// Any thread; a scope counts the calls of the thread that made it, and must end on that thread.
#pragma once

namespace zek::bench {

// Counts the calling thread's allocations and frees for its lifetime.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  long allocations() const;
  long frees() const;

 private:
  long allocationsBefore_;
  long freesBefore_;
};

}  // namespace zek::bench
