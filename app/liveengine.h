// The engine playing on a live output device, with pause and the per-song cut on the player's
// clock.
//
// Main thread only. While it lives, the player's clock is its pausable clock.
#pragma once

#include "app/pauseclock.h"
#include "app/realengine.h"

namespace zek {

class LiveOutput;

class LiveEngine final : public RealEngine {
 public:
  // `device` plays the engine's output from Start until Shutdown.
  explicit LiveEngine(LiveOutput& device);
  ~LiveEngine() override;
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  bool Start(std::string* error) override;
  void SetPaused(bool paused) override;
  bool Paused() const override;
  void ArmCut(double seconds) override;
  bool CutReached() override;
  // Closes the device, then frees the engine.
  void Shutdown() override;

 private:
  LiveOutput& device_;
  Clock* previousClock_;
  PausableClock clock_;
  std::uint32_t cutStartMs_ = 0;
  double cutAfterMs_ = -1.0;  // below 0: no cut armed
};

// The message for a device that cannot be opened, with PortAudio's reason.
std::string NoDeviceMessage(const char* reason);

}  // namespace zek
