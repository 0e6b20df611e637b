// The PortAudio output: the default output device (or a chosen one) opened as a callback
// stream of two float channels at 44100 Hz and kStreamFrames frames per buffer, whose callback
// forwards to the engine's audiocallback. The device holds only its stream handle; the work
// buffers and everything the callback renders are the engine's.
//
// Threads: main thread. PortAudio's own thread runs the forwarding callback.
#pragma once

#include <string>

#include "engine/liveoutput.h"

namespace zek {

class PortAudioDevice final : public LiveOutput {
 public:
  // deviceIndex: PortAudio's output device, -1 for the default.
  explicit PortAudioDevice(int deviceIndex = -1) : deviceIndex_(deviceIndex) {}
  // Closes the device if it is still open.
  ~PortAudioDevice() override;
  PortAudioDevice(const PortAudioDevice&) = delete;
  PortAudioDevice& operator=(const PortAudioDevice&) = delete;

  // Initialises PortAudio and starts the stream (startstream). False with PortAudio's reason.
  bool Open(AudioStream& stream, std::string* reason) override;
  // Stops and closes the stream (stopstream) and terminates PortAudio.
  void Close() override;

 private:
  bool startstream(AudioStream& stream, int frames, std::string* reason);
  bool stopstream();

  int deviceIndex_;
  void* handle_ = nullptr;  // the PortAudio stream; none while closed
  bool initialised_ = false;
};

}  // namespace zek
