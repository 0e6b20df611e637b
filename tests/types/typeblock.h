// The fixture of the block tests: a new object of the registered type with its framing facts,
// and the parameter block as bytes to fill, copy and compare.
//
// Main thread, while nothing renders.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "types/blockbytes.h"
#include "types/blockfacts.h"
#include "types/registeredtype.h"

namespace zek::test {

class TypeBlock : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override;

  int nameBytes() const { return StoredNameBytes(GetParam().kind); }

  TypeObject object{GetParam()};
  const BlockFacts* facts = nullptr;
};

// The live parameter block, `bytes` long (the whole view when negative).
std::string ParamCopy(TypeObject& object, std::int32_t bytes = -1);
// Bytes [from, to) of the live parameter block, which has room for the newest layout whatever
// size the latest load stored.
std::string ParamRange(TypeObject& object, std::int32_t from, std::int32_t to);
// Gives every byte of the parameter block a value of its own, except the counts of what
// follows the block, so that a byte read from or written to the wrong place shows.
void FillWithPattern(TypeObject& object, const BlockFacts& facts);
// What a user of the object sees of it: its block as the type writes it for the version (name,
// parameter block, samples), then for an instrument the voices in use.
std::string StoredState(TypeObject& object, int versionIndex);
// "" when equal, else the first byte offset at which the two differ and its two values.
std::string FirstDifference(const std::string& expected, const std::string& actual);

}  // namespace zek::test
