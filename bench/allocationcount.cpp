// The benchmark executable's global allocation functions: malloc and free as usual, plus a
// count of the calls made by a thread inside an AllocationScope.
#include "allocationcount.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so that a scope sees its own thread's calls only.
thread_local int countingDepth = 0;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (countingDepth > 0) ++allocationCount;
  if (size == 0) size = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return Allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  if (countingDepth > 0) ++freeCount;
  std::free(p);
}

constexpr std::size_t kPlain = 0;

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kPlain); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }

namespace zek::bench {

AllocationScope::AllocationScope()
    : allocationsBefore_(allocationCount), freesBefore_(freeCount) {
  ++countingDepth;
}

AllocationScope::~AllocationScope() { --countingDepth; }

long AllocationScope::allocations() const { return allocationCount - allocationsBefore_; }
long AllocationScope::frees() const { return freeCount - freesBefore_; }

}  // namespace zek::bench
