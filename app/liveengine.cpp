// Engine start-up on the device, pause, the cut after a number of seconds, and teardown.
#include "app/liveengine.h"

#include "engine/audiostream.h"
#include "engine/liveoutput.h"

namespace zek {

LiveEngine::LiveEngine(LiveOutput& device)
    : device_(device), previousClock_(&clock()), clock_(*previousClock_) {
  setclock(&clock_);
}

// Restores the clock that was current at construction, so the player's clock never points at this
// destroyed clock_.
LiveEngine::~LiveEngine() { setclock(previousClock_); }

std::string NoDeviceMessage(const char* reason) {
  std::string text = "no audio output device could be opened";
  if (reason != nullptr && reason[0] != '\0') text += std::string(" (PortAudio: ") + reason + ")";
  text += "; use --render FILE to write a WAV file instead, or --list-devices to choose one with --device";
  return text;
}

bool LiveEngine::Start(std::string* error) {
  if (!StartEngine(error)) return false;
  std::string reason;
  // StartEngine writes its own error; only a device failure is worded here.
  if (device_.Open(*audioStream, &reason)) return true;
  if (error != nullptr) *error = NoDeviceMessage(reason.c_str());
  return false;
}

void LiveEngine::SetPaused(bool paused) {
  // Before Start there is no stream, and the call changes neither the clock nor the output.
  if (audioStream == nullptr) return;
  if (paused) {
    clock_.Pause();
  } else {
    clock_.Resume();
  }
  // The clock and the stream flag change together, so the song timer stands still exactly while
  // the output is silent.
  audioStream->paused = paused;
}

bool LiveEngine::Paused() const { return clock_.paused(); }

void LiveEngine::ArmCut(double seconds) {
  cutStartMs_ = clock().NowMs();
  // 2.5 seconds gives 2500 ms, measured on the pausable clock, so paused time does not count
  // toward the cut.
  cutAfterMs_ = seconds * 1000.0;
}

bool LiveEngine::CutReached() {
  // A negative cutAfterMs_ means no cut is armed, and the cut stays unreached until ArmCut.
  return cutAfterMs_ >= 0.0 && static_cast<double>(clock().NowMs() - cutStartMs_) >= cutAfterMs_;
}

void LiveEngine::Shutdown() {
  // The device is closed before the engine is freed, so its output never runs against a freed
  // stream.
  device_.Close();
  shutdownaudio();
}

}  // namespace zek
