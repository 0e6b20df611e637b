// The soak run's engine: the player's engine calls, a callback thread and a virtual clock.
#include "tools/soak/threadedengine.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/audiostream.h"
#include "base/random.h"

namespace zek::soak {
namespace {

// A buffer that takes longer than this is a stalled callback (ThreadSanitizer makes the mix
// some ten times slower; a stall is far longer still).
constexpr auto kStallBound = std::chrono::seconds(60);

}  // namespace

ThreadedEngine::ThreadedEngine() : previousClock_(&clock()) { setclock(this); }

ThreadedEngine::~ThreadedEngine() {
  Shutdown();
  setclock(previousClock_);
}

bool ThreadedEngine::Start(std::string* error) {
  // As the offline render starts: no device; the thread below drives the output.
  if (!StartEngine(error)) return false;
  zek::srand(1);  // the calibration's test notes: the same on every run
  started_ = true;
  running_ = true;
  callback_ = std::thread(&ThreadedEngine::RunCallback, this);
  return true;
}

void ThreadedEngine::SetPaused(bool paused) {
  if (audioStream != nullptr) audioStream->paused = paused;
}

bool ThreadedEngine::Paused() const { return audioStream != nullptr && audioStream->paused.load(); }

void ThreadedEngine::Shutdown() {
  if (!started_) return;
  started_ = false;
  running_ = false;
  callback_.join();
  shutdownaudio();
}

bool ThreadedEngine::PlayBuffers(int buffers) {
  const std::int64_t target = buffers_.load() + buffers;
  const auto deadline = std::chrono::steady_clock::now() + kStallBound;
  while (buffers_.load() < target) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  virtualFrames_ += static_cast<std::int64_t>(buffers) * kStreamFrames;
  return true;
}

std::uint32_t ThreadedEngine::NowMs() { return static_cast<std::uint32_t>(virtualFrames_ * 1000 / kSampleRate); }

void ThreadedEngine::SleepMs(std::uint32_t ms) { virtualFrames_ += static_cast<std::int64_t>(ms) * kSampleRate / 1000; }

void ThreadedEngine::RunCallback() {
  AudioStream& stream = *audioStream;
  std::vector<float> output(static_cast<std::size_t>(kStreamFrames) * 2);
  while (running_.load()) {
    RenderCallback(stream, output.data(), kStreamFrames);
    std::int64_t bad = 0;
    bool sound = false;
    for (float sample : output) {
      if (!(std::fabs(sample) <= 1.0f)) ++bad;  // NaN fails the comparison too
      sound = sound || sample != 0.0f;
    }
    if (sound) soundingBuffers_.fetch_add(1);
    if (bad > 0) {
      badSamples_.fetch_add(bad);
      int none = -1;
      firstBadLabel_.compare_exchange_strong(none, label_.load());
    }
    buffers_.fetch_add(1);
    std::this_thread::yield();
  }
}

}  // namespace zek::soak
