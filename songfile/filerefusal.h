// Why a song file being read or written is refused: the first fault met, prefixed with the
// byte offset it is about, and logged once when it is recorded.
//
// Main thread, inside the one reader or writer that owns it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "base/printfformat.h"

namespace zek {

class FileRefusal {
 public:
  // Records "byte <offset>: <text>" unless a refusal is already recorded (the first fault is
  // the one a user can act on; what follows it is its consequence).
  void Record(std::int64_t offset, const char* format, va_list args) ZEK_PRINTF_FORMAT(3, 0);
  void Clear() { text_.clear(); }
  bool Recorded() const { return !text_.empty(); }
  const char* Text() const { return text_.c_str(); }

 private:
  std::string text_;  // empty while the file is fine
};

}  // namespace zek
