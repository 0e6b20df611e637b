// Strict UTF-8 decoding, one character at a time.
#include "app/utf8.h"

namespace zek {

Utf8Char Utf8At(std::string_view text, std::size_t index) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[index + k]); };
  const unsigned char lead = byte(0);
  // ASCII is its own code point in one byte.
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // Only the second byte gets the narrowed range; later bytes are checked against 0x80..0xBF.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so the two-byte range
  // begins at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {};
  }
  // `index < text.size()` holds, so the subtraction cannot wrap. A sequence cut short by the end
  // of the text is invalid.
  if (length > text.size() - index) return {};
  if (byte(1) < low || byte(1) > high) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return {};
    // Each continuation byte adds six bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(k) & 0x3Fu);
  }
  return {value, length};
}

std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = Utf8At(text, i);
    if (c.bytes == 0) {
      // One three-byte replacement per bad byte, so an invalid run of n bytes grows to 3n bytes.
      valid += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      valid.append(text.substr(i, c.bytes));
      i += c.bytes;
    }
  }
  return valid;
}

}  // namespace zek
