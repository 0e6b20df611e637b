// The render engine: the engine without a device, its output driven by the offline clock.
#include "app/render.h"

#include <cmath>

#include "engine/audiostream.h"

namespace zek {

// Installs the offline clock so that the engine's sleeps render into the sink; the destructor
// restores the clock it replaces.
RenderEngine::RenderEngine(int threads) : previousClock_(&clock()), threads_(threads) { setclock(&clock_); }

RenderEngine::~RenderEngine() {
  Shutdown();
  setclock(previousClock_);
}

bool RenderEngine::Start(std::string* error) {
  if (!StartEngine(error)) return false;
  if (threads_ > 1) {
    pool_ = std::make_unique<GearstackPool>(threads_);
    audioStream->pool = pool_.get();
  }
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
  // Guards against a second run, since the destructor calls Shutdown even after an explicit one.
  if (closed_) return;
  closed_ = true;
  sink_.Finish();
  clock_.SetStream(nullptr);
  shutdownaudio();
  // The pool is freed only after shutdownaudio, because the stream still holds a raw pointer to
  // it.
  pool_.reset();
}

}  // namespace zek
