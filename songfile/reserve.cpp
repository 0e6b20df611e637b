// Budget refusals of the song reader.
#include "songfile/reserve.h"

#include <cstdarg>
#include <cstdio>

#include "base/loadmemory.h"
#include "songfile/songreader.h"

namespace zek {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The limit is shown in whole MiB, rounded down; for example, 1073741824 bytes prints 1024.
void RefuseMemoryVa(SongReader& reader, std::int64_t offset, const char* format, va_list args) {
  char what[320];
  std::vsnprintf(what, sizeof what, format, args);
  reader.RefuseAt(offset, "the song needs more than %lld MiB of memory (the limit): %s",
                  static_cast<long long>(LoadMemoryLimit() / kMiB), what);
}

}  // namespace

bool kfreserve(SongReader& reader, std::int64_t bytes, const char* format, ...) {
  // The message is formatted only when the budget refuses; the text of what asked is cut to 319
  // characters.
  if (TakeLoadMemory(bytes)) return true;
  char what[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  reader.Refuse("the song needs more than %lld MiB of memory (the limit): %s",
                static_cast<long long>(LoadMemoryLimit() / kMiB), what);
  return false;
}

bool kfreserveat(SongReader& reader, std::int64_t offset, std::int64_t bytes, const char* format, ...) {
  // Same as kfreserve, but the refusal names the caller's offset rather than the latest read.
  if (TakeLoadMemory(bytes)) return true;
  va_list args;
  va_start(args, format);
  RefuseMemoryVa(reader, offset, format, args);
  va_end(args);
  return false;
}

void kfrefusememory(SongReader& reader, std::int64_t offset, const char* format, ...) {
  va_list args;
  va_start(args, format);
  RefuseMemoryVa(reader, offset, format, args);
  va_end(args);
}

void kfrefuseoutofmemory(SongReader& reader) {
  // Takes no format: the message names the field given to the latest Field call, or "the song"
  // when none was given.
  const char* field = reader.FieldName();
  reader.Refuse("the system has no memory left for %s (the allocation failed)", field[0] != '\0' ? field : "the song");
}

}  // namespace zek
