// The memory budget of one song load. Everything a load allocates for the song (samples, knob
// recordings with their room for recording, echo rings, instruments with their voices, effects,
// parts) is taken from it before it is allocated, so a file that asks for more is refused
// without ever holding more than the limit.
//
// Main thread: the loader opens a scope per load; instruments, effects and the file layer take
// from it while it is open. Outside a load nothing is counted and every take succeeds.
#pragma once

#include <cstdint>

namespace zek {

// Well above what any real song needs: 1024 MiB still holds about 2000 echoing effects
// (513 KB of rings each), while a crafted file could otherwise ask for tens of gigabytes.
constexpr std::int64_t kDefaultLoadMemoryBytes = std::int64_t{1} << 30;

// The limit for the loads that follow (tests use a small one); bytes, at least 0.
void SetLoadMemoryLimit(std::int64_t bytes);
std::int64_t LoadMemoryLimit();

// Counts from zero while it lives; loads do not nest.
class LoadMemoryScope {
 public:
  LoadMemoryScope();
  ~LoadMemoryScope();
  LoadMemoryScope(const LoadMemoryScope&) = delete;
  LoadMemoryScope& operator=(const LoadMemoryScope&) = delete;
};

// Takes `bytes` from the budget of the load under way. False, taking nothing, when they would
// pass the limit or are negative. Always true outside a load.
bool TakeLoadMemory(std::int64_t bytes);
// Bytes taken by the load under way, or by the last one once it has ended.
std::int64_t LoadMemoryTaken();

}  // namespace zek
