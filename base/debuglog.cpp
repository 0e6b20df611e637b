// The trace log: each line opens the file, appends and closes it, so no handle stays open.
#include "base/debuglog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zek {
namespace {

constexpr int kMessageBytes = 1024;
constexpr int kFileNameBytes = 4096;

std::atomic<bool> logOn{false};
char logFileName[kFileNameBytes] = "";
std::mutex logMutex;

void writeLine(const char* format, va_list args, bool lineEnd) {
  if (!logOn.load(std::memory_order_relaxed)) return;
  char message[kMessageBytes];
  std::vsnprintf(message, sizeof message, format, args);  // cuts, never overflows
  std::lock_guard<std::mutex> lock(logMutex);
  std::FILE* file = std::fopen(logFileName, "a");
  if (file == nullptr) return;  // an unwritable log is not reported
  std::fprintf(file, lineEnd ? "%s\n" : "%s", message);
  std::fclose(file);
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
    if (std::FILE* file = std::fopen(logFileName, "w")) std::fclose(file);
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

}  // namespace zek
