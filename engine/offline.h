// Driving the engine without a device: the caller's thread calls the same RenderCallback that a
// device thread would, with device-sized buffers, so offline output is bit for bit what the
// device would have received. The player's render mode, the tests and the benchmarks use it.
//
// The mix runs on the calling thread here, so the lines it logs are written out after every
// buffer (and whenever the log queue fills), never dropped: an offline render logs every line.
//
// Threads: the thread that drives the output (the main thread), never while a device calls
// the callback on the same stream.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "engine/audiostream.h"

namespace zek {

class AudioSink;

// Renders `buffers` buffers of stream.buffersize frames each into `output` (interleaved
// stereo, 2 x buffersize floats per buffer) through RenderCallback.
void renderoffline(AudioStream& stream, float* output, int buffers);

// A clock whose time is the audio rendered so far. A sleep of n ms renders the kStreamFrames
// buffers whose start falls within it, each as the device callback would have rendered it
// (zeros while a song loads or calibrates, and while there is no stream), and hands each to
// the sink; everything else takes no time. Install it with setclock; then the main thread's
// sleeps drive the output.
class OfflineClock final : public Clock {
 public:
  // `sink` may be null: the buffers are then only counted.
  explicit OfflineClock(AudioSink* sink = nullptr);
  OfflineClock(const OfflineClock&) = delete;
  OfflineClock& operator=(const OfflineClock&) = delete;

  // Milliseconds of audio rendered: frames rendered x 1000 / 44100, truncated.
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;

  // The stream the buffers are rendered from; none renders silence.
  void SetStream(AudioStream* stream) { stream_ = stream; }

  // From the next frame on, the song plays for `frames` frames; after that only zeros are
  // rendered until the next Arm.
  void Arm(std::int64_t frames);
  bool CutReached() const;

  std::int64_t framesRendered() const { return framesRendered_; }

 private:
  void RenderBuffer();

  AudioStream* stream_ = nullptr;
  AudioSink* sink_;
  std::int64_t framesRendered_ = 0;
  std::int64_t dueMilliFrames_ = 0;  // frames x 1000 that the sleeps so far have made due
  std::int64_t cutFrame_ = -1;       // first frame after the song's allotted length; -1: none
  float buffer_[kStreamFrames * 2] = {};  // one device buffer, reused for every render
};

}  // namespace zek
