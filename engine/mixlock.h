// The exclusion between the mix and the main thread's changes to what the mix reads.
//
// The callback only tries the lock and writes silence when it cannot take it, so the audio
// thread never waits. The main thread holds it around every change of the song model, the
// sequencer or the stream's lists, and around calibration's own mixes.
#pragma once

#include <mutex>

namespace zek {

std::mutex& mixMutex();

// Main thread: holds the mix lock for its scope.
class MixGuard {
 public:
  MixGuard() : lock_(mixMutex()) {}

 private:
  std::lock_guard<std::mutex> lock_;
};

}  // namespace zek
