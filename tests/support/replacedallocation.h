// The global allocation functions of an executable, replaced so that it can watch its own heap:
// every allocation calls zek::test::OnAllocate(bytes) first (which may count it, or throw
// std::bad_alloc to simulate a full heap) and every free of a non-null pointer calls
// zek::test::OnFree(). The executable defines both hooks.
//
// Include this header in exactly one source file of the executable: it defines the replaced
// functions, which the program may have only once. Any thread.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zek::test {

void OnAllocate(std::size_t bytes);
void OnFree() noexcept;

namespace replaced {

// Memory aligned beyond malloc's guarantee, released only by FreeAligned: the Windows C
// library has no aligned_alloc, and its aligned blocks need their own free.
inline void* AllocateAligned(std::size_t bytes, std::size_t alignment) {
#ifdef _WIN32
  return _aligned_malloc(bytes, alignment);
#else
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
#endif
}

inline void ReleaseAligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

inline void* Allocate(std::size_t bytes, std::size_t alignment = 0) {
  OnAllocate(bytes);
  if (bytes == 0) bytes = 1;
  void* p = alignment > alignof(std::max_align_t) ? AllocateAligned(bytes, alignment) : std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

inline void* AllocateNoThrow(std::size_t bytes, std::size_t alignment = 0) noexcept {
  try {
    return Allocate(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}

inline void Free(void* p) noexcept {
  if (p == nullptr) return;
  OnFree();
  std::free(p);
}

// For the aligned deletes, whose blocks came from Allocate with an alignment.
inline void FreeAligned(void* p, std::size_t alignment) noexcept {
  if (p == nullptr) return;
  OnFree();
  if (alignment > alignof(std::max_align_t)) {
    ReleaseAligned(p);
  } else {
    std::free(p);
  }
}

}  // namespace replaced
}  // namespace zek::test

void* operator new(std::size_t bytes) { return zek::test::replaced::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return zek::test::replaced::Allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t a) {
  return zek::test::replaced::Allocate(bytes, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t bytes, std::align_val_t a) {
  return zek::test::replaced::Allocate(bytes, static_cast<std::size_t>(a));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return zek::test::replaced::AllocateNoThrow(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return zek::test::replaced::AllocateNoThrow(bytes);
}
void* operator new(std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return zek::test::replaced::AllocateNoThrow(bytes, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return zek::test::replaced::AllocateNoThrow(bytes, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { zek::test::replaced::Free(p); }
void operator delete[](void* p) noexcept { zek::test::replaced::Free(p); }
void operator delete(void* p, std::size_t) noexcept { zek::test::replaced::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { zek::test::replaced::Free(p); }
void operator delete(void* p, std::align_val_t a) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, const std::nothrow_t&) noexcept { zek::test::replaced::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zek::test::replaced::Free(p); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  zek::test::replaced::FreeAligned(p, static_cast<std::size_t>(a));
}
