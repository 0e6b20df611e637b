// Opening a file by its UTF-8 name with the C library's streams on every system: Windows opens a
// name in any language only by its wide (UTF-16) form.
//
// Any thread.
#pragma once

#include <cstdio>

namespace zek {

// As std::fopen; null with errno set when the file cannot be opened or the name is not UTF-8.
std::FILE* OpenUtf8File(const char* path, const char* mode);

}  // namespace zek
