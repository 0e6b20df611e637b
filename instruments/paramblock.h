// Where the knobs of a parameter block lie: the float fields that automation may drive.
//
// A song file names a recorded knob by the byte at which its value was stored. Only the first
// byte of a float field listed here binds; ints, bytes, padding and address placeholders never do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zek {

// `rows` x `cols` consecutive floats starting `offset` bytes into the block (a plain float
// field has rows = cols = 1; a one-dimensional array rows = 1).
struct FloatField {
  const char* name;
  std::int32_t offset;
  std::int32_t rows = 1;
  std::int32_t cols = 1;
};

struct ParamBlockView {
  std::byte* data = nullptr;   // the live parameter block
  std::int32_t bytes = 0;      // its size as stored in the file for this version
  std::span<const FloatField> floats;  // its float fields, in ascending offset
};

// The float field whose first byte is `offset` bytes into the block, named with its indices
// ("echoTable[5]", "envTables[2][17]"); empty when the offset is not the start of a float field.
std::string FloatFieldName(const ParamBlockView& block, std::int32_t offset);

// True when `offset` is the first byte of a float field of the block.
bool IsFloatFieldStart(const ParamBlockView& block, std::int32_t offset);

}  // namespace zek
