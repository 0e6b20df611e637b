// The device-free driver: work buffers without a stream, offline rendering, the audio clock.
#include "audio/offline.h"

#include <algorithm>
#include <cstddef>

namespace zek {

void allocateworkbuffers(AudioStream& stream, int frames) {
  // Clamped to at least one frame. The `()` zero-fills both buffers. The old buffers are freed
  // first.
  frames = std::max(frames, 1);
  delete[] stream.left;
  delete[] stream.right;
  stream.left = new float[static_cast<std::size_t>(frames)]();
  stream.right = new float[static_cast<std::size_t>(frames)]();
  stream.buffersize = frames;
  stream.allocatedFrames = frames;
}

void renderoffline(AudioStream& stream, float* output, int buffers) {
  const int frames = stream.buffersize;
  for (int b = 0; b < buffers; ++b) {
    // `output` must hold `buffers * buffersize * 2` floats; buffer b starts at `b * frames * 2`.
    RenderCallback(stream, output + static_cast<std::ptrdiff_t>(b) * frames * 2, frames);
  }
}

OfflineClock::OfflineClock(AudioStream& stream, Sink sink, void* user)
    : stream_(stream), sink_(sink), user_(user),
      buffer_(static_cast<std::size_t>(std::max(stream.buffersize, 1)) * 2) {}

std::uint32_t OfflineClock::NowMs() { return static_cast<std::uint32_t>(elapsedMs_); }

void OfflineClock::SleepMs(std::uint32_t ms) {
  elapsedMs_ += ms;
  // The due frame count comes from the total elapsed time, so rounding does not build up. From 0,
  // SleepMs(10) is due 441 frames and renders one 1024-frame buffer. A second SleepMs(10) is due
  // 882 frames, so nothing more is rendered.
  const std::int64_t dueFrames = elapsedMs_ * kSampleRate / 1000;
  const int frames = stream_.buffersize;
  if (frames <= 0) return;
  // RenderCallback may change `buffersize` after construction, so the buffer grows to match.
  if (static_cast<std::size_t>(frames) * 2 > buffer_.size()) buffer_.resize(static_cast<std::size_t>(frames) * 2);
  while (renderedFrames_ < dueFrames) {
    renderoffline(stream_, buffer_.data(), 1);
    renderedFrames_ += frames;
    if (sink_ != nullptr) sink_(buffer_.data(), frames, user_);
  }
}

}  // namespace zek
