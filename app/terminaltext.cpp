// Escaping control characters and bytes that are not UTF-8 for the terminal.
#include "app/terminaltext.h"

#include "app/utf8.h"

namespace zek {
namespace {

// Writes a backslash, x, then the high and low nibble in lower-case hex. Byte 0x1B becomes \x1b.
void AppendByteEscape(std::string& text, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  text += "\\x";
  text += kHex[byte >> 4];
  text += kHex[byte & 0x0F];
}

bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

}  // namespace

std::string TerminalText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = Utf8At(bytes, i);
    // A byte that starts no valid sequence is escaped alone. The scan moves one byte, so the next
    // byte is tried as a new start.
    if (c.bytes == 0) {
      AppendByteEscape(text, static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (IsControl(c.codePoint)) {
      // Each encoded byte of a control character gets its own escape. U+0085, encoded as two
      // bytes, gives two escapes.
      for (std::size_t k = 0; k < c.bytes; ++k) AppendByteEscape(text, static_cast<unsigned char>(bytes[i + k]));
    } else if (c.codePoint == '\\') {
      text += "\\\\";
    } else {
      text.append(bytes.substr(i, c.bytes));
    }
    i += c.bytes;
  }
  return text;
}

}  // namespace zek
