// A clock that stands still while the player is paused, so that the song-end timing, the
// seconds of play and the fade timing all stop with the output.
//
// Main thread only.
#pragma once

#include "base/clock.h"

namespace zek {

class PausableClock final : public Clock {
 public:
  explicit PausableClock(Clock& base) : base_(base) {}

  std::uint32_t NowMs() override { return paused_ ? frozenMs_ : base_.NowMs() - pausedMs_; }
  void SleepMs(std::uint32_t ms) override { base_.SleepMs(ms); }

  void Pause() {
    if (paused_) return;
    frozenMs_ = NowMs();
    paused_ = true;
  }
  void Resume() {
    if (!paused_) return;
    pausedMs_ = base_.NowMs() - frozenMs_;  // NowMs goes on from where it stopped
    paused_ = false;
  }
  bool paused() const { return paused_; }

 private:
  Clock& base_;
  bool paused_ = false;
  std::uint32_t frozenMs_ = 0;
  std::uint32_t pausedMs_ = 0;  // time spent paused so far, wrapping like the clock
};

}  // namespace zek
