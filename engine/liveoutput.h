// A live output for the engine (an audio device): once open, it calls audiocallback (audiostream.h) from a thread
// of its own for every buffer it plays, until it is closed. The device layer (device/) has the
// one the player uses; the engine itself never opens one.
//
// Threads: Open and Close on the main thread, after initaudio and before shutdownaudio.
#pragma once

#include <string>

namespace zek {

struct AudioStream;

class LiveOutput {
 public:
  virtual ~LiveOutput() = default;
  // Starts the output, which from then on renders `stream` through the callback. False, with
  // the device's reason in *reason (empty when it gave none), when it could not start.
  virtual bool Open(AudioStream& stream, std::string* reason) = 0;
  // Stops the output; when it returns, no callback runs. Nothing when it is not open.
  virtual void Close() = 0;
};

}  // namespace zek
