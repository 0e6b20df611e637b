// Paths in UTF-8 as Windows' wide (UTF-16) names. The program keeps every path in UTF-8; Windows
// opens a name in any language only through its wide functions.
//
// Any thread.
#pragma once

#ifdef _WIN32

#include <string>

namespace zek {

// The UTF-16 form of the UTF-8 `path`; false, with errno EILSEQ, when it is not valid UTF-8.
bool WidePath(const char* path, std::wstring* wide);

}  // namespace zek

#endif
