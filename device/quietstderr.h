// Keeps the audio library's start-up chatter (ALSA and JACK probing) off the user's terminal.
#pragma once

namespace zek {

// While alive, file descriptor 2 points at /dev/null; the destructor restores it.
// Main thread only, and only where no other thread writes to stderr.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace zek
