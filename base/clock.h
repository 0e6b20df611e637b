// The millisecond clock and the sleep that the player's loop and the loader run on.
//
// The system clock is the default; tests and the offline render install a virtual one, on
// which a sleep advances time (and, for the render, writes the audio that falls due).
#pragma once

#include <cstdint>

namespace zek {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a wrapping unsigned 32-bit counter.
  virtual std::uint32_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// The clock in use (the system clock unless another is installed).
Clock& clock();
// Installs `c` (none: back to the system clock). Main thread, before the loop starts.
void setclock(Clock* c);

}  // namespace zek
