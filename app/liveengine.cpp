// Engine start-up on the device, pause, the cut after a number of seconds, and teardown.
#include "app/liveengine.h"

#include "audio/audiostream.h"

namespace zek {

LiveEngine::LiveEngine(int deviceIndex)
    : deviceIndex_(deviceIndex), previousClock_(&clock()), clock_(*previousClock_) {
  setclock(&clock_);
}

LiveEngine::~LiveEngine() { setclock(previousClock_); }

std::string NoDeviceMessage(const char* reason) {
  std::string text = "no audio output device could be opened";
  if (reason != nullptr && reason[0] != '\0') text += std::string(" (PortAudio: ") + reason + ")";
  text += "; use --render FILE to write a WAV file instead, or --list-devices to choose one with --device";
  return text;
}

bool LiveEngine::Start(std::string* error) {
  outputDeviceIndex = deviceIndex_;
  if (initaudio()) return true;
  if (error != nullptr) *error = NoDeviceMessage(audioerror());
  return false;
}

void LiveEngine::SetPaused(bool paused) {
  if (audioStream == nullptr) return;
  if (paused) {
    clock_.Pause();
  } else {
    clock_.Resume();
  }
  audioStream->paused = paused;
}

bool LiveEngine::Paused() const { return clock_.paused(); }

void LiveEngine::ArmCut(double seconds) {
  cutStartMs_ = clock().NowMs();
  cutAfterMs_ = seconds * 1000.0;
}

bool LiveEngine::CutReached() {
  return cutAfterMs_ >= 0.0 && static_cast<double>(clock().NowMs() - cutStartMs_) >= cutAfterMs_;
}

void LiveEngine::Shutdown() { shutdownaudio(); }

}  // namespace zek
