// The render engine: the engine without a device, its output driven by the offline clock.
#include "app/render.h"

#include <cmath>

#include "engine/audiostream.h"

namespace zek {

RenderEngine::RenderEngine() : previousClock_(&clock()) { setclock(&clock_); }

RenderEngine::~RenderEngine() {
  Shutdown();
  setclock(previousClock_);
}

bool RenderEngine::Start(std::string* error) {
  if (!StartEngine(error)) return false;
  clock_.SetStream(audioStream);
  return true;
}

bool RenderEngine::Load(const std::string& path, std::string* error) {
  if (!RealEngine::Load(path, error)) return false;
  ++songsLoaded_;
  return true;
}

void RenderEngine::ArmCut(double seconds) {
  clock_.Arm(static_cast<std::int64_t>(std::floor(seconds * kSampleRate)));
}

void RenderEngine::Shutdown() {
  if (closed_) return;
  closed_ = true;
  sink_.Finish();
  clock_.SetStream(nullptr);
  shutdownaudio();
}

}  // namespace zek
