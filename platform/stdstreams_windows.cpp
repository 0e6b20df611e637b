// The standard streams of a Windows program: a GUI-subsystem program started from Explorer
// has none, and the C library's stdin, stdout and stderr then write nowhere; they are opened
// on NUL so that no file the program opens later takes their numbers.
#include "platform/stdstreams.h"

#include <cstdio>

namespace zek {

void OpenMissingStandardStreams() {
  // _fileno answers -2 for a stream that has no handle behind it.
  if (_fileno(stdin) < 0) std::freopen("NUL", "r", stdin);
  if (_fileno(stdout) < 0) std::freopen("NUL", "w", stdout);
  if (_fileno(stderr) < 0) std::freopen("NUL", "w", stderr);
}

}  // namespace zek
