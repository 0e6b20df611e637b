// Where the knobs of a parameter block lie: the float fields that automation may drive.
//
// A song file names a recorded knob by the byte at which its value was stored. Only the first
// byte of a float field listed here binds; ints, bytes, padding and address placeholders never do.
//
// Any thread (tables are constant; lookups are pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace zek {

// `rows` x `cols` consecutive floats starting `offset` bytes into the block (a plain float
// field has rows = cols = 1; a one-dimensional array rows = 1).
struct FloatField {
  const char* name;
  std::int32_t offset;
  std::int32_t rows = 1;
  std::int32_t cols = 1;
};

// The row of a float field table for `member` of `Struct`: its name, offset and dimensions
// taken from the declaration, so that they cannot disagree with it, and a float (or an array of
// one or two dimensions of floats) or it does not compile.
#define ZEK_FLOAT_FIELD(Struct, member) \
  ::zek::MakeFloatField<decltype(Struct::member)>(#member, offsetof(Struct, member))

template <typename Member>
constexpr FloatField MakeFloatField(const char* name, std::size_t offset) {
  static_assert(std::is_same_v<std::remove_all_extents_t<Member>, float>, "a knob is a float");
  static_assert(std::rank_v<Member> <= 2, "a knob field is a float or a table of one or two dimensions");
  constexpr auto rank = std::rank_v<Member>;
  constexpr auto rows = rank == 2 ? std::extent_v<Member, 0> : 1;
  constexpr auto cols = rank == 2 ? std::extent_v<Member, 1> : (rank == 1 ? std::extent_v<Member, 0> : 1);
  return {name, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols)};
}

// True when the fields come in ascending offset, 4-byte aligned, without overlapping, and end
// within a block of `blockBytes` bytes: what a float field table promises its readers.
template <std::size_t N>
constexpr bool FloatFieldsFit(const FloatField (&fields)[N], std::size_t blockBytes) {
  std::size_t end = 0;
  for (const FloatField& field : fields) {
    if (field.offset < 0 || field.rows < 1 || field.cols < 1 || field.offset % 4 != 0) return false;
    const auto offset = static_cast<std::size_t>(field.offset);
    if (offset < end) return false;
    end = offset + 4 * static_cast<std::size_t>(field.rows) * static_cast<std::size_t>(field.cols);
  }
  return end <= blockBytes;
}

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
