// The system clock (steady, monotonic) and the switch to a virtual one.
#include "base/clock.h"

#include <chrono>
#include <thread>

namespace zek {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint32_t NowMs() override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClock systemClock;
Clock* current = &systemClock;

}  // namespace

Clock& clock() { return *current; }
void setclock(Clock* c) { current = c != nullptr ? c : &systemClock; }

}  // namespace zek
