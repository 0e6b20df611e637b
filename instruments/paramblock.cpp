// Float-field lookups over a parameter block's field table.
#include "instruments/paramblock.h"

namespace zek {
namespace {

// Finds the field holding a whole float that starts at `offset` and sets `index` to that float's
// place in it. A byte inside a float fails rel % 4, and an offset whose four bytes pass
// block.bytes fails at once.
const FloatField* FieldAt(const ParamBlockView& block, std::int32_t offset, std::int32_t& index) {
  if (offset < 0 || offset + 4 > block.bytes) return nullptr;
  for (const FloatField& field : block.floats) {
    const std::int32_t count = field.rows * field.cols;
    const std::int32_t rel = offset - field.offset;
    if (rel >= 0 && rel < count * 4 && rel % 4 == 0) {
      index = rel / 4;
      return &field;
    }
  }
  return nullptr;
}

}  // namespace

std::string FloatFieldName(const ParamBlockView& block, std::int32_t offset) {
  std::int32_t index = 0;
  const FloatField* field = FieldAt(block, offset, index);
  if (field == nullptr) return {};
  std::string name = field->name;
  if (field->rows > 1) {
    // Row-major: for a 2 x 3 field at offset 20, offset 32 gives index 3, named [1][0].
    name += "[" + std::to_string(index / field->cols) + "][" + std::to_string(index % field->cols) + "]";
  } else if (field->cols > 1) {
    name += "[" + std::to_string(index) + "]";
  }
  return name;
}

bool IsFloatFieldStart(const ParamBlockView& block, std::int32_t offset) {
  std::int32_t index = 0;
  return FieldAt(block, offset, index) != nullptr;
}

}  // namespace zek
