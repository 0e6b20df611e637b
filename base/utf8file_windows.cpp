// A UTF-8 name opened by its wide form.
#include "base/utf8file.h"

#include <string>

#include "base/widepath.h"

namespace zek {

std::FILE* OpenUtf8File(const char* path, const char* mode) {
  std::wstring widePath;
  std::wstring wideMode;
  if (!WidePath(path, &widePath) || !WidePath(mode, &wideMode)) return nullptr;
  return ::_wfopen(widePath.c_str(), wideMode.c_str());
}

}  // namespace zek
