// Every registered type's block written and read back: each byte of the parameter block and the
// name come back in every version and write again the same; an older, shorter block loads what
// it holds; a stored name without its end is cut; and mono mode loads one voice.
#include <gtest/gtest.h>

#include <cstring>

#include "types/typeblock.h"

namespace zek::test {
namespace {

// Version indexes 0 to 4; index 4 is read as the newest.
constexpr int kVersions = 5;

// True when no knob starts in [from, to) of the object's block.
bool NoKnobIn(TypeObject& object, std::int32_t from, std::int32_t to) {
  // Every offset in the range is tested, so a field starting anywhere inside counts; an empty
  // range gives true.
  const ParamBlockView view = object.Params();
  for (std::int32_t at = from; at < to; ++at) {
    if (IsFloatFieldStart(view, at)) return false;
  }
  return true;
}

class BlockRoundTrip : public TypeBlock {};

TEST_P(BlockRoundTrip, KeepsEveryByteOfTheParameterBlockAndTheNameInEveryVersion) {
  // The newest size bounds the bytes past an older version's block, where no knob may start.
  const std::int32_t newestBytes = facts->paramBytes[kVersions - 1];
  for (int version = 0; version < kVersions; ++version) {
    SCOPED_TRACE(version);
    const std::int32_t paramBytes = facts->paramBytes[static_cast<std::size_t>(version)];
    TypeObject source(GetParam());
    // The pattern makes a lost or shifted byte show as a difference; the name is set only on types
    // that have one.
    FillWithPattern(source, *facts);
    if (source.name() != nullptr) std::strcpy(source.name(), "round trip");
    const std::string block = WrittenBlock(source, version);

    TypeObject target(GetParam());
    const BlockLoad load = LoadBlock(target, block, version);
    ASSERT_TRUE(load.accepted) << load.refusal;
    EXPECT_FALSE(load.refused);
    EXPECT_TRUE(load.consumedExactly);
    // The load sizes the parameter block to what the version stored.
    EXPECT_EQ(target.Params().bytes, paramBytes);
    EXPECT_EQ(FirstDifference(ParamCopy(source, paramBytes), ParamCopy(target, paramBytes)), "");
    if (target.name() != nullptr) {
      EXPECT_STREQ(target.name(), "round trip");
    }
    EXPECT_TRUE(NoKnobIn(target, paramBytes, newestBytes)) << "a knob past what the version stored";
    // Writing the loaded object again must give the block byte for byte.
    EXPECT_EQ(FirstDifference(block, WrittenBlock(target, version)), "") << "written again";
  }
}

class InstrumentBlock : public TypeBlock {};

TEST_P(InstrumentBlock, StoredNameWithoutItsEndIsCutTo63Characters) {
  std::string block = WrittenBlock(object, 4);
  // The name's bytes right after the 4-byte size word become 'n' with no null, so the load must
  // cut the name; with 64 name bytes, 63 'n' come back.
  block.replace(4, static_cast<std::size_t>(nameBytes()), static_cast<std::size_t>(nameBytes()), 'n');
  TypeObject target(GetParam());
  const BlockLoad load = LoadBlock(target, block, 4);
  ASSERT_TRUE(load.accepted) << load.refusal;
  EXPECT_TRUE(load.consumedExactly);
  EXPECT_EQ(std::string(target.name()), std::string(static_cast<std::size_t>(nameBytes()) - 1, 'n'));
}

class OlderBlock : public TypeBlock {};

TEST_P(OlderBlock, LoadsWhatItHoldsKeepsTheRestAndIsWrittenAgainAtItsSize) {
  const std::int32_t newestBytes = facts->paramBytes[kVersions - 1];
  for (std::int32_t older : facts->olderParamBytes) {
    TypeObject source(GetParam());
    FillWithPattern(source, *facts);
    // The newest block is cut where the older parameter block ends, and its size word is set to
    // name plus older bytes, so it reads like an older file's block.
    std::string block = WrittenBlock(source, 4).substr(0, ParamAt(GetParam().kind, older));
    block = WithStoredSize(block, nameBytes() + older);
    for (const bool marked : {false, true}) {
      SCOPED_TRACE(std::to_string(older) + (marked ? " bytes, into a block with a marked end" : " bytes"));
      TypeObject target(GetParam());
      // In the marked run the tail holds 0x5A, so a load that zeroed or overwrote the fields past
      // the older block would show; the unmarked run checks a new object's values.
      if (marked) std::memset(target.Params().data + older, 0x5A, static_cast<std::size_t>(newestBytes - older));
      // The tail is copied before the load and compared after it.
      const std::string tail = ParamRange(target, older, newestBytes);
      const BlockLoad load = LoadBlock(target, block, 4);
      ASSERT_TRUE(load.accepted) << load.refusal;
      EXPECT_TRUE(load.consumedExactly);
      EXPECT_EQ(target.Params().bytes, older);
      EXPECT_EQ(FirstDifference(ParamCopy(source, older), ParamCopy(target, older)), "");
      EXPECT_EQ(FirstDifference(tail, ParamRange(target, older, newestBytes)), "")
          << "the fields past the older block keep their values";
      EXPECT_TRUE(NoKnobIn(target, older, newestBytes));
      // The object now holds the older size and must write the same shortened block.
      EXPECT_EQ(FirstDifference(block, WrittenBlock(target, 4)), "");
    }
  }
}

class MonoMode : public TypeBlock {};

TEST_P(MonoMode, LoadsOneVoiceAndWithoutItEveryVoiceAgain) {
  // A new object's count is the every-voice count the zero cases must restore.
  const std::int32_t everyVoice = object.instrument()->voiceCount;
  std::string block = WrittenBlock(object, 4);
  TypeObject target(GetParam());
  // One target through 1, 0, 0x80, 0: any non-zero byte, the high bit alone too, gives one voice,
  // and a zero after mono brings every voice back.
  for (const int mono : {1, 0, 0x80, 0}) {
    SCOPED_TRACE(mono);
    block[ParamAt(GetParam().kind, facts->monoOffset)] = static_cast<char>(mono);
    ASSERT_TRUE(LoadBlock(target, block, 4).accepted);
    EXPECT_EQ(target.instrument()->voiceCount, mono != 0 ? 1 : everyVoice);
  }
}

bool HasOlderSizes(const BlockFacts& facts) { return !facts.olderParamBytes.empty(); }
bool HasMonoMode(const BlockFacts& facts) { return facts.monoOffset >= 0; }

// The filtered suites take only types whose facts row qualifies, so their lists may be empty,
// which the two allowances below permit.
INSTANTIATE_TEST_SUITE_P(Registry, BlockRoundTrip, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, InstrumentBlock, ::testing::ValuesIn(RegisteredInstruments()), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, OlderBlock,
                         ::testing::ValuesIn(TypesWhere(RegisteredTypes(), FindBlockFacts, HasOlderSizes)),
                         TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, MonoMode,
                         ::testing::ValuesIn(TypesWhere(RegisteredInstruments(), FindBlockFacts, HasMonoMode)),
                         TypeKeyName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OlderBlock);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MonoMode);

}  // namespace
}  // namespace zek::test
