// Driving the engine without a device: the caller's thread calls the same RenderCallback that
// the device thread would, with device-sized buffers, so offline output is bit for bit what the
// device would have received. The player's render mode, the tests and the benchmarks use it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audiostream.h"
#include "base/clock.h"

namespace zek {

// Gives the stream work buffers for `frames` per device buffer (replacing any it had) without
// opening a device. Main thread, while nothing renders.
void allocateworkbuffers(AudioStream& stream, int frames = kStreamFrames);

// Renders `buffers` device buffers of stream.buffersize frames each into `output`
// (interleaved stereo, 2 x buffersize floats per buffer) through RenderCallback.
// The thread that drives the output; never while a device stream runs on the same stream.
void renderoffline(AudioStream& stream, float* output, int buffers);

// A clock whose time is the audio rendered so far: each sleep renders the device buffers that
// fall due in it (whole buffers, never behind the clock) and hands each to the sink. Install it
// with setclock; then the main thread's sleeps drive the output.
class OfflineClock final : public Clock {
 public:
  // Receives each rendered buffer: interleaved stereo, `frames` frames.
  using Sink = void (*)(const float* interleaved, int frames, void* user);

  explicit OfflineClock(AudioStream& stream, Sink sink = nullptr, void* user = nullptr);
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;

  std::int64_t renderedFrames() const { return renderedFrames_; }

 private:
  AudioStream& stream_;
  Sink sink_;
  void* user_;
  std::vector<float> buffer_;  // one device buffer, allocated here, reused for every render
  std::int64_t elapsedMs_ = 0;
  std::int64_t renderedFrames_ = 0;
};

}  // namespace zek
