// What a new object of each registered type holds: its voices, the size of its parameter
// block, the stored defaults at their byte offsets, and the names of its knobs. These are facts
// of the song-file format, so they are written here as offsets and values, not taken from the
// types' own headers.
//
// Constant tables; the tests read them on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

enum class FieldType { Int32, Float, Byte };

// A stored default: `count` values `stride` bytes apart starting `offset` bytes into the
// parameter block (a plain field has count 1). Floats compare exactly unless a tolerance is given.
struct StoredDefault {
  std::int32_t offset;
  FieldType type;
  double value;
  double tolerance = 0.0;
  std::int32_t count = 1;
  std::int32_t stride = 4;
};

struct NewObjectFacts {
  std::string key;
  std::int32_t voices;      // voices in use (instruments; 0 for effects)
  std::int32_t paramBytes;  // the parameter block's size in the newest layout
  std::vector<StoredDefault> defaults;
  std::vector<std::pair<std::int32_t, std::string>> knobNames;  // (offset, name with its indices)
  std::vector<std::int32_t> notKnobs;  // offsets where no knob starts (ints, bytes, inside a float)
};

// The row for the type key; null when the table has none (a type added to the registry without
// its row).
const NewObjectFacts* FindNewObjectFacts(const std::string& key);

}  // namespace zek::test
