// How many terminal columns shown text takes, and cutting it to a width.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zek {

// Columns a printable character takes: 2 for the East Asian wide and fullwidth blocks and the
// emoji blocks, 0 for combining marks, zero-width characters and variation selectors, else 1.
// Terminals differ on a few rare characters; the table holds the common blocks.
int CodePointColumns(char32_t codePoint);

// `shown` (text as TerminalText gives it) cut to at most `columns` terminal columns. A
// character, a combining mark with its base, and an escape such as \x1b or \\ are kept whole
// or left out whole, so a cut line never ends in a broken sequence or a misleading escape.
std::string CutToColumns(std::string_view shown, int columns);

}  // namespace zek
