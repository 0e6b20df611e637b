// The stored size in front of every registered type's block: it counts what follows; a size the
// file's version does not allow is skipped by that size and logged, or refuses the file when it
// cannot be skipped; a type that sizes its block by its own counts ignores it; and a block the
// file cuts short refuses the file wherever the cut falls and leaves the object as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "types/typeblock.h"

namespace zek::test {
namespace {

constexpr int kVersions = 5;

std::string IncompatibleLine(const RegisteredType& type) {
  return std::string("ERROR: tried to load incompatible version of ") +
         (type.kind == TypeKind::Instrument ? "instrument" : "effect") + " \"" + type.key + "\"\n";
}

class StoredBlockSize : public TypeBlock {};

TEST_P(StoredBlockSize, CountsTheBytesThatFollowInEveryVersion) {
  for (int version = 0; version < kVersions; ++version) {
    SCOPED_TRACE(version);
    TypeObject fresh(GetParam());
    const std::string block = WrittenBlock(fresh, version);
    EXPECT_EQ(static_cast<std::size_t>(StoredSize(block)), block.size() - 4);
    EXPECT_EQ(StoredSize(block), facts->newBlockBytes[static_cast<std::size_t>(version)]);
  }
}

// Types that read their stored size.
class BlockSize : public TypeBlock {};

TEST_P(BlockSize, ThatTheVersionDoesNotAllowIsSkippedByItsSizeLoggedAndChangesNothing) {
  std::set<std::int32_t> everyAccepted;
  for (int version = 0; version < kVersions; ++version) {
    for (std::int32_t size : AcceptedBlockBytes(*facts, nameBytes(), version)) everyAccepted.insert(size);
  }
  for (int version = 0; version < kVersions; ++version) {
    const std::vector<std::int32_t> accepted = AcceptedBlockBytes(*facts, nameBytes(), version);
    const auto [shortest, longest] = std::minmax_element(accepted.begin(), accepted.end());
    std::set<std::int32_t> sizes = everyAccepted;
    sizes.insert({100, *shortest - 4, *longest + 4});
    for (std::int32_t size : accepted) sizes.erase(size);
    for (std::int32_t size : sizes) {
      SCOPED_TRACE("version " + std::to_string(version) + ", size " + std::to_string(size));
      TypeObject target(GetParam());
      const std::string before = ParamCopy(target);
      const std::string name = target.name() != nullptr ? target.name() : "";
      const BlockLoad load =
          LoadBlock(target, WithStoredSize(std::string(4 + static_cast<std::size_t>(size), 'A'), size), version,
                    Trailer::Follows, Log::Kept);
      EXPECT_FALSE(load.accepted);
      EXPECT_FALSE(load.refused) << load.refusal;
      EXPECT_TRUE(load.consumedExactly) << "the block is passed over by its stored size";
      EXPECT_NE(load.log.find(IncompatibleLine(GetParam())), std::string::npos) << load.log;
      EXPECT_EQ(FirstDifference(before, ParamCopy(target)), "");
      if (target.name() != nullptr) {
        EXPECT_EQ(std::string(target.name()), name);
      }
    }
  }
}

// Types that size their block by its own counts.
class UnreadBlockSize : public TypeBlock {};

TEST_P(UnreadBlockSize, LeavesTheBlockLoadingWhateverItSays) {
  for (const std::int32_t size : {-8, 0, 7, 1 << 30}) {
    SCOPED_TRACE(size);
    TypeObject source(GetParam());
    const std::string block = WrittenBlock(source, 4);
    TypeObject target(GetParam());
    const BlockLoad load = LoadBlock(target, WithStoredSize(block, size), 4);
    EXPECT_TRUE(load.accepted) << load.refusal;
    EXPECT_TRUE(load.consumedExactly);
    EXPECT_EQ(WrittenBlock(target, 4), block);
  }
}

TEST_P(BlockSize, NegativeOrPastTheFileEndRefusesTheFile) {
  for (const std::int32_t size : {-4, 1 << 30}) {
    SCOPED_TRACE(size);
    TypeObject target(GetParam());
    const std::string before = ParamCopy(target);
    const BlockLoad load = LoadBlock(target, WithStoredSize("", size), 4, Trailer::None);
    EXPECT_FALSE(load.accepted);
    EXPECT_TRUE(load.refused);
    EXPECT_EQ(FirstDifference(before, ParamCopy(target)), "");
  }
}

class CutBlock : public TypeBlock {};

TEST_P(CutBlock, IsRefusedWhereverTheFileEndsAndChangesNothing) {
  for (int version = 0; version < kVersions; ++version) {
    // A source unlike a new object, so that anything taken from the cut block shows.
    TypeObject source(GetParam());
    FillWithPattern(source, *facts);
    if (source.name() != nullptr) std::strcpy(source.name(), "from the file");
    const std::string block = WrittenBlock(source, version);
    const std::size_t paramBytes = static_cast<std::size_t>(facts->paramBytes[static_cast<std::size_t>(version)]);
    // Inside the size, right after it, inside the name, inside the parameter block, one byte short.
    std::set<std::size_t> cuts = {2, 4, ParamAt(GetParam().kind, 0) + paramBytes / 2, block.size() - 1};
    if (nameBytes() > 0) cuts.insert(4 + static_cast<std::size_t>(nameBytes()) / 2);
    for (std::size_t cut : cuts) {
      SCOPED_TRACE("version " + std::to_string(version) + ", cut after " + std::to_string(cut) + " of " +
                   std::to_string(block.size()) + " bytes");
      TypeObject target(GetParam());
      const std::string before = StoredState(target, version);
      const BlockLoad load = LoadBlock(target, block.substr(0, cut), version, Trailer::None);
      EXPECT_FALSE(load.accepted);
      EXPECT_TRUE(load.refused);
      EXPECT_EQ(FirstDifference(before, StoredState(target, version)), "") << "the cut block changed the object";
    }
  }
}

bool ReadsItsSize(const BlockFacts& facts) { return facts.sizeChecked; }
bool CountsWhatFollows(const BlockFacts& facts) { return !facts.sizeChecked; }

INSTANTIATE_TEST_SUITE_P(Registry, StoredBlockSize, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, BlockSize,
                         ::testing::ValuesIn(TypesWhere(RegisteredTypes(), FindBlockFacts, ReadsItsSize)), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, UnreadBlockSize,
                         ::testing::ValuesIn(TypesWhere(RegisteredTypes(), FindBlockFacts, CountsWhatFollows)),
                         TypeKeyName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BlockSize);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnreadBlockSize);
INSTANTIATE_TEST_SUITE_P(Registry, CutBlock, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);

}  // namespace
}  // namespace zek::test
