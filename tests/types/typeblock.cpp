// The block tests' fixture and byte helpers.
#include "types/typeblock.h"

#include <algorithm>
#include <cstring>

namespace zek::test {

// Sets up the parameterised block fixture, copies all or part of the live parameter block as
// strings, and fills the block with a pattern that depends on each byte's position. It also builds
// the stored state used for comparisons and reports the first byte at which two such states
// differ. SetUp's assertions stop the test when the key has no BlockFacts row or the registry made
// no object, so the tests can rely on both.
void TypeBlock::SetUp() {
  facts = FindBlockFacts(GetParam().key);
  ASSERT_NE(facts, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/blockfacts.cpp";
  ASSERT_TRUE(object.made()) << "the registry makes no object of its own key";
}

std::string ParamCopy(TypeObject& object, std::int32_t bytes) {
  const ParamBlockView view = object.Params();
  // A negative request means the whole view; a positive one is capped at the view, so asking for
  // 5000 bytes of a 2288-byte view gives 2288.
  const std::int32_t n = bytes < 0 ? view.bytes : std::min(bytes, view.bytes);
  return {reinterpret_cast<const char*>(view.data), static_cast<std::size_t>(n)};
}

std::string ParamRange(TypeObject& object, std::int32_t from, std::int32_t to) {
  const ParamBlockView view = object.Params();
  // Nothing checks the range, so from must not exceed to and both must lie inside the block.
  return {reinterpret_cast<const char*>(view.data) + from, static_cast<std::size_t>(to - from)};
}

void FillWithPattern(TypeObject& object, const BlockFacts& facts) {
  const ParamBlockView view = object.Params();
  for (std::int32_t at = 0; at < view.bytes; ++at) {
    // Bytes inside any count range keep their value, so the sizes of what follows the block stay
    // usable.
    const bool isCount = std::any_of(facts.counts.begin(), facts.counts.end(), [&](const ByteRange& count) {
      return at >= count.offset && at < count.offset + count.bytes;
    });
    // 131 is odd, so across any 256 consecutive offsets each byte value appears exactly once;
    // offset 0 gets 7, offset 1 gets 138.
    if (!isCount) view.data[at] = static_cast<std::byte>((at * 131 + 7) & 0xFF);
  }
}

std::string StoredState(TypeObject& object, int versionIndex) {
  std::string state = WrittenBlock(object, versionIndex);
  // The voice count is not part of the written block, so it is appended after a '|' marker;
  // effects add nothing.
  if (const Instrument* instrument = object.instrument()) state += "|voices " + std::to_string(instrument->voiceCount);
  return state;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      return "byte " + std::to_string(i) + ": expected " +
             std::to_string(static_cast<unsigned char>(expected[i])) + ", got " +
             std::to_string(static_cast<unsigned char>(actual[i]));
    }
  }
  // When one string is a prefix of the other, no byte differs, so the two sizes are reported.
  if (expected.size() != actual.size()) {
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
  }
  return "";
}

}  // namespace zek::test
