// Text for the terminal: control characters and bytes that are not UTF-8 escaped, everything
// else kept, and the shown form read back to the exact bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "app/terminaltext.h"
#include "app/utf8.h"

namespace zek {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::string shown;
};

// Each byte that is a control, C1 or part of a sequence that does not decode becomes \x and two
// lowercase hex digits, one escape per byte; a backslash is doubled so that a name spelling an
// escape stays distinct. After a cut-short lead byte, a whole character that follows is kept as
// is.
TEST(TerminalText, EscapesControlsAndBytesThatAreNotUtf8AndKeepsText) {
  const Case cases[] = {
      {"plain", "song 1.zek", "song 1.zek"},
      {"title sequence", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"clear screen", "a\x1b[2J\x1b[H", "a\\x1b[2J\\x1b[H"},
      {"newline", "one\ntwo", "one\\x0atwo"},
      {"carriage return", "shown\rhidden", "shown\\x0dhidden"},
      {"bell, tab, backspace", "\a\t\b", "\\x07\\x09\\x08"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"raw C1: CSI, NEL", "\x9b" "2J\x85", "\\x9b2J\\x85"},
      {"C1 encoded as UTF-8: U+009B, U+0085, U+0080", "\xc2\x9b\xc2\x85\xc2\x80", "\\xc2\\x9b\\xc2\\x85\\xc2\\x80"},
      {"first character after C1 is kept: U+00A0", "\xc2\xa0", "\xc2\xa0"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"overlong three-byte", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"overlong four-byte", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"cut short before ASCII", "\xe2\x82z", "\\xe2\\x82z"},
      {"cut short four-byte", "\xf0\x9f\x8e", "\\xf0\\x9f\\x8e"},
      {"cut short before a whole character", "\xe2\xc3\xa9", "\\xe2\xc3\xa9"},
      {"stray continuation bytes", "\x80\xbf", "\\x80\\xbf"},
      {"high surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"low surrogate", "\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"never in UTF-8", "\xf5\xfe\xff", "\\xf5\\xfe\\xff"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"backslash", "a\\b", "a\\\\b"},
      {"a name that spells an escape", "\\x1b", "\\\\x1b"},
      {"accents", "caf\xc3\xa9 na\xc3\xafve", "caf\xc3\xa9 na\xc3\xafve"},
      {"combining accent", "e\xcc\x81", "e\xcc\x81"},
      {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"emoji", "\xf0\x9f\x8e\xb9", "\xf0\x9f\x8e\xb9"},
      {"U+FFFD and U+10FFFF", "\xef\xbf\xbd\xf4\x8f\xbf\xbf", "\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
  };
  // The case label is printed on failure, so a broken case is named.
  for (const Case& c : cases) EXPECT_EQ(TerminalText(c.bytes), c.shown) << c.what;
}

// Reads the shown form back as the shell's $'...' would.
std::string ReadBack(const std::string& shown) {
  std::string bytes;
  // Undoes TerminalText: "\\" becomes one backslash, and any other backslash is taken as \x
  // followed by exactly two hex digits.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      bytes += shown[i];
    } else if (shown[i + 1] == '\\') {
      bytes += '\\';
      i += 1;
    } else {
      // The substring skips the backslash and the x; i += 3 plus the loop's ++i moves past all
      // four characters.
      bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

// What a terminal would act on: a C0 or C1 control character, DEL, or a byte that does not
// decode.
bool HoldsControlOrBadUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = Utf8At(text, i);
    // A decode of zero bytes counts as bad and returns before i += 0 could loop forever; the range
    // 0x7F to 0x9F covers DEL and every C1 control.
    if (c.bytes == 0 || c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F)) return true;
    i += c.bytes;
  }
  return false;
}

// Checks both promises at once: the shown text holds nothing a terminal would act on, and reading
// it back loses no byte.
void ExpectSafeAndExact(const std::string& bytes) {
  const std::string shown = TerminalText(bytes);
  EXPECT_FALSE(HoldsControlOrBadUtf8(shown)) << shown;
  EXPECT_EQ(ReadBack(shown), bytes) << shown;
}

// Covers all 65536 two-byte strings, stopping at the first failure so one fault does not print
// thousands of messages.
TEST(TerminalText, EveryTwoByteStringIsShownSafelyAndReadsBackExactly) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      ExpectSafeAndExact(std::string{static_cast<char>(first), static_cast<char>(second)});
      if (HasFailure()) return;
    }
  }
}

TEST(TerminalText, RandomStringsNearUtf8AreShownSafelyAndReadBackExactly) {
  // Bytes drawn mostly from lead and continuation ranges, so that most strings come close to
  // valid UTF-8 and the decoder's edges get hit.
  const unsigned char pool[] = {0x00, 0x0a, 0x1b, 0x5c, 0x78, 0x41, 0x7f, 0x80, 0x85, 0x8f, 0x90, 0x9f, 0xa0, 0xbf,
                                0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  // A fixed seed makes every run test the same strings. The pool includes backslash (0x5c) and 'x'
  // (0x78) so that inputs can spell lookalike escapes, and lengths from 1 to 8 give room for
  // several four-byte sequences.
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 1);
  std::uniform_int_distribution<int> length(1, 8);
  for (int n = 0; n < 200000 && !HasFailure(); ++n) {
    std::string bytes;
    for (int k = length(random); k > 0; --k) bytes += static_cast<char>(pool[pick(random)]);
    ExpectSafeAndExact(bytes);
  }
}

}  // namespace
}  // namespace zek
