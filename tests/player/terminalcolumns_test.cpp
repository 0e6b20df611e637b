// Terminal columns of shown text: wide and zero-width characters, escapes kept whole.
#include <gtest/gtest.h>

#include <string>

#include "app/terminalcolumns.h"
#include "app/terminaltext.h"

namespace zek {
namespace {

TEST(TerminalColumns, CharactersTakeTheColumnsATerminalGivesThem) {
  const struct {
    char32_t codePoint;
    int columns;
  } cases[] = {
      {U'a', 1},     {U'~', 1},
      {0x00E9, 1},   // é
      {0x20AC, 1},   // €
      {0x0301, 0},   // combining acute accent
      {0x200D, 0},   // zero-width joiner
      {0xFE0F, 0},   // emoji presentation selector
      {0x65E5, 2},   // 日
      {0x3042, 2},   // あ
      {0xAC00, 2},   // 가
      {0xFF21, 2},   // fullwidth A
      {0x1F3B9, 2},  // musical keyboard emoji
      {0x1F680, 2},  // rocket emoji
      {0x20000, 2},  // CJK extension B
      {0x10FFFF, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePointColumns(c.codePoint), c.columns) << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

TEST(TerminalColumns, CutKeepsCharactersAndEscapesWhole) {
  const struct {
    std::string shown;
    int columns;
    std::string cut;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"ab\\x1b[2J", 5, "ab"},  // an escape is four columns, never cut to a misleading \x1
      {"ab\\x1b[2J", 6, "ab\\x1b"},
      {"a\\\\b", 2, "a"},  // a shown backslash is two columns
      {"a\\\\b", 3, "a\\\\"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 5, "\xe6\x97\xa5\xe6\x9c\xac"},  // 日本語: two columns each
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"\xf0\x9f\x8e\xb9x", 1, ""},
      {"e\xcc\x81x", 1, "e\xcc\x81"},  // the combining accent stays with its letter
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutToColumns(c.shown, c.columns), c.cut) << c.shown << " to " << c.columns;
}

TEST(TerminalColumns, AStatusLineWithControlsInItsNameFitsItsWidth) {
  // A title sequence and a newline: seven bytes that take 16 columns once shown.
  const std::string shown = TerminalText("\x1b]0;t\x07\na.zek [1/1] - ZEKPlay");
  ASSERT_EQ(shown, "\\x1b]0;t\\x07\\x0aa.zek [1/1] - ZEKPlay");
  EXPECT_EQ(CutToColumns(shown, 17), "\\x1b]0;t\\x07\\x0aa");
  EXPECT_EQ(CutToColumns(shown, 16), "\\x1b]0;t\\x07\\x0a");
  EXPECT_EQ(CutToColumns(shown, 15), "\\x1b]0;t\\x07");
}

}  // namespace
}  // namespace zek
