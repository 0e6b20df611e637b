// The UTF-16 command line, split and converted to UTF-8.
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace zek {
namespace {

std::string Utf8Of(const wchar_t* wide) {
  // The first call, with no buffer and length -1, returns the UTF-8 size in bytes including the
  // terminating zero.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // A result of 0 (failed conversion) or 1 (empty argument) gives an empty string.
  if (bytes <= 1) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(bytes - 1));  // without the terminating zero
  return text;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // If the command line cannot be split, argv as the C runtime passed it is returned instead.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace zek
