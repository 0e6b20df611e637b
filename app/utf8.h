// Reading UTF-8 strictly: the one definition of "valid UTF-8" shared by the terminal text
// and the JSON output.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace zek {

struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t bytes = 0;  // 0: the byte at that index does not start a valid sequence
};

// The character whose encoding starts at text[index] (index < text.size()). Overlong forms,
// UTF-16 surrogates, values past U+10FFFF, stray continuation bytes and sequences cut short
// are not valid: they give bytes == 0, and each of their bytes is then taken on its own.
Utf8Char Utf8At(std::string_view text, std::size_t index);

}  // namespace zek
