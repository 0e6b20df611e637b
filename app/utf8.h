// Reading UTF-8 strictly: the one definition of "valid UTF-8" shared by the terminal text,
// the JSON output and the text sent on the desktop bus.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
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

// `text` with each byte that is not part of valid UTF-8 replaced by U+FFFD, one per byte, as
// the JSON output shows them; valid text comes back as it is.
std::string ValidUtf8(std::string_view text);

}  // namespace zek
