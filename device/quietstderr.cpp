// Redirects stderr to /dev/null for a scope, at the file-descriptor level so that C libraries
// writing with their own calls are silenced too.
#include "device/quietstderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zek {

QuietStderr::QuietStderr() {
  if (std::getenv("ZEK_AUDIO_CHATTER") != nullptr) return;  // developers may want to see it
  std::fflush(stderr);
  saved_ = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ < 0 || null < 0) {
    if (null >= 0) close(null);
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    return;
  }
  dup2(null, 2);
  close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
}

}  // namespace zek
