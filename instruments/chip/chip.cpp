// The chip instrument (placeholder).
#include "instruments/chip/chip.h"

#include "songfile/knobfile.h"

namespace zek {

Chip::Chip() { SetTypeName("chip"); }

bool Chip::Load(std::FILE* file) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Chip::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
