// A new object of every registered type: its identity, its idle voices over its own parameter
// block, and the stored defaults at their byte offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "types/newobjectfacts.h"
#include "types/registeredtype.h"

namespace zek::test {
namespace {

// Shared with NewInstrument. Every case needs both the facts row and a made object, so SetUp
// asserts both.
class NewObject : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override {
    facts = FindNewObjectFacts(GetParam().key);
    ASSERT_NE(facts, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/newobjectfacts.cpp";
    ASSERT_TRUE(object.made()) << "the registry makes no object of its own key";
  }

  TypeObject object{GetParam()};
  const NewObjectFacts* facts = nullptr;
};

TEST_P(NewObject, CarriesItsKeyAsTypeNameAndInstanceName) {
  EXPECT_EQ(std::string(object.typeName()), GetParam().key);
  if (Instrument* instrument = object.instrument()) {
    EXPECT_EQ(std::string(instrument->name), GetParam().key);
    // Floats are compared exactly here, so the stored value must be 0.6f itself.
    EXPECT_EQ(instrument->auxValue, 0.6f);
  }
}

// Instantiated only over instruments, so its cases expect instrument() to be non-null; the
// ASSERT_NE still guards it.
class NewInstrument : public NewObject {};

TEST_P(NewInstrument, HasIdleVoicesThatReadItsLiveParameterBlock) {
  Instrument* instrument = object.instrument();
  ASSERT_NE(instrument, nullptr);
  // voiceCount must equal the row's count before the loop indexes voices up to it.
  ASSERT_EQ(instrument->voiceCount, facts->voices);
  const ParamBlockView view = object.Params();
  for (int v = 0; v < instrument->voiceCount; ++v) {
    ASSERT_NE(instrument->voices[v], nullptr) << "voice " << v;
    EXPECT_FALSE(instrument->voices[v]->sounding) << "voice " << v;
    EXPECT_EQ(instrument->voices[v]->note, -1) << "voice " << v;
    // Each voice must point at the object's own parameter block, so writes to the knobs reach the
    // voices.
    EXPECT_EQ(instrument->voices[v]->params, static_cast<void*>(view.data)) << "voice " << v;
  }
  EXPECT_FALSE(instrument->IsSounding());
}

TEST_P(NewObject, HoldsItsStoredDefaultsAtTheirByteOffsets) {
  const ParamBlockView view = object.Params();
  ASSERT_NE(view.data, nullptr);
  ASSERT_EQ(view.bytes, facts->paramBytes);
  // Each default expands to count entries stride bytes apart; Each(I32(20,0),5,4) checks bytes 20,
  // 24, 28, 32 and 36.
  for (const StoredDefault& d : facts->defaults) {
    for (std::int32_t k = 0; k < d.count; ++k) {
      const std::int32_t offset = d.offset + k * d.stride;
      // A Byte default needs one byte inside the block; Int32 and Float need four.
      ASSERT_LE(offset + (d.type == FieldType::Byte ? 1 : 4), view.bytes) << offset;
      const std::byte* at = view.data + offset;
      if (d.type == FieldType::Int32) {
        std::int32_t value;
        std::memcpy(&value, at, 4);
        EXPECT_EQ(value, static_cast<std::int32_t>(d.value)) << "int32 at byte " << offset;
      } else if (d.type == FieldType::Byte) {
        EXPECT_EQ(static_cast<int>(*at), static_cast<int>(d.value)) << "byte at " << offset;
      } else {
        float value;
        std::memcpy(&value, at, 4);
        // Only defaults with a positive tolerance are compared approximately. Others must equal
        // d.value once it is rounded to float.
        if (d.tolerance > 0.0) {
          EXPECT_NEAR(value, d.value, d.tolerance) << "float at byte " << offset;
        } else {
          EXPECT_EQ(value, static_cast<float>(d.value)) << "float at byte " << offset;
        }
      }
    }
  }
}

// NewObject runs for every type, and its instrument checks are skipped when instrument() is null.
INSTANTIATE_TEST_SUITE_P(Registry, NewObject, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, NewInstrument, ::testing::ValuesIn(RegisteredInstruments()), TypeKeyName);

}  // namespace
}  // namespace zek::test
