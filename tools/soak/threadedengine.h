// The engine as the player drives it, with its output rendered by a thread of its own: that
// thread calls the audio callback one 1024-frame buffer after another without pause (a device
// thread at full speed) and checks every sample it gets. No device is opened.
//
// Time is virtual: a sleep (calibration's settling) takes none, and the player's clock moves
// by the audio the main thread has waited for, so play seconds count as on a device.
//
// Main thread only, except where a member says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "app/realengine.h"
#include "base/clock.h"

namespace zek::soak {

class ThreadedEngine final : public RealEngine, private Clock {
 public:
  ThreadedEngine();
  ~ThreadedEngine() override;
  ThreadedEngine(const ThreadedEngine&) = delete;
  ThreadedEngine& operator=(const ThreadedEngine&) = delete;

  // The engine's start-up without a device, then the callback thread.
  bool Start(std::string* error) override;
  void SetPaused(bool paused) override;
  bool Paused() const override;
  void ArmCut(double) override {}
  bool CutReached() override { return false; }
  // Stops the callback thread, then frees the engine.
  void Shutdown() override;

  // Waits until the callback thread has rendered `buffers` more buffers, and moves the clock
  // on by their length. False when they did not come within a wall-clock bound (a stalled
  // callback).
  bool PlayBuffers(int buffers);

  // What the samples checked so far held: any value that is not finite or lies outside
  // [-1, 1] counts as bad. `label` is stored with the first bad one (set it before each step).
  void SetLabel(int label) { label_.store(label); }
  std::int64_t buffersRendered() const { return buffers_.load(); }
  std::int64_t soundingBuffers() const { return soundingBuffers_.load(); }  // not all zeros
  std::int64_t badSamples() const { return badSamples_.load(); }
  int firstBadLabel() const { return firstBadLabel_.load(); }

 private:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
  void RunCallback();  // the callback thread

  Clock* previousClock_;
  std::int64_t virtualFrames_ = 0;  // the clock's time, in frames at 44100 Hz
  std::thread callback_;
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> buffers_{0};
  std::atomic<std::int64_t> soundingBuffers_{0};
  std::atomic<std::int64_t> badSamples_{0};
  std::atomic<int> label_{-1};
  std::atomic<int> firstBadLabel_{-1};
  bool started_ = false;
};

}  // namespace zek::soak
