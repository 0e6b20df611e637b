// The cancel request flag.
#include "base/cancel.h"

#include <atomic>

namespace zek {
namespace {

// Relaxed ordering is enough because the flag publishes no other data, and a lock-free store is
// allowed in a signal handler.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void RequestCancel() { requested.store(true, std::memory_order_relaxed); }

bool CancelRequested() { return requested.load(std::memory_order_relaxed); }

void ClearCancelRequest() { requested.store(false, std::memory_order_relaxed); }

}  // namespace zek
