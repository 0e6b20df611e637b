// The switchable trace log: one printf-style line per call, appended to a named file.
//
// Off at start; every call is then a single flag test. While the log is on, calls are
// serialised so that lines from different threads never interleave.
//
// The thread that renders never writes the file: inside a QueuedLogScope (the render callback
// opens one) its lines go into a fixed-size lock-free queue, and the main thread writes them
// out in order (drainlog, and before every line of its own). A full queue drops lines and
// the file then says how many.
//
// Threads: debuglog and debuglogpart on any thread; the others on the main thread. A thread
// inside a QueuedLogScope only queues; one such thread at a time.
#pragma once

#include "base/printfformat.h"

namespace zek {

// Formats the message (at most 1023 characters; a longer one is cut) and appends it with a
// line end. Does nothing while the log is off.
void debuglog(const char* format, ...) ZEK_PRINTF_FORMAT(1, 2);

// As debuglog, without the line end, so that several calls build one line.
void debuglogpart(const char* format, ...) ZEK_PRINTF_FORMAT(1, 2);

// Names the log file (a name longer than the buffer is cut), creates or empties it, and
// switches the log on.
void setdebuglog(const char* fileName);

// Writes "Log enabled" (reaches the file only when the log was already on), then switches on.
void enabledebuglog();

// Writes "Log disabled" while still on, then switches off.
void disabledebuglog();

// True while the log is on.
bool debuglogon();

// What a queueing thread does with a line that finds the queue full.
enum class WhenLogQueueFull {
  Drop,   // count it as dropped: the audio thread, which must not write the file
  Write,  // write the queue out first, on this thread: an offline render on the main thread
};

// While alive, the calling thread's lines go into the queue instead of the file. A scope opened
// inside another on the same thread changes nothing: the outer one decides.
class QueuedLogScope {
 public:
  explicit QueuedLogScope(WhenLogQueueFull whenFull);
  ~QueuedLogScope();
  QueuedLogScope(const QueuedLogScope&) = delete;
  QueuedLogScope& operator=(const QueuedLogScope&) = delete;

 private:
  int previous_;
};

// Writes the queued lines to the file in the order they were logged, with the count of any
// dropped ones. Opens the file only when something is queued. Main thread (never inside a
// QueuedLogScope that drops).
void drainlog();

}  // namespace zek
