// The first fault of a song file, with its byte offset.
#include "songfile/filerefusal.h"

#include <cstdio>

#include "base/debuglog.h"

namespace zek {

void FileRefusal::Record(std::int64_t offset, const char* format, va_list args) {
  if (Recorded()) return;
  char text[480];
  std::vsnprintf(text, sizeof text, format, args);
  char line[512];
  std::snprintf(line, sizeof line, "byte %lld: %s", static_cast<long long>(offset), text);
  text_ = line;
  debuglog("kf: file refused: %s", line);
}

}  // namespace zek
