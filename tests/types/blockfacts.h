// How each registered type frames its stored block: the size a new object writes in each file
// version, the older parameter-block sizes it still reads, whether it checks the stored size at
// all, and the fields whose values decide how many bytes follow the parameter block.
//
// Constant tables; the tests read them on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

struct ByteRange {
  std::int32_t offset;
  std::int32_t bytes;
};

struct BlockFacts {
  std::string key;
  // The stored size (bytes after the size word) of a new object's block, per version index.
  std::array<std::int32_t, 5> newBlockBytes;
  // The parameter block's size after loading such a block, per version index.
  std::array<std::int32_t, 5> paramBytes;
  // Shorter parameter blocks of older files that every version still reads; the fields past
  // their end keep what they held.
  std::vector<std::int32_t> olderParamBytes;
  // False: the stored size is not read for anything; the block's own counts say what follows,
  // so no size is refused.
  bool sizeChecked;
  // Parameter-block fields that count what follows the block (sample frames); round trips
  // keep them as the object has them.
  std::vector<ByteRange> counts;
  // The byte whose non-zero value makes the instrument one mono voice; -1 when none.
  std::int32_t monoOffset = -1;
};

// The row for the type key; null when the table has none.
const BlockFacts* FindBlockFacts(const std::string& key);

// The stored sizes a file of the version may give the block.
std::vector<std::int32_t> AcceptedBlockBytes(const BlockFacts& facts, int nameBytes, int versionIndex);

}  // namespace zek::test
