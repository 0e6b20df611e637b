// The device-free driver: offline rendering and the clock whose sleeps render.
#include "engine/offline.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "base/debuglog.h"
#include "engine/audiosink.h"

namespace zek {
namespace {

// One buffer through the callback on this thread; its log lines are written, never dropped.
void RenderOneBuffer(AudioStream& stream, float* output, int frames) {
  {
    QueuedLogScope queuedLog(WhenLogQueueFull::Write);
    RenderCallback(stream, output, frames);
  }
  drainlog();
}

}  // namespace

void renderoffline(AudioStream& stream, float* output, int buffers) {
  const int frames = stream.buffersize;
  for (int b = 0; b < buffers; ++b) {
    RenderOneBuffer(stream, output + static_cast<std::ptrdiff_t>(b) * frames * 2, frames);
  }
}

OfflineClock::OfflineClock(AudioSink* sink) : sink_(sink) {}

std::uint32_t OfflineClock::NowMs() { return static_cast<std::uint32_t>(framesRendered_ * 1000 / kSampleRate); }

void OfflineClock::SleepMs(std::uint32_t ms) {
  dueMilliFrames_ += static_cast<std::int64_t>(ms) * kSampleRate;
  while (framesRendered_ * 1000 < dueMilliFrames_) RenderBuffer();
}

void OfflineClock::Arm(std::int64_t frames) { cutFrame_ = framesRendered_ + std::max<std::int64_t>(frames, 0); }

bool OfflineClock::CutReached() const { return cutFrame_ >= 0 && framesRendered_ >= cutFrame_; }

void OfflineClock::RenderBuffer() {
  std::int64_t songFrames = kStreamFrames;  // frames of this buffer that the song may fill
  if (cutFrame_ >= 0) songFrames = std::clamp<std::int64_t>(cutFrame_ - framesRendered_, 0, kStreamFrames);
  if (songFrames > 0 && stream_ != nullptr) {
    RenderOneBuffer(*stream_, buffer_, kStreamFrames);
    std::fill(buffer_ + songFrames * 2, std::end(buffer_), 0.0f);
  } else {
    std::fill(std::begin(buffer_), std::end(buffer_), 0.0f);
  }
  if (sink_ != nullptr) sink_->Write(buffer_, kStreamFrames);
  framesRendered_ += kStreamFrames;
}

}  // namespace zek
