// Where the offline clock puts the buffers it renders (the player's WAV file is one).
//
// Threads: Write is called on the thread that sleeps on the offline clock (the main thread).
#pragma once

namespace zek {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // One rendered buffer: interleaved stereo, `frames` frames.
  virtual void Write(const float* interleaved, int frames) = 0;
};

}  // namespace zek
