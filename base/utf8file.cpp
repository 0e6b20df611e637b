// A UTF-8 name is the file's name as it is.
#include "base/utf8file.h"

namespace zek {

std::FILE* OpenUtf8File(const char* path, const char* mode) { return std::fopen(path, mode); }

}  // namespace zek
