// UTF-8 to UTF-16 for the file names that Windows' wide functions take.
#include "base/widepath.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace zek {

bool WidePath(const char* path, std::wstring* wide) {
  wide->clear();
  const std::size_t bytes = std::strlen(path);
  // An empty name gives an empty wide string and success, without calling the conversion.
  if (bytes == 0) return true;
  // MultiByteToWideChar takes an int length.
  if (bytes > static_cast<std::size_t>(INT32_MAX)) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int length = static_cast<int>(bytes);
  // With no output buffer, this call only counts UTF-16 units. MB_ERR_INVALID_CHARS makes invalid
  // UTF-8 return 0. The explicit length means no terminator is counted.
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, nullptr, 0);
  if (units <= 0) {
    errno = EILSEQ;
    return false;
  }
  wide->resize(static_cast<std::size_t>(units));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, wide->data(), units);
  return true;
}

}  // namespace zek
