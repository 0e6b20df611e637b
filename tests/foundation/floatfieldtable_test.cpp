// Float field tables: rows taken from a declaration carry its name, offset and dimensions, and
// the check that every parameter header asserts refuses tables that could name bytes wrongly.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "instruments/paramblock.h"

namespace zek {
namespace {

// Layout: count at 0, gain at 4, table from 8 to 20, grid from 20 to 60, flag at 60; count and
// flag are not floats, so the table leaves them out.
struct Block {
  std::int32_t count;
  float gain;
  float table[3];
  float grid[2][5];
  std::uint8_t flag;
};

constexpr FloatField kBlockFields[] = {
    ZEK_FLOAT_FIELD(Block, gain),
    ZEK_FLOAT_FIELD(Block, table),
    ZEK_FLOAT_FIELD(Block, grid),
};
// The fit check runs at compile time, so a bad table stops the build.
static_assert(FloatFieldsFit(kBlockFields, sizeof(Block)));

TEST(FloatFieldTable, ARowTakesNameOffsetAndDimensionsFromTheDeclaration) {
  struct Expected {
    const char* name;
    std::int32_t offset;
    std::int32_t rows;
    std::int32_t cols;
  };
  // The offsets follow the layout: table comes after gain (4 + 4 = 8), grid after table's three
  // floats (8 + 12 = 20); a plain float is 1 by 1, and float[3] is 1 by 3.
  const Expected expected[] = {{"gain", 4, 1, 1}, {"table", 8, 1, 3}, {"grid", 20, 2, 5}};
  ASSERT_EQ(std::size(kBlockFields), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(kBlockFields[i].name, expected[i].name);
    EXPECT_EQ(kBlockFields[i].offset, expected[i].offset) << expected[i].name;
    EXPECT_EQ(kBlockFields[i].rows, expected[i].rows) << expected[i].name;
    EXPECT_EQ(kBlockFields[i].cols, expected[i].cols) << expected[i].name;
  }
  std::byte data[sizeof(Block)] = {};
  const ParamBlockView view{data, static_cast<std::int32_t>(sizeof(Block)), kBlockFields};
  // Offset 48 is grid's float 7 (28 bytes past 20); 7 / 5 = 1 and 7 % 5 = 2, so it names
  // grid[1][2].
  EXPECT_EQ(FloatFieldName(view, 20 + 4 * 7), "grid[1][2]");
}

TEST(FloatFieldTable, TheFitCheckRefusesTablesOutOfOrderOverlappingMisalignedOrPastTheBlock) {
  // Each table has one fault: offsets that fall, a runs over b at 8, offset 6 is not a multiple of
  // 4, 4 + 16 passes 16, and zero columns; kAdjacent's b, with its dimensions left at their
  // defaults, starts right where a ends at 12.
  constexpr FloatField kOutOfOrder[] = {{"b", 8}, {"a", 4}};
  constexpr FloatField kOverlapping[] = {{"a", 4, 1, 2}, {"b", 8}};
  constexpr FloatField kMisaligned[] = {{"a", 6}};
  constexpr FloatField kPastTheBlock[] = {{"a", 4, 1, 4}};
  constexpr FloatField kEmptyArray[] = {{"a", 4, 1, 0}};
  constexpr FloatField kAdjacent[] = {{"a", 4, 1, 2}, {"b", 12}};
  EXPECT_FALSE(FloatFieldsFit(kOutOfOrder, 16));
  EXPECT_FALSE(FloatFieldsFit(kOverlapping, 16));
  EXPECT_FALSE(FloatFieldsFit(kMisaligned, 16));
  EXPECT_FALSE(FloatFieldsFit(kPastTheBlock, 16));
  EXPECT_FALSE(FloatFieldsFit(kEmptyArray, 16));
  EXPECT_TRUE(FloatFieldsFit(kAdjacent, 16));
}

}  // namespace
}  // namespace zek
