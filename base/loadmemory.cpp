// The per-load memory budget.
#include "base/loadmemory.h"

#include <algorithm>

namespace zek {
namespace {

std::int64_t limitBytes = kDefaultLoadMemoryBytes;
std::int64_t takenBytes = 0;
bool counting = false;

}  // namespace

void SetLoadMemoryLimit(std::int64_t bytes) { limitBytes = std::max<std::int64_t>(bytes, 0); }

std::int64_t LoadMemoryLimit() { return limitBytes; }

LoadMemoryScope::LoadMemoryScope() {
  takenBytes = 0;
  counting = true;
}

LoadMemoryScope::~LoadMemoryScope() { counting = false; }

bool TakeLoadMemory(std::int64_t bytes) {
  if (bytes < 0) return false;
  if (!counting) return true;
  // Both sides lie in 0..limit, so the difference cannot overflow.
  if (bytes > limitBytes - takenBytes) return false;
  takenBytes += bytes;
  return true;
}

std::int64_t LoadMemoryTaken() { return takenBytes; }

}  // namespace zek
