// Terminal column widths of characters and escapes, for lines that must fit one row.
#include "app/terminalcolumns.h"

#include <algorithm>
#include <iterator>

#include "app/utf8.h"

namespace zek {
namespace {

// Bounds are inclusive at both ends. InRanges needs each table sorted by `first` with no two
// ranges overlapping.
struct Range {
  char32_t first;
  char32_t last;
};

// Sorted, not overlapping.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// The same order rule as kZeroWidth holds here. The binary search in InRanges misses a code point
// if a range is out of place.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202},
    {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t codePoint) {
  // upper_bound finds the first range whose `first` is above the code point, so only the range
  // just before it can hold the code point. For example, 0x2600 in kWide stops at {0x2614,
  // 0x2615}. The range before that is {0x25FD, 0x25FE}, and 0x2600 is past its `last`, so the
  // result is false.
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), codePoint,
                                      [](char32_t value, const Range& range) { return value < range.first; });
  // `after` equals begin when the code point lies below every range.
  return after != std::begin(ranges) && codePoint <= std::prev(after)->last;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Shows how many bytes of `shown` a unit takes, and how many terminal columns.
struct Unit {
  std::size_t bytes;
  int columns;
};

// The shown unit that starts at shown[i]: an escape, a character, or a stray byte.
Unit UnitAt(std::string_view shown, std::size_t i) {
  if (shown[i] == '\\' && i + 1 < shown.size()) {
    if (shown[i + 1] == '\\') return {2, 2};
    // Checking `i + 3 < shown.size()` keeps both hex digits inside the text before they are read.
    if (shown[i + 1] == 'x' && i + 3 < shown.size() && IsHexDigit(shown[i + 2]) && IsHexDigit(shown[i + 3])) {
      return {4, 4};
    }
  }
  // The caller's loop keeps `i < shown.size()`, which is what Utf8At requires.
  const Utf8Char c = Utf8At(shown, i);
  // A byte that starts no valid sequence counts as one byte and one column, so the scan always
  // moves forward.
  if (c.bytes == 0) return {1, 1};
  return {c.bytes, CodePointColumns(c.codePoint)};
}

}  // namespace

int CodePointColumns(char32_t codePoint) {
  // Both tables start at or above 0x0300, so anything lower takes one column without a search.
  if (codePoint < 0x0300) return 1;
  if (InRanges(kZeroWidth, codePoint)) return 0;
  return InRanges(kWide, codePoint) ? 2 : 1;
}

std::string CutToColumns(std::string_view shown, int columns) {
  int used = 0;
  for (std::size_t i = 0; i < shown.size();) {
    const Unit unit = UnitAt(shown, i);
    // `used` never passes `columns`, so a zero-column unit right after a kept unit is kept too; a
    // combining mark stays with a base that fit. For example, "ab\x1bc" cut to 4 keeps a and b (2
    // columns); the escape would make 6, so the result is "ab".
    if (used + unit.columns > columns) return std::string(shown.substr(0, i));
    used += unit.columns;
    i += unit.bytes;
  }
  // Reached only when every unit fit; the whole text is returned.
  return std::string(shown);
}

}  // namespace zek
