// The knob table of every registered type: the floats that recorded knobs may bind to, named
// with their indices, lying inside the block in ascending order without overlapping, and
// starting out finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "types/newobjectfacts.h"
#include "types/registeredtype.h"

namespace zek::test {
namespace {

// Each case gets its own object of the parameter type, and SetUp stops the case when the registry
// made none.
class KnobFields : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override { ASSERT_TRUE(object.made()); }

  TypeObject object{GetParam()};
};

// Checks the hand-written row both ways. Each listed knob offset must start a float field named
// exactly as given, index included. Each listed non-knob offset must be neither a start nor named,
// with "" meaning no name.
TEST_P(KnobFields, NameTheFloatsAtTheirOffsetsAndNoOtherBytes) {
  const NewObjectFacts* facts = FindNewObjectFacts(GetParam().key);
  ASSERT_NE(facts, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/newobjectfacts.cpp";
  const ParamBlockView view = object.Params();
  for (const auto& [offset, name] : facts->knobNames) {
    EXPECT_EQ(FloatFieldName(view, offset), name) << "byte " << offset;
    EXPECT_TRUE(IsFloatFieldStart(view, offset)) << name;
  }
  for (std::int32_t offset : facts->notKnobs) {
    EXPECT_FALSE(IsFloatFieldStart(view, offset)) << "byte " << offset;
    EXPECT_EQ(FloatFieldName(view, offset), "") << "byte " << offset;
  }
}

TEST_P(KnobFields, LieInsideTheBlockInAscendingOrderWithoutOverlap) {
  const ParamBlockView view = object.Params();
  ASSERT_FALSE(view.floats.empty()) << "a type without knobs gives automation nothing to drive";
  std::int32_t end = 0;
  std::set<std::string> names;
  for (const FloatField& field : view.floats) {
    SCOPED_TRACE(field.name);
    EXPECT_TRUE(names.insert(field.name).second) << "named twice";
    EXPECT_GE(field.rows, 1);
    EXPECT_GE(field.cols, 1);
    EXPECT_EQ(field.offset % 4, 0) << "a float of the byte image starts on a 4-byte boundary";
    // end is one past the previous field, so fields may touch: a 1x3 field at 8 sets end to 20,
    // and the next may start at 20.
    EXPECT_GE(field.offset, end) << "overlaps the field before it or is out of order";
    end = field.offset + 4 * field.rows * field.cols;
    EXPECT_LE(end, view.bytes);
    // Every float of the field starts a knob, and no byte inside one does.
    for (std::int32_t at = field.offset; at < end; ++at) {
      // ASSERT stops at the first wrong byte instead of reporting every byte of a large table.
      ASSERT_EQ(IsFloatFieldStart(view, at), (at - field.offset) % 4 == 0) << "byte " << at;
    }
  }
  // view.bytes is one past the last byte and -4 lies before the block; neither may count as a
  // knob.
  EXPECT_FALSE(IsFloatFieldStart(view, view.bytes)) << "past the block";
  EXPECT_FALSE(IsFloatFieldStart(view, -4));
}

TEST_P(KnobFields, StartFinite) {
  const ParamBlockView view = object.Params();
  for (const FloatField& field : view.floats) {
    for (std::int32_t k = 0; k < field.rows * field.cols; ++k) {
      float value;
      // data is a byte pointer, so each float is copied out rather than read through a cast.
      std::memcpy(&value, view.data + field.offset + 4 * k, 4);
      ASSERT_TRUE(std::isfinite(value)) << field.name << " entry " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, KnobFields, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);

}  // namespace
}  // namespace zek::test
