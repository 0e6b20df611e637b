// The system clock on Windows: timeGetTime, the multimedia timer's wrapping millisecond count,
// and Sleep; the switch to a virtual one.
#include "base/clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace zek {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint32_t NowMs() override { return static_cast<std::uint32_t>(::timeGetTime()); }
  void SleepMs(std::uint32_t ms) override { ::Sleep(ms); }
};

SystemClock systemClock;
Clock* current = &systemClock;

}  // namespace

Clock& clock() { return *current; }
void setclock(Clock* c) { current = c != nullptr ? c : &systemClock; }

}  // namespace zek
