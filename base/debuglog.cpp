// The trace log: each write opens the file, appends and closes it, so no handle stays open.
// Lines that a rendering thread queued are written first, so the file keeps their order.
#include "base/debuglog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/logqueue.h"
#include "base/utf8file.h"

namespace zek {
namespace {

constexpr int kFileNameBytes = 4096;

// Where the calling thread's lines go.
enum Route : int { kDirect, kQueueOrDrop, kQueueOrWrite };

std::atomic<bool> logOn{false};
char logFileName[kFileNameBytes] = "";
std::mutex logMutex;  // held by every writer of the file, and so by the queue's one consumer
LogLineQueue queue;
thread_local int route = kDirect;
thread_local unsigned long fileWrites = 0;  // this thread's opens of the file for writing

// Appends the queued lines and then `message` (if any) to the file. Called with logMutex held.
void appendLocked(const char* message, bool lineEnd) {
  // Binary: lines end in "\n" on every system, so a log reads the same wherever it was written.
  std::FILE* file = OpenUtf8File(logFileName, "ab");
  if (file == nullptr) return;  // an unwritable log is not reported
  ++fileWrites;
  queue.DrainTo(file);
  if (message != nullptr) std::fprintf(file, lineEnd ? "%s\n" : "%s", message);
  std::fclose(file);
}

void writeLine(const char* format, va_list args, bool lineEnd) {
  if (!logOn.load(std::memory_order_relaxed)) return;
  if (route != kDirect) {
    if (route == kQueueOrWrite && queue.Full()) {
      std::lock_guard<std::mutex> lock(logMutex);
      appendLocked(nullptr, false);
    }
    queue.Push(format, args, lineEnd);
    return;
  }
  char message[kLogLineBytes];
  std::vsnprintf(message, sizeof message, format, args);  // cuts, never overflows
  std::lock_guard<std::mutex> lock(logMutex);
  appendLocked(message, lineEnd);
}

}  // namespace

void debuglog(const char* format, ...) {
  if (!logOn.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args, true);
  va_end(args);
}

void debuglogpart(const char* format, ...) {
  if (!logOn.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args, false);
  va_end(args);
}

void setdebuglog(const char* fileName) {
  {
    std::lock_guard<std::mutex> lock(logMutex);
    std::snprintf(logFileName, sizeof logFileName, "%s", fileName);
    if (std::FILE* file = OpenUtf8File(logFileName, "wb")) std::fclose(file);
  }
  logOn.store(true);
}

void enabledebuglog() {
  debuglog("Log enabled");
  logOn.store(true);
}

void disabledebuglog() {
  debuglog("Log disabled");
  logOn.store(false);
}

bool debuglogon() { return logOn.load(std::memory_order_relaxed); }

QueuedLogScope::QueuedLogScope(WhenLogQueueFull whenFull) : previous_(route) {
  if (route == kDirect) route = whenFull == WhenLogQueueFull::Drop ? kQueueOrDrop : kQueueOrWrite;
}

QueuedLogScope::~QueuedLogScope() { route = previous_; }

unsigned long debuglogfilewrites() { return fileWrites; }

void drainlog() {
  if (queue.Empty()) return;
  std::lock_guard<std::mutex> lock(logMutex);
  appendLocked(nullptr, false);
}

}  // namespace zek
