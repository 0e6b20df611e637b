// The log line queue: a single-producer, single-consumer ring of fixed line slots.
#include "base/logqueue.h"

namespace zek {
namespace {

void ReportDropped(std::FILE* file, std::int32_t dropped) {
  if (dropped > 0) std::fprintf(file, "debuglog: %d lines dropped\n", static_cast<int>(dropped));
}

}  // namespace

bool LogLineQueue::Push(const char* format, va_list args, bool lineEnd) {
  const std::uint32_t pushed = pushed_.load(std::memory_order_relaxed);
  // Unsigned subtraction stays right when the counters wrap: pushed 3 with drained 2^32 - 2 gives
  // 5. Acquire pairs with DrainTo's release, so the slot is reused only after it has been written
  // out.
  if (pushed - drained_.load(std::memory_order_acquire) >= kQueuedLogLines) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // 256 divides 2^32, so the slot index stays continuous when the counter wraps.
  Line& line = lines_[pushed % kQueuedLogLines];
  std::vsnprintf(line.text, sizeof line.text, format, args);  // cuts, never overflows
  line.lineEnd = lineEnd;
  // The drops since the previous queued line travel with this line, so DrainTo reports them where
  // they happened.
  line.droppedBefore = dropped_.exchange(0, std::memory_order_relaxed);
  // Release publishes the slot's text before the consumer can see the new count.
  pushed_.store(pushed + 1, std::memory_order_release);
  return true;
}

bool LogLineQueue::Full() const {
  return pushed_.load(std::memory_order_relaxed) - drained_.load(std::memory_order_acquire) >= kQueuedLogLines;
}

bool LogLineQueue::Empty() const {
  return pushed_.load(std::memory_order_acquire) == drained_.load(std::memory_order_relaxed) &&
         dropped_.load(std::memory_order_relaxed) == 0;
}

void LogLineQueue::DrainTo(std::FILE* file) {
  std::uint32_t drained = drained_.load(std::memory_order_relaxed);
  const std::uint32_t pushed = pushed_.load(std::memory_order_acquire);
  for (; drained != pushed; ++drained) {
    const Line& line = lines_[drained % kQueuedLogLines];
    ReportDropped(file, line.droppedBefore);
    std::fprintf(file, line.lineEnd ? "%s\n" : "%s", line.text);
    // Freeing each slot as soon as it is written lets the producer refill it while draining goes
    // on.
    drained_.store(drained + 1, std::memory_order_release);  // the slot is free again
  }
  // Drops after the last queued line have no slot to carry them, so they are reported at the end.
  ReportDropped(file, dropped_.exchange(0, std::memory_order_relaxed));
}

}  // namespace zek
